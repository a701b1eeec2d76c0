#include "testsupport/environment/gitdaemon.h"

#include "testsupport/environment/listeningthread.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The listening socket and the daemons of the connections, made, run and
// destroyed in the server's thread.
class GitDaemon::Connections : public QObject
{
public:
    Connections(const QString& root, std::atomic<int>& connections)
        : m_root(root)
        , m_connections(connections)
    { }
    ~Connections() override;

    // The port listened at, 0 when listening failed.
    int listen();

private:
    void accept();

    QString m_root;
    std::atomic<int>& m_connections;
    QTcpServer* m_server = nullptr;
};

GitDaemon::Connections::~Connections()
{
    if (m_server)
        m_server->close();
    // Daemons of open connections end with their sockets; a child still
    // running is killed by its QProcess when the children are deleted.
    const auto processes = findChildren<QProcess*>();
    for (QProcess* process : processes) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(3000);
    }
}

int GitDaemon::Connections::listen()
{
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &Connections::accept);
    return m_server->listen(QHostAddress::LocalHost, 0) ? m_server->serverPort() : 0;
}

void GitDaemon::Connections::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        auto* process = new QProcess(this);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->setStandardErrorFile(QProcess::nullDevice());
        const QPointer<QTcpSocket> client(socket);
        const QPointer<QProcess> daemon(process);
        connect(socket, &QTcpSocket::readyRead, process, [client, daemon] {
            if (client && daemon)
                daemon->write(client->readAll());
        });
        connect(socket, &QTcpSocket::disconnected, process, [daemon] {
            if (daemon)
                daemon->closeWriteChannel();
        });
        connect(process, &QProcess::readyReadStandardOutput, socket, [client, daemon] {
            if (client && daemon)
                client->write(daemon->readAllStandardOutput());
        });
        connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, [client, daemon] {
            if (client) {
                if (daemon)
                    client->write(daemon->readAllStandardOutput());
                client->disconnectFromHost();
                client->deleteLater();
            }
            if (daemon)
                daemon->deleteLater();
        });
        // A daemon that never starts (a fork refused on a loaded machine)
        // sends no "finished": the client would wait on a silent connection
        // until its no-progress limit. It is told at once instead.
        connect(process, &QProcess::errorOccurred, this, [client, daemon](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            qWarning("git daemon did not start: %s", daemon ? qPrintable(daemon->errorString()) : "");
            if (client) {
                client->disconnectFromHost();
                client->deleteLater();
            }
            if (daemon)
                daemon->deleteLater();
        });
        process->start(QStringLiteral("/usr/bin/git"),
                       {QStringLiteral("daemon"), QStringLiteral("--inetd"), QStringLiteral("--export-all"),
                        QStringLiteral("--base-path=") + m_root, m_root});
    }
}

GitDaemon::GitDaemon(const QString& root, QObject* parent)
    : QObject(parent)
    , m_thread(std::make_unique<ListeningThread>(
          [root, this](int& port) {
              auto connections = std::make_unique<Connections>(root, m_connections);
              port = connections->listen();
              return connections;
          },
          QStringLiteral("GitDaemon")))
{ }

GitDaemon::~GitDaemon() = default;

bool GitDaemon::start()
{
    if (!QFileInfo(QStringLiteral("/usr/lib/git-core/git-daemon")).isExecutable())
        return false;
    m_port = m_thread->listen();
    return m_port != 0;
}

int GitDaemon::port() const
{
    return m_port;
}

QString GitDaemon::baseUrl() const
{
    return QStringLiteral("git://127.0.0.1:%1").arg(port());
}

QString GitDaemon::url(const QString& path) const
{
    return baseUrl() + QLatin1Char('/') + path;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
