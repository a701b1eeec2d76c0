#include "testsupport/environment/httpfakeserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

HttpFakeServer::HttpFakeServer(const QString& root)
    : m_root(QDir(root).absolutePath())
{ }

HttpFakeServer::~HttpFakeServer()
{
    kill();
}

void HttpFakeServer::setTls(const QString& certificatePath, const QString& keyPath)
{
    m_certificate = certificatePath;
    m_key = keyPath;
}

bool HttpFakeServer::start(int port)
{
    kill();
    m_error.clear();
    if (!m_work.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString scenarioPath = m_work.filePath(QStringLiteral("scenario.json"));
    QFile scenario(scenarioPath);
    if (!scenario.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || scenario.write(QJsonDocument(m_scenario).toJson()) < 0 || !scenario.flush()) {
        m_error = QStringLiteral("cannot write %1").arg(scenarioPath);
        return false;
    }
    scenario.close();

    QStringList arguments {QStringLiteral("--root"),     m_root,
                           QStringLiteral("--scenario"), scenarioPath,
                           QStringLiteral("--log"),      m_work.filePath(QStringLiteral("requests.log"))};
    if (!m_certificate.isEmpty())
        arguments << QStringLiteral("--tls") << m_certificate << m_key;
    if (port > 0)
        arguments << QStringLiteral("--port") << QString::number(port);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(SENTREL_HTTPFAKE_PATH), arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    QByteArray output;
    while (!output.contains('\n') && clock.elapsed() < 10000) {
        if (!m_process.waitForReadyRead(10000 - static_cast<int>(clock.elapsed())))
            break;
        output += m_process.readAllStandardOutput();
    }
    const QByteArray line = output.left(output.indexOf('\n')).trimmed();
    if (!line.startsWith("port ")) {
        m_error = QStringLiteral("no port from httpfake: '%1'").arg(QString::fromUtf8(output));
        kill();
        return false;
    }
    m_port = line.mid(5).toInt();
    return m_port > 0;
}

void HttpFakeServer::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QUrl HttpFakeServer::url(const QString& path) const
{
    const QString scheme = m_certificate.isEmpty() ? QStringLiteral("http") : QStringLiteral("https");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path));
}

QStringList HttpFakeServer::requests() const
{
    QFile log(m_work.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int HttpFakeServer::hits(const QString& path) const
{
    return requests().count(QStringLiteral("GET ") + path);
}

bool HttpFakeServer::makeSelfSignedCertificate(const QString& folder, QString* certificatePath, QString* keyPath,
                                               QString* error)
{
    const QString cert = QDir(folder).filePath(QStringLiteral("cert.pem"));
    const QString key = QDir(folder).filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1")});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        if (openssl.state() != QProcess::NotRunning) {
            openssl.kill();
            openssl.waitForFinished(5000);
        }
        if (error)
            *error = QStringLiteral("openssl failed: %1 %2")
                         .arg(openssl.errorString(), QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    *certificatePath = cert;
    *keyPath = key;
    return true;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
