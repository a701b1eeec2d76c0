// A small HTTP(S) server for the download and manifest tests.
//
//   httpfake --root DIR [--scenario FILE] [--log FILE] [--tls CERT KEY] [--port N]
//            [--git-http-backend GITROOT] [--until-stdin-closes]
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
//   gzip        true: the body gzip-compressed, with "Content-Encoding: gzip"
//   gzipZeros   a gzip body that inflates to this many zero bytes (compressed
//               slice by slice, so a large one costs the server little memory)
//   endless     true: no Content-Length, then body bytes for as long as the
//               client reads them
//   drip        milliseconds between the body's bytes, sent one at a time
//   chunked     "Transfer-Encoding: chunked" and this text, sent as it is, as
//               the body (no Content-Length): malformed chunks are written here
//   chunkSize   "Transfer-Encoding: chunked" and the body (compressed, when it
//               is) in chunks of this many bytes, then the last chunk
//
// The server's own Content-Length always gives the whole body (compressed,
// when it is); `headers` follow its framing header and may add a
// Content-Length to a chunked answer. Every request is appended to the log
// file as "GET /path" (or "POST /path") before it is answered, so a client
// that has an answer can count the hits. Ending the process gives "connection refused";
// SIGTERM ends it cleanly, so that a sanitizer build checks its exit too.
// With --until-stdin-closes the end of its standard input ends it the same
// way: the program that started it holds the other end of that pipe, so a
// server never outlives a test program that crashed or was killed.
//
// With --git-http-backend, paths below "/git/" are git repositories of
// GITROOT served over smart HTTP: "git http-backend" runs as a CGI program for
// each request (the request body on its standard input), bounded in time and
// output size; its "Status:" line and headers make the answer. A scenario
// answer for such a path that names no status, body, file, size, chunked
// text, gzipZeros or close takes its answer from git too, and its delay,
// stallAfter, cutAfter and drip then act on git's answer; any other scenario
// answer is given as it is (a 401, say).
//
// Request bodies (Content-Length or chunked) are read whole before the answer,
// up to 16 MiB; a larger or malformed request gets 413 or 400 and the
// connection is closed.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr int kMaxRequestHead = 64 * 1024;
constexpr int kMaxRequestBody = 16 * 1024 * 1024;
constexpr int kMaxBackendOutput = 64 * 1024 * 1024;
constexpr int kBackendTimeMs = 60000;

struct Request
{
    QByteArray method;
    QString path; // percent-decoded, without the query
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;
    bool expectsContinue = false;

    QByteArray header(const QByteArray& lowerName) const
    {
        for (const auto& header : headers) {
            if (header.first == lowerName)
                return header.second;
        }
        return QByteArray();
    }
};

enum class Parse { Incomplete, Complete, TooLarge, Malformed };

// The end of a chunked body that starts at `from` in `data` (after its
// trailer), with the chunks appended to `body`; -1 while it is incomplete.
int chunkedBodyEnd(const QByteArray& data, int from, QByteArray& body, Parse& parse)
{
    int at = from;
    for (;;) {
        const int lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0) {
            if (data.size() - at > 64)
                parse = Parse::Malformed;
            return -1;
        }
        bool ok = false;
        const qint64 size = data.mid(at, lineEnd - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            parse = Parse::Malformed;
            return -1;
        }
        if (body.size() + size > kMaxRequestBody) {
            parse = Parse::TooLarge;
            return -1;
        }
        at = lineEnd + 2;
        if (size == 0) {
            if (data.mid(at, 2) == "\r\n")
                return at + 2;
            const int trailerEnd = data.indexOf("\r\n\r\n", at);
            return trailerEnd < 0 ? -1 : trailerEnd + 4;
        }
        if (data.size() < at + size + 2)
            return -1;
        body.append(data.constData() + at, static_cast<int>(size));
        at += static_cast<int>(size) + 2;
    }
}

// Takes one whole request (head and body) off the front of `buffer`. While it
// is incomplete, `request` holds what its head says.
Parse takeRequest(QByteArray& buffer, Request& request)
{
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return buffer.size() > kMaxRequestHead ? Parse::TooLarge : Parse::Incomplete;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const int question = target.indexOf('?');
    request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    request.headers.clear();
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.append({lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed()});
    }
    request.expectsContinue = request.header("expect").toLower() == "100-continue";
    const int bodyStart = headEnd + 4;
    int end = bodyStart;
    if (request.header("transfer-encoding").toLower().contains("chunked")) {
        QByteArray body;
        Parse parse = Parse::Incomplete;
        end = chunkedBodyEnd(buffer, bodyStart, body, parse);
        if (end < 0)
            return parse;
        request.body = body;
    } else if (!request.header("content-length").isEmpty()) {
        bool ok = false;
        const qint64 length = request.header("content-length").toLongLong(&ok);
        if (!ok || length < 0)
            return Parse::Malformed;
        if (length > kMaxRequestBody)
            return Parse::TooLarge;
        if (buffer.size() - bodyStart < length)
            return Parse::Incomplete;
        request.body = buffer.mid(bodyStart, static_cast<int>(length));
        end = bodyStart + static_cast<int>(length);
    }
    buffer.remove(0, end);
    return Parse::Complete;
}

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
    bool endless = false;
    int drip = 0;
    bool chunked = false;
    bool fromGit = false; // status, headers and body still to come from git http-backend
};

