#include "testsupport/environment/gitdaemon.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTcpSocket>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

GitDaemon::GitDaemon(const QString& root, QObject* parent)
    : QObject(parent)
    , m_root(root)
{
    connect(&m_server, &QTcpServer::newConnection, this, &GitDaemon::accept);
}

GitDaemon::~GitDaemon()
{
    m_server.close();
    // Daemons of open connections end with their sockets; a child still
    // running is killed by its QProcess when the children are deleted.
    const auto processes = findChildren<QProcess*>();
    for (QProcess* process : processes) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(3000);
    }
}

bool GitDaemon::start()
{
    if (!QFileInfo(QStringLiteral("/usr/lib/git-core/git-daemon")).isExecutable())
        return false;
    return m_server.listen(QHostAddress::LocalHost, 0);
}

int GitDaemon::port() const
{
    return m_server.serverPort();
}

QString GitDaemon::baseUrl() const
{
    return QStringLiteral("git://127.0.0.1:%1").arg(port());
}

QString GitDaemon::url(const QString& path) const
{
    return baseUrl() + QLatin1Char('/') + path;
}

void GitDaemon::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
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
        process->start(QStringLiteral("/usr/bin/git"),
                       {QStringLiteral("daemon"), QStringLiteral("--inetd"), QStringLiteral("--export-all"),
                        QStringLiteral("--base-path=") + m_root, m_root});
    }
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
