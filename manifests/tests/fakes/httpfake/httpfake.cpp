// A small HTTP(S) server for the download and manifest tests.
//
//   httpfake --root DIR [--scenario FILE] [--log FILE] [--tls CERT KEY] [--port N]
//
// Listens on 127.0.0.1 at port N, or at a port the system picks, and prints
// "port N" on a line of its own once it accepts connections. A path that the scenario does
// not name is served from DIR (404 when no regular file is there). The
// scenario is a JSON object from path to a list of answers, used in turn; the
// last answer repeats. An answer is an object with these optional members:
//
//   status      HTTP status (200)
//   headers     object of header name to value
//   body        text of the body
//   file        body from this file below DIR
//   size        a body of this many bytes
//               (no body, file or size: the file at the path below DIR, if any)
//   delay       milliseconds to wait before answering
//   stallAfter  send the headers and this many body bytes, then nothing more
//   cutAfter    send the headers and this many body bytes, then close
//   close       true: close the connection without an answer
//
// Content-Length always gives the whole body. Every request is appended to
// the log file as "GET /path" before it is answered, so a client that has an
// answer can count the hits. Killing the process gives "connection refused".

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

struct Answer
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool hasBody = false;
    QByteArray body;
    int delay = 0;
    int stallAfter = -1;
    int cutAfter = -1;
    bool close = false;
};

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

class Server : public QTcpServer
{
public:
    Server(const QString& root, const QJsonObject& scenario, const QString& logPath)
        : m_root(root)
        , m_scenario(scenario)
        , m_log(logPath)
    {
        if (!logPath.isEmpty() && !m_log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::fprintf(stderr, "httpfake: cannot open log %s\n", qPrintable(logPath));
            std::exit(2);
        }
        connect(this, &QTcpServer::newConnection, this, &Server::acceptAll);
    }

