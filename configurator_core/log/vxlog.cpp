/*
 * Implements the process log. Every text overload becomes UTF-8 bytes and ends in write(data,
 * length). That call appends to the file under the recursive mutex, takes a reference to the
 * current listener list, and calls the listeners once the lock is released. Listener lists are
 * never changed in place. replaceListeners swaps in a new one, and its deleter signals
 * m_listenersReleased, which removeListener waits on. instance() builds the single log, whose
 * constructor installs messageHandler. Its destructor sets s_instanceGone and removes that
 * handler, so Qt messages arriving during or after destruction are dropped.
 */
#include "configurator_core/log/vxlog.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace nimbar {
namespace config_toolkit {

namespace {

// The log built by instance(). Only the log stored here restores Qt's handler in its destructor.
std::atomic<VxLog*> s_instance {nullptr};
// Set once the process-wide log is being destroyed; later Qt messages are dropped.
std::atomic<bool> s_instanceGone {false};
// Listener calls in progress on this thread; removeListener() must not wait
// for them, since they could only finish after it returns.
thread_local int t_listenerCallDepth = 0;

// Also used by isDefaultCategory when a category pointer is null, so both sides fall back to the
// same name.
const char* defaultCategoryName()
{
    const QLoggingCategory* category = QLoggingCategory::defaultCategory();
    return category ? category->categoryName() : "default";
}

// Byte counts beyond int are handed on in pieces rather than cut short.
void writeLong(IVxLog& log, const char* data, size_t size)
{
    // For example, INT_MAX + 10 bytes become one write of INT_MAX bytes and one of 10. Exactly
    // INT_MAX bytes skips the loop and makes a single write.
    while (size > size_t(INT_MAX)) {
        log.write(data, INT_MAX);
        data += INT_MAX;
        size -= size_t(INT_MAX);
    }
    log.write(data, int(size));
}

} // namespace

VxLog::VxLog()
{
    // Starts with an empty list, so m_listeners is never null; write, isRegistered, addListener
    // and removeListener dereference it without a check.
    replaceListeners({});
    qInstallMessageHandler(&VxLog::messageHandler);
}

VxLog::~VxLog()
{
    if (s_instance.load() == this) {
        s_instanceGone.store(true);
        // Nothing may reach the destroyed log; hand Qt messages back to Qt.
        const QtMessageHandler current = qInstallMessageHandler(nullptr);
        if (current != &VxLog::messageHandler)
            qInstallMessageHandler(current);
        s_instance.store(nullptr);
    }
    // The deleter of the released list locks m_mutex again, which the recursive mutex allows on
    // this thread.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_listeners.reset();
    m_file.reset();
}

VxLog& VxLog::instance()
{
    struct Holder
    {
        Holder() { s_instance.store(&log); }
        VxLog log;
    };
    // A function-local static is built once, even when several threads call this at the same time,
    // and is destroyed at exit.
    static Holder holder;
    return holder.log;
}

void VxLog::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Keeps messages sent during or after static destruction from reaching instance(), whose
    // object may already be gone.
    if (s_instanceGone.load())
        return;
    instance().handleQtMessage(type, context, message);
}

bool VxLog::setLogFile(const QString& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The old file is closed before the new one is tried. If opening fails, the log is left with
    // no file and the call returns false.
    closeLogFile();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    m_file = std::move(file);
    return true;
}

void VxLog::closeLogFile()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
}

QString VxLog::logFilePath() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_file ? m_file->fileName() : QString();
}

void VxLog::log(QStringView text)
{
    log(text.toUtf8());
}

void VxLog::log(const QString& text)
{
    log(text.toUtf8());
}

void VxLog::log(QLatin1String text)
{
    // Going through QString turns Latin-1 bytes above 127 into their UTF-8 form.
    log(QString(text));
}

void VxLog::log(const QByteArray& bytes)
{
    write(bytes.constData(), bytes.size());
}

void VxLog::log(const std::wstring& text)
{
    log(QString::fromStdWString(text));
}

void VxLog::log(const std::string& text)
{
    // The bytes are passed unconverted, in pieces when longer than INT_MAX.
    writeLong(*this, text.data(), text.size());
}

void VxLog::write(const char* text)
{
    if (text)
        writeLong(*this, text, std::strlen(text));
}

void VxLog::write(const char* data, int length)
{
    // A negative length, or null data with a positive length, is dropped without writing.
    if (length < 0 || (!data && length > 0))
        return;
    std::shared_ptr<const ListenerList> list;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        writeToFile(data, length);
        if (m_listeners->listeners.empty())
            return;
        // Holding this list also keeps every newer list alive through its newer link until the
        // listeners have been called; removeListener waits for that release.
        list = m_listeners;
    }
    // Called outside the lock, so a listener may itself log or remove listeners.
    callListeners(*list, data, length);
}

void VxLog::replaceListeners(std::vector<VxLogListener*> listeners)
{
    // The deleter runs on whichever thread drops the last reference to a list.
    std::shared_ptr<const ListenerList> fresh(new ListenerList {std::move(listeners), nullptr},
                                              [this](const ListenerList* released) {
                                                  delete released;
                                                  // Taking the lock orders this after a waiter's check, so no wake-up
                                                  // is lost.
                                                  {
                                                      std::lock_guard<std::recursive_mutex> lock(m_mutex);
                                                  }
                                                  m_listenersReleased.notify_all();
                                              });
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Links the old list to its successor, so releasing lists in order releases older ones first.
    if (m_listeners)
        m_listeners->newer = fresh;
    m_listeners = std::move(fresh);
}

