#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Program;
class Runner;

// Runs one program of a tool: pairs the program with its arguments and a
// Runner, starts the executable from the tool's folder and relays the
// runner's signals with the program attached. Made by the Program
// factories; held by shared pointer.
class ProgramRunner : public QObject
{
    Q_OBJECT

public:
    // 0 attached, returns once started; 1 attached, returns once finished; 2 detached.
    enum StartMode : int { StartAttached = 0, StartAndWait = 1, StartDetached = 2 };

    ProgramRunner(std::shared_ptr<const Program> program, const QStringList& arguments);
    ~ProgramRunner() override;

    // A program whose tool or tool folder is gone fails to start: an
    // attached run reports finished(false) with errorMessage() saying why.
    void start(int mode);
    // start(1) when `wait`, else a detached start(2).
    void run(bool wait);
    // The exe as the tool describes it, then the arguments, blank-separated.
    QString commandLine() const;
    // Why the last start failed before the runner ran; else the runner's text.
    QString errorMessage() const;

    Runner* runner() const { return m_runner; }
    std::shared_ptr<const Program> program() const { return m_program; }
    const QStringList& arguments() const { return m_arguments; }

signals:
    void finished(std::shared_ptr<const tessaro::nbk::nbkqueryapi::Program> program, bool success);
    void standardOutReady(std::shared_ptr<const tessaro::nbk::nbkqueryapi::Program> program, QString text);
    void standardErrorReady(std::shared_ptr<const tessaro::nbk::nbkqueryapi::Program> program, QString text);

private:
    Runner* m_runner;
    std::shared_ptr<const Program> m_program;
    QStringList m_arguments;
    QString m_startError;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro

// Registered by ProgramRunner's constructor, for queued connections and spies.
Q_DECLARE_METATYPE(std::shared_ptr<const tessaro::nbk::nbkqueryapi::Program>)
