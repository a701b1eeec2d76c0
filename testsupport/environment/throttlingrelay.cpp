#include "testsupport/environment/throttlingrelay.h"

#include <QTcpSocket>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

ThrottlingRelay::ThrottlingRelay(int serverPort, int chunkBytes, int intervalMs, QObject* parent)
    : QObject(parent)
    , m_serverPort(serverPort)
    , m_chunkBytes(chunkBytes)
{
    m_timer.setInterval(intervalMs);
    connect(&m_listener, &QTcpServer::newConnection, this, &ThrottlingRelay::accept);
    connect(&m_timer, &QTimer::timeout, this, &ThrottlingRelay::tick);
}

ThrottlingRelay::~ThrottlingRelay()
{
    m_timer.stop();
    m_listener.close();
    for (const Link& link : qAsConst(m_links)) {
        link.client->disconnect(this);
        link.server->disconnect(this);
        link.client->abort();
        link.server->abort();
    }
}

bool ThrottlingRelay::start()
{
    if (!m_listener.listen(QHostAddress::LocalHost, 0))
        return false;
    m_timer.start();
    return true;
}

void ThrottlingRelay::accept()
{
    while (QTcpSocket* client = m_listener.nextPendingConnection()) {
        ++m_connections;
        client->setParent(this);
        auto* server = new QTcpSocket(this);
        m_links.append(Link {client, server, QByteArray(), false});
        // What the client sends before the server has answered the
        // connection is kept by the socket until it has.
        connect(client, &QTcpSocket::readyRead, this, [client, server] { server->write(client->readAll()); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] { close(client); });
        connect(server, &QTcpSocket::readyRead, this, [this, client, server] {
            for (Link& link : m_links) {
                if (link.client == client)
                    link.pending += server->readAll();
            }
        });
        const auto done = [this, client] {
            for (Link& link : m_links) {
                if (link.client == client)
                    link.serverDone = true;
            }
        };
        connect(server, &QTcpSocket::disconnected, this, done);
        connect(server, &QTcpSocket::errorOccurred, this, done);
        server->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_serverPort));
    }
}

void ThrottlingRelay::tick()
{
    QVector<QTcpSocket*> finished;
    for (Link& link : m_links) {
        link.pending += link.server->readAll();
        if (!link.pending.isEmpty()) {
            const QByteArray chunk = link.pending.left(m_chunkBytes);
            link.pending.remove(0, chunk.size());
            link.client->write(chunk);
            m_relayed += chunk.size();
        }
        if (link.serverDone && link.pending.isEmpty())
            finished.append(link.client);
    }
    for (QTcpSocket* client : finished) {
        // Written bytes still go out before the connection closes.
        client->disconnectFromHost();
    }
}

void ThrottlingRelay::close(QTcpSocket* client)
{
    for (int i = 0; i < m_links.size(); ++i) {
        if (m_links.at(i).client != client)
            continue;
        const Link link = m_links.takeAt(i);
        link.client->disconnect(this);
        link.server->disconnect(this);
        link.server->disconnectFromHost();
        link.client->deleteLater();
        link.server->deleteLater();
        return;
    }
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