void VxLog::callListeners(const ListenerList& list, const char* data, int length)
{
    struct DepthScope
    {
        DepthScope() { ++t_listenerCallDepth; }
        ~DepthScope() { --t_listenerCallDepth; }
    } depth;

    // While the count stays the same, no removal has happened, so the locked isRegistered check is
    // skipped. If listener A removes B during this call, the count changes and B, no longer
    // registered, is skipped.
    const unsigned removals = m_removals.load(std::memory_order_acquire);
    for (VxLogListener* listener : list.listeners) {
        // A listener removed since the list was taken (possibly by an earlier
        // listener of this very call) may already be gone.
        if (m_removals.load(std::memory_order_acquire) != removals && !isRegistered(listener))
            continue;
        // An empty std::function is skipped rather than called.
        if (*listener)
            (*listener)(data, length);
    }
}

bool VxLog::isRegistered(VxLogListener* listener) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::vector<VxLogListener*>& listeners = m_listeners->listeners;
    return std::find(listeners.begin(), listeners.end(), listener) != listeners.end();
}

void VxLog::addListener(VxLogListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Duplicates are allowed: a pointer added twice is called twice per line.
    std::vector<VxLogListener*> next = m_listeners->listeners;
    next.push_back(listener);
    replaceListeners(std::move(next));
}

void VxLog::removeListener(VxLogListener* listener)
{
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    std::vector<VxLogListener*> next = m_listeners->listeners;
    auto it = std::find(next.begin(), next.end(), listener);
    if (it == next.end())
        return;
    next.erase(it);
    // Only one entry is removed. If a duplicate remains, the listener is still called and there is
    // nothing to wait for.
    const bool stillRegistered = std::find(next.begin(), next.end(), listener) != next.end();
    // Every write that may still call the listener holds this list or an older one.
    const std::weak_ptr<const ListenerList> previous = m_listeners;
    replaceListeners(std::move(next));
    m_removals.fetch_add(1, std::memory_order_release);
    // Inside a listener call, this thread holds a list itself, so waiting for it to be released
    // would never end.
    if (stillRegistered || t_listenerCallDepth > 0)
        return;
    // Returns once no write still holds the replaced list or any older one.
    m_listenersReleased.wait(lock, [&previous] { return previous.expired(); });
}

bool VxLog::qtMessagesToFileOnly() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_qtMessagesToFileOnly;
}

void VxLog::setQtMessagesToFileOnly(bool fileOnly)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_qtMessagesToFileOnly = fileOnly;
}

void VxLog::handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Debug messages are neither logged nor echoed to the console.
    if (type == QtDebugMsg)
        return;
    const QString line = formatMessage(type, context, message, true);
    // With the default true, Qt messages go to the file only.
    if (qtMessagesToFileOnly())
        writeToFile(line);
    else
        log(line);

    // Messages of other categories, such as "LOCAL", are echoed without a time: critical and fatal
    // ones to stderr, the rest to stdout.
    if (!isDefaultCategory(context.category, defaultCategoryName())) {
        const QByteArray echo = formatMessage(type, context, message, false).toUtf8();
        FILE* stream = (type == QtCriticalMsg || type == QtFatalMsg) ? stderr : stdout;
        std::fwrite(echo.constData(), 1, size_t(echo.size()), stream);
        std::fputc('\n', stream);
        std::fflush(stream);
    }
}

void VxLog::writeToFile(const char* data, int length)
{
    // Locked here because this method is public and handleQtMessage calls it without holding the
    // lock.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_file) {
        // Failures are ignored: the log has nowhere to report them.
        m_file->write(data, length);
        m_file->flush();
    }
}

void VxLog::writeToFile(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    writeToFile(bytes.constData(), bytes.size());
}

QString VxLog::formatMessage(QtMsgType type, const QMessageLogContext& context, const QString& message, bool withTime)
{
    Q_UNUSED(context)
    QString level;
    switch (type) {
    case QtDebugMsg:
        level = QStringLiteral("DEBUG");
        break;
    case QtWarningMsg:
        level = QStringLiteral("WARNING");
        break;
    case QtCriticalMsg:
        level = QStringLiteral("CRITICAL");
        break;
    case QtFatalMsg:
        level = QStringLiteral("ERROR");
        break;
    case QtInfoMsg:
        level = QStringLiteral("INFO");
        break;
    }
    // For example, "  disk full \n" becomes "disk full\n", so each line ends with exactly one
    // newline.
    const QString text = message.trimmed() + QLatin1Char('\n');
    if (!withTime)
        return QStringLiteral("[%1] %2").arg(level, text);
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return QStringLiteral("[%1 %2] %3").arg(time, level, text);
}

bool VxLog::isDefaultCategory(const char* category, const char* defaultCategory)
{
    // Pointer equality covers two null pointers and the common case of the same name pointer.
    if (category == defaultCategory)
        return true;
    if (!category)
        category = defaultCategoryName();
    if (!defaultCategory)
        defaultCategory = defaultCategoryName();
    // For example, "LOCAL" against "default" gives false.
    return category == defaultCategory || std::strcmp(category, defaultCategory) == 0;
}

} // namespace config_toolkit
} // namespace nimbar
