/*
 * Runs an external proxy configuration program as a child process to read and store the proxy
 * settings, and keeps the last parsed result in a cache guarded by a mutex. load runs "--config
 * list", parses the output, swaps it into the cache and pushes it into Qt's application proxy.
 * save stores the mode and then the URL, and reloads so that the cache holds what the program
 * reports back. settings, apply and proxyEnvironment only read the cache. loadProxySettings is the
 * entry point: it makes the singleton on its first call and turns each failure into a warning.
 */
#include "shared_widgets/proxy/ambrelclient.h"

#include "environment/errors_and_log/queryapierror.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QUrl>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

using nbkqueryapi::QueryAPIError;
using nbkqueryapi::QueryAPIErrorList;

namespace {

// Milliseconds. kStartMs also bounds the wait for a killed process to end.
constexpr int kStartMs = 30000;
constexpr int kFinishMs = 30000;

} // namespace

AmbrelClient::AmbrelClient(const std::optional<QFileInfo>& program)
    : m_program(program)
{ }

AmbrelClient* AmbrelClient::instance(const std::optional<QFileInfo>& program)
{
    // A function-local static, so it is built once, by the first call and with that call's
    // program, and destroyed at exit.
    static AmbrelClient client(program);
    return &client;
}

bool AmbrelClient::run(const QStringList& arguments, QByteArray* output) const
{
    // With no program known, every command fails without starting a process, so load and save
    // return false.
    if (!m_program)
        return false;
    QProcess process;
    // Standard input comes from the null device, so the program can never block waiting for input.
    // Standard error is thrown away.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice(), QIODevice::Truncate);
    // With no output buffer, standard output goes to the null device, so readAllStandardOutput has
    // nothing to return.
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(m_program->filePath(), arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(kStartMs))
        return false;
    // The finish wait reads as it goes, so that a flood of output ends the
    // command instead of filling memory.
    QElapsedTimer clock;
    clock.start();
    QByteArray collected;
    while (process.state() != QProcess::NotRunning) {
        // Time left out of kFinishMs. It falls to zero or below once 30000 ms have passed since
        // the start.
        const qint64 left = kFinishMs - clock.elapsed();
        // Stops the command when time runs out, or as soon as more than kMaxOutputBytes have been
        // collected (1 MiB plus one byte is enough). The waitForFinished call reaps the killed
        // process before returning.
        if (left <= 0 || collected.size() > kMaxOutputBytes) {
            process.kill();
            process.waitForFinished(kStartMs);
            return false;
        }
        // Nothing to read (output closed or discarded): wait for the end instead.
        if (!process.waitForReadyRead(static_cast<int>(qMin<qint64>(left, 1000)))
            && process.state() != QProcess::NotRunning)
            process.waitForFinished(static_cast<int>(qMin<qint64>(left, 100)));
        if (output)
            collected += process.readAllStandardOutput();
    }
    // After the exit, this picks up whatever was still buffered.
    if (output)
        collected += process.readAllStandardOutput();
    // The final read can also cross the bound, so the size is checked once more.
    if (collected.size() > kMaxOutputBytes)
        return false;
    // A crash or a nonzero exit code fails the command, and `output` is then left unchanged.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = collected;
    return true;
}

bool AmbrelClient::load()
{
    QByteArray output;
    if (!run({QStringLiteral("--config"), QStringLiteral("list")}, &output))
        return false;
    ProxySettings parsed;
    // On a failed run or a failed parse, the previous cached settings stay in effect.
    if (!parseAmbrelConfigList(output, &parsed))
        return false;
    // The lock is held only for the swap and the apply, never during the child process, so
    // settings() is not blocked for the length of a command.
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = std::move(parsed);
    applySettings(m_settings);
    return true;
}

bool AmbrelClient::setValue(const QString& key, const QString& value)
{
    // Key and value go to the program as a single argument, "key=value".
    return run({QStringLiteral("--config"), QStringLiteral("set"), key + QLatin1Char('=') + value}, nullptr);
}

bool AmbrelClient::save(const ProxySettings& settings)
{
    // The && chain stops at the first failure. If storing the mode fails, the URL is not stored
    // and nothing is reloaded. If the URL step fails after the mode was stored, the cache keeps
    // the old values until a later load succeeds.
    return setValue(QStringLiteral("mode"), proxyModeName(settings.mode))
        && setValue(QStringLiteral("proxy"), QString::fromStdString(settings.proxy)) && load();
}

ProxySettings AmbrelClient::settings() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

void AmbrelClient::apply()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    applySettings(m_settings);
}

void AmbrelClient::applySettings(const ProxySettings& settings)
{
    // Every mode other than Manual lets Qt use the system's proxy configuration.
    if (settings.mode != Manual) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        return;
    }
    const QUrl url = parseProxyUrl(QString::fromStdString(settings.proxy));
    const QNetworkProxy::ProxyType type = proxyTypeForScheme(url.scheme());
    // An invalid or empty URL, or a scheme for which proxyTypeForScheme yields DefaultProxy,
    // leaves the application with no proxy.
    if (url.isValid() && !url.isEmpty() && type != QNetworkProxy::DefaultProxy) {
        // url.port(0) gives 0 for a URL without a port, and qMax keeps the value from going below
        // zero before the cast to quint16.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(type, url.host(QUrl::FullyDecoded),
                                                         static_cast<quint16>(qMax(0, url.port(0))),
                                                         url.userName(QUrl::FullyDecoded),
                                                         url.password(QUrl::FullyDecoded)));
    } else {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
}

QMap<QString, QString> AmbrelClient::proxyEnvironment() const
{
    const ProxySettings current = settings();
    QMap<QString, QString> variables;
    // A Manual mode with an empty proxy string yields an empty map, the same as any other mode.
    if (current.mode == Manual && !current.proxy.empty()) {
        const QString url = QString::fromStdString(current.proxy);
        variables.insert(QStringLiteral("http_proxy"), url);
        variables.insert(QStringLiteral("https_proxy"), url);
    }
    return variables;
}

QueryAPIErrorList loadProxySettings(const std::optional<QFileInfo>& program)
{
    QueryAPIErrorList errors;
    // With no program, the singleton is not created and only this warning is returned. Otherwise
    // the first call fixes the program the singleton uses.
    if (!program) {
        errors.append(QueryAPIError(QueryAPIError::SeverityWarning,
                                    QCoreApplication::translate("QObject",
                                                                "Failed to load proxy settings. Ambrel not found.")),
                      false);
    } else if (!AmbrelClient::instance(program)->load()) {
        errors.append(QueryAPIError(QueryAPIError::SeverityWarning,
                                    QCoreApplication::translate(
                                        "QObject", "Failed to load proxy settings using ambrel located at %1.")
                                        .arg(program->filePath())),
                      false);
    }
    return errors;
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