    void useTls(const QSslCertificate& certificate, const QSslKey& key)
    {
        m_certificate = certificate;
        m_key = key;
        m_tls = true;
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (!m_tls) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->startServerEncryption();
        addPendingConnection(socket);
    }

private:
    void acceptAll()
    {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void readRequests(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            if (socket->property("busy").toBool())
                return;
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            const QList<QByteArray> requestLine = head.split('\n').value(0).trimmed().split(' ');
            const QByteArray target = requestLine.value(1);
            const QString path
                = QUrl::fromPercentEncoding(target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
            if (m_log.isOpen()) {
                m_log.write(requestLine.value(0) + ' ' + path.toUtf8() + '\n');
                m_log.flush();
            }
            answer(socket, path, nextAnswer(path));
            // A closing answer can disconnect at once, which drops the buffer.
            if (!m_buffers.contains(socket))
                return;
        }
    }

    Answer nextAnswer(const QString& path)
    {
        Answer result;
        const QJsonArray answers = m_scenario.value(path).toArray();
        if (!answers.isEmpty()) {
            const int index = qMin(m_hits[path]++, answers.size() - 1);
            const QJsonObject answer = answers.at(index).toObject();
            result.status = answer.value(QStringLiteral("status")).toInt(200);
            const QJsonObject headers = answer.value(QStringLiteral("headers")).toObject();
            for (auto it = headers.begin(); it != headers.end(); ++it)
                result.headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
            if (answer.contains(QStringLiteral("body"))) {
                result.body = answer.value(QStringLiteral("body")).toString().toUtf8();
                result.hasBody = true;
            } else if (answer.contains(QStringLiteral("file"))) {
                result.hasBody = readRootFile(answer.value(QStringLiteral("file")).toString(), result.body);
            } else if (answer.contains(QStringLiteral("size"))) {
                result.body = QByteArray(answer.value(QStringLiteral("size")).toInt(), 'x');
                result.hasBody = true;
            }
            result.delay = answer.value(QStringLiteral("delay")).toInt(0);
            result.stallAfter = answer.value(QStringLiteral("stallAfter")).toInt(-1);
            result.cutAfter = answer.value(QStringLiteral("cutAfter")).toInt(-1);
            result.close = answer.value(QStringLiteral("close")).toBool(false);
            if (!result.hasBody && result.status == 200)
                result.hasBody = readRootFile(path, result.body);
            return result;
        }
        result.hasBody = readRootFile(path, result.body);
        if (!result.hasBody) {
            result.status = 404;
            result.body = "not found\n";
        }
        return result;
    }

    bool readRootFile(const QString& path, QByteArray& body) const
    {
        if (path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            return false;
        const QFileInfo info(m_root + QLatin1Char('/') + path);
        if (!info.isFile())
            return false;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        body = file.readAll();
        return true;
    }

    void answer(QTcpSocket* socket, const QString& path, const Answer& answer)
    {
        Q_UNUSED(path)
        if (answer.delay > 0) {
            socket->setProperty("busy", true);
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(answer.delay, this, [this, guard, answer] {
                if (!guard)
                    return;
                guard->setProperty("busy", false);
                Answer now = answer;
                now.delay = 0;
                this->answer(guard, QString(), now);
                readRequests(guard);
            });
            return;
        }
        if (answer.close) {
            socket->disconnectFromHost();
            return;
        }
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status)
            + "\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        for (const auto& header : answer.headers)
            response += header.first + ": " + header.second + "\r\n";
        response += "\r\n";
        if (answer.stallAfter >= 0) {
            socket->write(response + answer.body.left(answer.stallAfter));
            socket->setProperty("busy", true); // nothing more on this connection
            return;
        }
        if (answer.cutAfter >= 0) {
            socket->write(response + answer.body.left(answer.cutAfter));
            socket->disconnectFromHost();
            return;
        }
        socket->write(response + answer.body);
    }

    QString m_root;
    QJsonObject m_scenario;
    QFile m_log;
    QHash<QString, int> m_hits;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    bool m_tls = false;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

int usage()
{
    std::fprintf(stderr, "usage: httpfake --root DIR [--scenario FILE] [--log FILE] [--tls CERT KEY] [--port N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString root;
    QString scenarioPath;
    QString logPath;
    QString certPath;
    QString keyPath;
    quint16 port = 0;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--root") && i + 1 < args.size())
            root = args.at(++i);
        else if (arg == QLatin1String("--scenario") && i + 1 < args.size())
            scenarioPath = args.at(++i);
        else if (arg == QLatin1String("--log") && i + 1 < args.size())
            logPath = args.at(++i);
        else if (arg == QLatin1String("--port") && i + 1 < args.size())
            port = static_cast<quint16>(args.at(++i).toUInt());
        else if (arg == QLatin1String("--tls") && i + 2 < args.size()) {
            certPath = args.at(++i);
            keyPath = args.at(++i);
        } else
            return usage();
    }
    if (root.isEmpty())
        return usage();

    QJsonObject scenario;
    if (!scenarioPath.isEmpty()) {
        QFile file(scenarioPath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "httpfake: cannot read %s\n", qPrintable(scenarioPath));
            return 2;
        }
        QJsonParseError error;
        scenario = QJsonDocument::fromJson(file.readAll(), &error).object();
        if (error.error != QJsonParseError::NoError) {
            std::fprintf(stderr, "httpfake: %s: %s\n", qPrintable(scenarioPath), qPrintable(error.errorString()));
            return 2;
        }
    }

    Server server(root, scenario, logPath);
    if (!certPath.isEmpty()) {
        QFile cert(certPath);
        QFile key(keyPath);
        if (!QSslSocket::supportsSsl() || !cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "httpfake: TLS not available or certificate unreadable\n");
            return 2;
        }
        server.useTls(QSslCertificate(&cert, QSsl::Pem), QSslKey(&key, QSsl::Rsa, QSsl::Pem));
    }
    if (!server.listen(QHostAddress::LocalHost, port)) {
        std::fprintf(stderr, "httpfake: %s\n", qPrintable(server.errorString()));
        return 2;
    }
    std::printf("port %d\n", server.serverPort());
    std::fflush(stdout);
    return app.exec();
}
