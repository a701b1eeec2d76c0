#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QVector>

class QTcpSocket;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// A TCP relay on 127.0.0.1 in front of a server on the loopback interface
// (a GitDaemon, an HttpFakeServer) that passes the server's answers on
// slowly: `chunkBytes` every `intervalMs` on each connection, so that a
// transfer of a few hundred KB lasts seconds while bytes keep arriving.
// What the client sends goes on at once. The bytes are moved on the
// caller's event loop, so the caller waits in one.
//
//     ThrottlingRelay relay(daemon.port(), 8 * 1024, 150);
//     QVERIFY(relay.start());
//     const QString url = QStringLiteral("git://127.0.0.1:%1/lib.git").arg(relay.port());
class ThrottlingRelay : public QObject
{
    Q_OBJECT

public:
    ThrottlingRelay(int serverPort, int chunkBytes, int intervalMs, QObject* parent = nullptr);
    ~ThrottlingRelay() override;

    // Listens at a port the system picks.
    bool start();
    int port() const { return m_listener.serverPort(); }
    // Bytes of the server's answers passed on to clients so far.
    qint64 relayedBytes() const { return m_relayed; }
    int connections() const { return m_connections; }

private:
    struct Link
    {
        QTcpSocket* client;
        QTcpSocket* server;
        QByteArray pending; // answered by the server, not yet passed on
        bool serverDone;
    };

    void accept();
    void tick();
    void close(QTcpSocket* client);

    int m_serverPort;
    int m_chunkBytes;
    QTcpServer m_listener;
    QTimer m_timer;
    QVector<Link> m_links;
    qint64 m_relayed = 0;
    int m_connections = 0;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
