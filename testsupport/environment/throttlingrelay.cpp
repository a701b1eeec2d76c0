/*
 * Relays localhost TCP connections to a server on `serverPort`, passing the client's bytes
 * straight through but pacing the server's answer. Each timer tick sends at most chunkBytes per
 * connection: 1024 bytes every 100 ms, for example, is about 10 KiB/s. ListeningThread runs the
 * factory lambda that makes Links and calls listen(). start() only returns the port it got. The
 * relay owns the counters of relayed bytes and accepted connections, and Links updates them
 * through references.
 */
#include "testsupport/environment/throttlingrelay.h"

#include "testsupport/environment/listeningthread.h"

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The connections and the pace, made, run and destroyed in the relay's thread.
class ThrottlingRelay::Links : public QObject
{
public:
    // The counters are references into the ThrottlingRelay, so they must outlive this object.
    Links(int serverPort, int chunkBytes, int intervalMs, std::atomic<qint64>& relayed, std::atomic<int>& connections)
        : m_serverPort(serverPort)
        , m_chunkBytes(chunkBytes)
        , m_intervalMs(intervalMs)
        , m_relayed(relayed)
        , m_connections(connections)
    { }
    ~Links() override;

    // The port listened at, 0 when listening failed.
    int listen();

private:
    // Both sockets are children of Links. A Link is copied out of m_links on close, so sockets are
    // matched by pointer, never by index.
    struct Link
    {
        QTcpSocket* client;
        QTcpSocket* server;
        QByteArray pending; // answered by the server, not yet passed on
        // Set on the server's disconnect or error. From then on, the client is closed once
        // `pending` is drained.
        bool serverDone;
    };

    void accept();
    void tick();
    void close(QTcpSocket* client);

    int m_serverPort;
    int m_chunkBytes;
    int m_intervalMs;
    std::atomic<qint64>& m_relayed;
    std::atomic<int>& m_connections;
    QTcpServer* m_listener = nullptr;
    QTimer* m_timer = nullptr;
    QVector<Link> m_links;
};

// Signals are disconnected before the aborts. Otherwise, a client's disconnected signal would call
// close() and remove entries from m_links during this loop.
ThrottlingRelay::Links::~Links()
{
    if (m_timer)
        m_timer->stop();
    if (m_listener)
        m_listener->close();
    for (const Link& link : qAsConst(m_links)) {
        link.client->disconnect(this);
        link.server->disconnect(this);
        link.client->abort();
        link.server->abort();
    }
}

int ThrottlingRelay::Links::listen()
{
    m_listener = new QTcpServer(this);
    m_timer = new QTimer(this);
    m_timer->setInterval(m_intervalMs);
    connect(m_listener, &QTcpServer::newConnection, this, &Links::accept);
    connect(m_timer, &QTimer::timeout, this, &Links::tick);
    // Port 0 lets the system choose. On failure, the timer is never started.
    if (!m_listener->listen(QHostAddress::LocalHost, 0))
        return 0;
    m_timer->start();
    return m_listener->serverPort();
}

void ThrottlingRelay::Links::accept()
{
    // Drains every waiting connection, since one newConnection signal can stand for several.
    while (QTcpSocket* client = m_listener->nextPendingConnection()) {
        ++m_connections;
        client->setParent(this);
        auto* server = new QTcpSocket(this);
        m_links.append(Link {client, server, QByteArray(), false});
        // What the client sends before the server has answered the
        // connection is kept by the socket until it has.
        connect(client, &QTcpSocket::readyRead, this, [client, server] { server->write(client->readAll()); });
        // A client leaving ends its link at once, even if server data is still pending.
        connect(client, &QTcpSocket::disconnected, this, [this, client] { close(client); });
        // Data read here is only queued. tick() is what passes it on at the set pace.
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
        // Connecting is asynchronous. A refused connection emits errorOccurred, which marks the
        // link done.
        server->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_serverPort));
    }
}

void ThrottlingRelay::Links::tick()
{
    QVector<QTcpSocket*> finished;
    for (Link& link : m_links) {
        // Also picks up bytes that arrived without a readyRead having been handled yet.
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
    // Clients are collected first, because disconnectFromHost() can emit disconnected at once, and
    // close() would then change m_links while it is being iterated.
    for (QTcpSocket* client : finished) {
        // Written bytes still go out before the connection closes.
        client->disconnectFromHost();
    }
}

// Called from the client's own signal, so the sockets are freed with deleteLater() and not deleted
// inside their signal.
void ThrottlingRelay::Links::close(QTcpSocket* client)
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

// The lambda is the factory ListeningThread runs. It captures `this` only to hand Links the
// counters.
ThrottlingRelay::ThrottlingRelay(int serverPort, int chunkBytes, int intervalMs, QObject* parent)
    : QObject(parent)
    , m_thread(std::make_unique<ListeningThread>(
          [serverPort, chunkBytes, intervalMs, this](int& port) {
              auto links = std::make_unique<Links>(serverPort, chunkBytes, intervalMs, m_relayed, m_connections);
              port = links->listen();
              return links;
          },
          QStringLiteral("ThrottlingRelay")))
{ }

ThrottlingRelay::~ThrottlingRelay() = default;

bool ThrottlingRelay::start()
{
    // A port of 0 means listening failed.
    m_port = m_thread->listen();
    return m_port != 0;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
