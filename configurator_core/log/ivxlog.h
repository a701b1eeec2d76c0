#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <string>

namespace nimbar {
namespace config_toolkit {

// Receives every line the log writes, on the writing thread and outside the
// log's lock. The bytes are only valid during the call.
using VxLogListener = std::function<void(const char* data, int length)>;

// The process-wide log as other code sees it. Every overload ends in the byte
// form of write() through the virtual table, so a derived log that overrides
// that one function sees every line.
class IVxLog
{
public:
    // Closes the current file, then opens the path for appending.
    virtual bool setLogFile(const QString& path) = 0;
    virtual void closeLogFile() = 0;
    // The open file's path as given to setLogFile(); empty when none is open.
    virtual QString logFilePath() const = 0;

    virtual void log(QStringView text) = 0;
    virtual void log(const QString& text) = 0;
    virtual void log(QLatin1String text) = 0;
    virtual void log(const QByteArray& bytes) = 0;
    virtual void log(const std::wstring& text) = 0;
    virtual void log(const std::string& text) = 0;
    virtual void write(const char* data, int length) = 0;
    virtual void write(const char* text) = 0;

    // The log keeps the pointer only; its owner keeps the function alive until removed.
    virtual void addListener(VxLogListener* listener) = 0;
    virtual void removeListener(VxLogListener* listener) = 0;

    // True: Qt messages go to the file only. False: also to the listeners.
    virtual bool qtMessagesToFileOnly() const = 0;
    virtual void setQtMessagesToFileOnly(bool fileOnly) = 0;
    virtual void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) = 0;

    virtual ~IVxLog() = default;
};

} // namespace config_toolkit
} // namespace nimbar
