#pragma once

#include <QProcess>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The process object of Runner: a QProcess that can start its child in a new
// process group, so that a cancel reaches the child and its own children.
class NbkRunnerProcess : public QProcess
{
    Q_OBJECT

public:
    explicit NbkRunnerProcess(QObject* parent = nullptr);

    // Read when the child is created; changing it later has no effect on a
    // child already running.
    bool newProcessGroup() const { return m_newProcessGroup; }
    void setNewProcessGroup(bool on) { m_newProcessGroup = on; }

protected:
    // Runs in the child between fork and exec (POSIX only).
    void setupChildProcess() override;

private:
    bool m_newProcessGroup = false;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