// The answer a CGI program wrote: its headers, "Status:" among them, an empty
// line, the body. False when there is no such head.
bool readCgiOutput(const QByteArray& output, Answer& answer)
{
    int end = output.indexOf("\r\n\r\n");
    int separator = 4;
    const int bareEnd = output.indexOf("\n\n");
    if (end < 0 || (bareEnd >= 0 && bareEnd < end)) {
        end = bareEnd;
        separator = 2;
    }
    if (end < 0)
        return false;
    answer.status = 200;
    for (const QByteArray& line : output.left(end).split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.isEmpty())
            continue;
        const int colon = text.indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArray name = text.left(colon).trimmed();
        const QByteArray value = text.mid(colon + 1).trimmed();
        const QByteArray lowerName = name.toLower();
        if (lowerName == "status") {
            bool ok = false;
            answer.status = value.split(' ').value(0).toInt(&ok);
            if (!ok || answer.status < 100 || answer.status > 599)
                return false;
        } else if (lowerName != "content-length" && lowerName != "transfer-encoding" && lowerName != "connection") {
            // The framing is this server's own.
            answer.headers.append({name, value});
        }
    }
    answer.body = output.mid(end + separator);
    answer.hasBody = true;
    return true;
}

// Gzip of `data`, or of `zeros` zero bytes when `data` is empty, made in
// slices so that a bomb of gigabytes needs only its compressed size here.
QByteArray gzipped(const QByteArray& data, qint64 zeros = 0)
{
    z_stream stream {};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    const QByteArray zeroSlice(1 << 20, '\0');
    QByteArray result;
    QByteArray out(1 << 16, '\0');
    qint64 left = data.isEmpty() ? zeros : data.size();
    const char* next = data.isEmpty() ? nullptr : data.constData();
    int flush = Z_NO_FLUSH;
    do {
        const int slice = static_cast<int>(qMin<qint64>(left, zeroSlice.size()));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next ? next : zeroSlice.constData()));
        stream.avail_in = static_cast<uInt>(slice);
        left -= slice;
        if (next)
            next += slice;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            result.append(out.constData(), out.size() - static_cast<int>(stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return result;
}

// `body` framed as chunks of `size` bytes, ended by the last chunk.
QByteArray chunked(const QByteArray& body, int size)
{
    QByteArray framed;
    for (int at = 0; at < body.size(); at += size) {
        const QByteArray chunk = body.mid(at, size);
        framed += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return framed + "0\r\n\r\n";
}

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
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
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

    ~Server() override
    {
        // Git children still running end with the server, without answering.
        for (QProcess* process : findChildren<QProcess*>()) {
            QObject::disconnect(process, nullptr, this, nullptr);
            process->kill();
            process->waitForFinished(10000);
            delete process;
        }
    }

    void serveGit(const QString& root) { m_gitRoot = root; }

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

    static bool isOpen(const QTcpSocket* socket) { return socket->state() == QAbstractSocket::ConnectedState; }

    void readRequests(QTcpSocket* socket)
    {
        if (!isOpen(socket))
            return;
        m_buffers[socket] += socket->readAll();
        // An answer may close the connection, and the disconnect handler then
        // drops its buffer: it is looked up again after every answer.
        while (isOpen(socket) && !socket->property("busy").toBool()) {
            const auto found = m_buffers.find(socket);
            if (found == m_buffers.end())
                return;
            Request request;
            const Parse parse = takeRequest(*found, request);
            if (parse == Parse::Incomplete) {
                // A client that waits for leave to send its body gets it once.
                if (request.expectsContinue && !socket->property("continued").toBool()) {
                    socket->setProperty("continued", true);
                    socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                return;
            }
            socket->setProperty("continued", false);
            if (m_log.isOpen()) {
                m_log.write(request.method + ' ' + request.path.toUtf8() + '\n');
                m_log.flush();
            }
            if (parse != Parse::Complete) {
                // Nothing after a refused request can be told from its body: answer and close.
                Answer refusal;
                refusal.status = parse == Parse::TooLarge ? 413 : 400;
                refusal.body = "request refused\n";
                refusal.hasBody = true;
                refusal.cutAfter = refusal.body.size();
                answer(socket, request, refusal);
                return;
            }
            answer(socket, request, nextAnswer(request.path));
        }
    }

    bool isGitPath(const QString& path) const
    {
        return !m_gitRoot.isEmpty() && path.startsWith(QLatin1String("/git/"));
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
            result.endless = answer.value(QStringLiteral("endless")).toBool(false);
            result.drip = answer.value(QStringLiteral("drip")).toInt(0);
            if (answer.contains(QStringLiteral("chunked"))) {
                result.body = answer.value(QStringLiteral("chunked")).toString().toUtf8();
                result.hasBody = true;
                result.chunked = true;
            }
            const qint64 zeros = static_cast<qint64>(answer.value(QStringLiteral("gzipZeros")).toDouble(0));
            result.fromGit = isGitPath(path) && !answer.contains(QStringLiteral("status")) && !result.hasBody
                && !answer.contains(QStringLiteral("file")) && zeros == 0 && !result.close;
            if (result.fromGit)
                return result;
            if (!result.hasBody && result.status == 200)
                result.hasBody = readRootFile(path, result.body);
            if (zeros > 0 || answer.value(QStringLiteral("gzip")).toBool(false)) {
                result.body = gzipped(zeros > 0 ? QByteArray() : result.body, zeros);
                result.hasBody = true;
                result.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
            }
            const int chunkSize = answer.value(QStringLiteral("chunkSize")).toInt(0);
            if (chunkSize > 0) {
                result.body = chunked(result.body, chunkSize);
                result.chunked = true;
            }
            return result;
        }
        if (isGitPath(path)) {
            result.fromGit = true;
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

    void answer(QTcpSocket* socket, const Request& request, const Answer& answer)
    {
        if (answer.delay > 0) {
            socket->setProperty("busy", true);
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(answer.delay, this, [this, guard, request, answer] {
                if (!guard)
                    return;
                guard->setProperty("busy", false);
                Answer now = answer;
                now.delay = 0;
                this->answer(guard, request, now);
                readRequests(guard);
            });
            return;
        }
        if (answer.fromGit) {
            runGit(socket, request, answer);
            return;
        }
        if (!isOpen(socket))
            return;
        if (answer.close) {
            socket->disconnectFromHost();
            return;
        }
        QByteArray response
            = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
        if (answer.chunked)
            response += "Transfer-Encoding: chunked\r\n";
        else if (answer.endless)
            response += "Connection: close\r\n";
        else
            response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        for (const auto& header : answer.headers)
            response += header.first + ": " + header.second + "\r\n";
        response += "\r\n";
        if (answer.endless || answer.drip > 0) {
            socket->write(response);
            socket->setProperty("busy", true); // this answer keeps the connection
            if (answer.endless)
                sendEndlessly(socket);
            else
                drip(socket, answer.body, answer.drip);
            return;
        }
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

    // Runs "git http-backend" for the request and then gives `answer` with
    // git's status, headers and body. A client that goes ends the run; a run
    // that takes too long or writes too much ends in 504 or 502.
    void runGit(QTcpSocket* socket, const Request& request, const Answer& answer)
    {
        if (request.path.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
            Answer refusal = answer;
            refusal.fromGit = false;
            refusal.status = 403;
            refusal.body = "forbidden\n";
            refusal.hasBody = true;
            this->answer(socket, request, refusal);
            return;
        }
        socket->setProperty("busy", true);
        QPointer<QTcpSocket> guard(socket);
        auto* process = new QProcess(this);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setProcessEnvironment(gitEnvironment(request));
        auto output = std::make_shared<QByteArray>();
        auto failure = std::make_shared<int>(0);
        auto* clock = new QTimer(process);
        clock->setSingleShot(true);
        connect(clock, &QTimer::timeout, process, [process, failure] {
            *failure = 504;
            process->kill();
        });
        connect(process, &QProcess::readyReadStandardOutput, process, [process, output, failure] {
            *output += process->readAllStandardOutput();
            if (output->size() > kMaxBackendOutput && *failure == 0) {
                *failure = 502;
                process->kill();
            }
        });
        connect(socket, &QObject::destroyed, process, [process] { process->kill(); });
        const auto finish = [this, process, guard, request, answer, output, failure] {
            if (process->property("answered").toBool())
                return;
            process->setProperty("answered", true);
            process->deleteLater();
            if (!guard)
                return;
            Answer now = answer;
            now.fromGit = false;
            *output += process->readAllStandardOutput();
            const bool read = *failure == 0 && process->exitStatus() == QProcess::NormalExit
                && process->error() != QProcess::FailedToStart && readCgiOutput(*output, now);
            if (!read) {
                now.status = *failure != 0 ? *failure : 502;
                now.body = "git http-backend failed\n";
                now.hasBody = true;
            }
            guard->setProperty("busy", false);
            this->answer(guard, request, now);
            readRequests(guard);
        };
        connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, finish);
        // A start that fails may report it inside start(): the answer comes from the event loop.
        connect(process, &QProcess::errorOccurred, this, [this, finish](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                QTimer::singleShot(0, this, finish);
        });
        clock->start(kBackendTimeMs);
        process->start(QStringLiteral("git"), {QStringLiteral("http-backend")});
        if (process->state() != QProcess::NotRunning) {
            process->write(request.body);
            process->closeWriteChannel();
        }
    }

    // The CGI variables of `request`; the server's own git variables stay out.
    QProcessEnvironment gitEnvironment(const Request& request) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : environment.keys()) {
            if (name.startsWith(QLatin1String("GIT_")))
                environment.remove(name);
        }
        environment.insert(QStringLiteral("GIT_PROJECT_ROOT"), m_gitRoot);
        environment.insert(QStringLiteral("GIT_HTTP_EXPORT_ALL"), QStringLiteral("1"));
        environment.insert(QStringLiteral("GATEWAY_INTERFACE"), QStringLiteral("CGI/1.1"));
        environment.insert(QStringLiteral("SERVER_PROTOCOL"), QStringLiteral("HTTP/1.1"));
        environment.insert(QStringLiteral("REMOTE_ADDR"), QStringLiteral("127.0.0.1"));
        environment.insert(QStringLiteral("REQUEST_METHOD"), QString::fromLatin1(request.method));
        environment.insert(QStringLiteral("PATH_INFO"), request.path.mid(4)); // below "/git"
        environment.insert(QStringLiteral("QUERY_STRING"), QString::fromLatin1(request.query));
        environment.insert(QStringLiteral("CONTENT_TYPE"), QString::fromLatin1(request.header("content-type")));
        environment.insert(QStringLiteral("CONTENT_LENGTH"), QString::number(request.body.size()));
        const QByteArray encoding = request.header("content-encoding");
        if (!encoding.isEmpty())
            environment.insert(QStringLiteral("HTTP_CONTENT_ENCODING"), QString::fromLatin1(encoding));
        const QByteArray protocol = request.header("git-protocol");
        if (!protocol.isEmpty())
            environment.insert(QStringLiteral("GIT_PROTOCOL"), QString::fromLatin1(protocol));
        return environment;
    }

    // Refills the socket's buffer whenever it runs low, until the client goes.
    void sendEndlessly(QTcpSocket* socket)
    {
        const auto refill = [socket] {
            static const QByteArray slice(1 << 16, 'x');
            while (isOpen(socket) && socket->bytesToWrite() < 4 * slice.size())
                socket->write(slice);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, refill);
        refill();
    }

    // One byte of `body` every `intervalMs`, until it is all out or the client goes.
    void drip(QTcpSocket* socket, const QByteArray& body, int intervalMs)
    {
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
            if (!isOpen(socket) || *sent >= body.size()) {
                timer->stop();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(intervalMs);
    }

    QString m_root;
    QString m_gitRoot;
    QJsonObject m_scenario;
    QFile m_log;
    QHash<QString, int> m_hits;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    bool m_tls = false;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

volatile std::sig_atomic_t g_terminated = 0;

extern "C" void onTerminate(int)
{
    g_terminated = 1;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: httpfake --root DIR [--scenario FILE] [--log FILE] [--tls CERT KEY] [--port N]"
                 " [--git-http-backend GITROOT] [--until-stdin-closes]\n");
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
    QString gitRoot;
    quint16 port = 0;
    bool untilStdinCloses = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--root") && i + 1 < args.size())
            root = args.at(++i);
        else if (arg == QLatin1String("--scenario") && i + 1 < args.size())
            scenarioPath = args.at(++i);
        else if (arg == QLatin1String("--log") && i + 1 < args.size())
            logPath = args.at(++i);
        else if (arg == QLatin1String("--git-http-backend") && i + 1 < args.size())
            gitRoot = QFileInfo(args.at(++i)).absoluteFilePath();
        else if (arg == QLatin1String("--until-stdin-closes"))
            untilStdinCloses = true;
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
    server.serveGit(gitRoot);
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
    std::signal(SIGTERM, onTerminate);
    QTimer terminated;
    QObject::connect(&terminated, &QTimer::timeout, &app, [&app] {
        if (g_terminated)
            app.quit();
    });
    terminated.start(20);
    // What comes on standard input is read and dropped; its end (a parent
    // that is gone already at start included) ends the server.
    std::unique_ptr<QSocketNotifier> input;
    if (untilStdinCloses) {
        input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, &app, [&app, &input] {
            char buffer[4096];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                input->setEnabled(false);
                app.quit();
            }
        });
    }
    std::printf("port %d\n", server.serverPort());
    std::fflush(stdout);
    return app.exec();
}
