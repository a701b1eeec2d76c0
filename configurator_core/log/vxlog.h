#pragma once

#include "configurator_core/log/ivxlog.h"

#include <QFile>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace nimbar {
namespace config_toolkit {

// The one log of the process: appends lines to a file (flushed at once),
// hands them to listeners, and is the process's Qt message handler.
// Any thread may log; the file is written under one recursive mutex and
// listeners are called after it is released.
class VxLog : public IVxLog
{
public:
    // Installs messageHandler() as the Qt message handler (the previous one is dropped).
    VxLog();
    ~VxLog() override;

    VxLog(const VxLog&) = delete;
    VxLog& operator=(const VxLog&) = delete;

    // The process-wide log, created on first use and destroyed at exit.
    static VxLog& instance();
    // Qt's handler signature; forwards to instance().handleQtMessage().
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    bool setLogFile(const QString& path) override;
    void closeLogFile() override;
    QString logFilePath() const override;

    void log(QStringView text) override;
    void log(const QString& text) override;
    void log(QLatin1String text) override;
    void log(const QByteArray& bytes) override;
    void log(const std::wstring& text) override;
    void log(const std::string& text) override;
    void write(const char* data, int length) override;
    void write(const char* text) override;

    void addListener(VxLogListener* listener) override;
    // Once this returns, the listener is no longer called, except when the
    // caller is itself inside a listener call: then it cannot wait for calls
    // on other threads. A listener must not wait for a thread that removes it.
    void removeListener(VxLogListener* listener) override;

    bool qtMessagesToFileOnly() const override;
    void setQtMessagesToFileOnly(bool fileOnly) override;
    void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) override;

    // Writes to the file only, never to the listeners.
    void writeToFile(const char* data, int length);
    void writeToFile(const QString& text);

    // "[time LEVEL] text\n" with time, or "[LEVEL] text\n" without; the text is trimmed.
    static QString formatMessage(QtMsgType type, const QMessageLogContext& context, const QString& message,
                                 bool withTime);
    // Equal when the same pointer or the same text; null names the default category.
    static bool isDefaultCategory(const char* category, const char* defaultCategory);

private:
    // The registered listeners, replaced on every change and never changed in
    // place, so a write takes the current list by reference count instead of
    // copying it. Each list keeps its successor alive, so once a list is
    // released, every older list is released too.
    struct ListenerList
    {
        std::vector<VxLogListener*> listeners;
        mutable std::shared_ptr<const ListenerList> newer;
    };

    void replaceListeners(std::vector<VxLogListener*> listeners);
    void callListeners(const ListenerList& list, const char* data, int length);
    bool isRegistered(VxLogListener* listener) const;

    mutable std::recursive_mutex m_mutex;
    // Signalled whenever a listener list is released by its last user,
    // which is what removeListener() waits for.
    std::condition_variable_any m_listenersReleased;
    std::unique_ptr<QFile> m_file;
    std::shared_ptr<const ListenerList> m_listeners;
    bool m_qtMessagesToFileOnly = true;
    // Counts removals, so a call in progress notices a listener removed meanwhile.
    std::atomic<unsigned> m_removals {0};
};

} // namespace config_toolkit
} // namespace nimbar
