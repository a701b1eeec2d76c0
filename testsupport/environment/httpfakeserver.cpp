/*
 * Drives the httpfake program as a child process for one test. start() writes the scenario into a
 * private temporary folder, launches the program with its options and reads the port it prints on
 * its first output line. kill() ends the process and reports any unexpected end as a fault. The
 * request log the program writes into the same folder is what requests() and hits() read. Settings
 * made beforehand reach the server only at the next start(), and start() and the destructor both
 * call kill() first, so at most one process runs per object.
 */
#include "testsupport/environment/httpfakeserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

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

void HttpFakeServer::setGitHttpBackend(const QString& root)
{
    m_gitRoot = QDir(root).absolutePath();
}

void HttpFakeServer::setTls(const QString& certificatePath, const QString& keyPath)
{
    m_certificate = certificatePath;
    m_key = keyPath;
}

bool HttpFakeServer::start(int port)
{
    // Ends any running server first, so start(port()) restarts it with the same object, folder and
    // port.
    kill();
    m_error.clear();
    // The temporary folder is made with the object; if that failed, there is nowhere to write the
    // scenario or the log.
    if (!m_work.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The scenario is rewritten at every start, so a setScenario call between kill() and start()
    // applies to the restarted server.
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
    // Its standard input is a pipe from this process: a test program that
    // aborts or is killed takes the server with it.
    arguments << QStringLiteral("--until-stdin-closes");
    // Each option is passed only when it is set; a port of 0 leaves out "--port" altogether.
    if (!m_gitRoot.isEmpty())
        arguments << QStringLiteral("--git-http-backend") << m_gitRoot;
    if (!m_certificate.isEmpty())
        arguments << QStringLiteral("--tls") << m_certificate << m_key;
    if (port > 0)
        arguments << QStringLiteral("--port") << QString::number(port);
    // The server's error output goes straight to the test's own, which is where sanitizer reports
    // show up.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(SENTREL_HTTPFAKE_PATH), arguments);
    if (!m_process.waitForStarted(30000)) {
        m_error = m_process.errorString();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    QByteArray output;
    // Reads until a full first line arrives or 30 s pass in total; each wait gets only the time
    // left, so after 12 s it waits at most 18000 ms.
    while (!output.contains('\n') && clock.elapsed() < 30000) {
        if (!m_process.waitForReadyRead(30000 - static_cast<int>(clock.elapsed())))
            break;
        output += m_process.readAllStandardOutput();
    }
    // Without a newline, indexOf gives -1 and left(-1) returns the whole output, which is then
    // checked instead.
    const QByteArray line = output.left(output.indexOf('\n')).trimmed();
    if (!line.startsWith("port ")) {
        m_error = QStringLiteral("no port from httpfake: '%1'").arg(QString::fromUtf8(output));
        m_process.kill();
        m_process.waitForFinished(10000);
        return false;
    }
    // "port 41234" gives 41234; a text that is not a number gives 0, and start() then returns
    // false even though m_running is set, so kill() still ends the process.
    m_port = line.mid(5).toInt();
    m_running = true;
    return m_port > 0;
}

void HttpFakeServer::kill()
{
    // m_running is set only once a port line was read, so a server that never reported a port is
    // left alone here; start() killed it already.
    if (!m_running)
        return;
    m_running = false;
    // Ended before it was asked to: a crash or a sanitizer report (its output
    // is forwarded to the test's).
    const bool endedByItself = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(0);
    // SIGTERM comes first, so the server can end normally with code 0; SIGKILL follows only after
    // 10 s.
    if (!endedByItself) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
            reportFault(QStringLiteral("httpfake did not end within 10 s of SIGTERM"));
            return;
        }
    }
    // Only a server that ran until kill() and then exited normally with code 0 passes; any other
    // end is reported.
    if (endedByItself || m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
        reportFault(QStringLiteral("httpfake %1 (exit status %2, code %3)")
                        .arg(endedByItself ? QStringLiteral("ended by itself") : QStringLiteral("failed at its end"))
                        .arg(m_process.exitStatus())
                        .arg(m_process.exitCode()));
}

void HttpFakeServer::reportFault(const QString& text)
{
    // Inside a test function the test fails; a benchmark gets a warning.
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
    else
        qWarning("%s", qPrintable(text));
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
    // The log is read anew on each call; a missing log gives an empty list, and empty lines are
    // dropped.
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int HttpFakeServer::hits(const QString& path) const
{
    // Counts exact matches only, so POST requests are not counted; two "GET /a.xml" lines give 2.
    return requests().count(QStringLiteral("GET ") + path);
}

bool HttpFakeServer::makeSelfSignedCertificate(const QString& folder, QString* certificatePath, QString* keyPath,
                                               QString* error)
{
    const QString cert = QDir(folder).filePath(QStringLiteral("cert.pem"));
    const QString key = QDir(folder).filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // Merged channels let the error text carry whatever openssl printed, including its error
    // output.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // "-nodes" leaves the key unencrypted, so the server loads it without a passphrase; the
    // certificate is valid for one day for CN 127.0.0.1.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1")});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        // After a timeout openssl may still run, so it is killed before its output is read.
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
