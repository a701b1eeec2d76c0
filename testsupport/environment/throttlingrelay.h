#pragma once

#include <QObject>

#include <atomic>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class ListeningThread;

// A TCP relay on 127.0.0.1 in front of a server on the loopback interface
// (a GitDaemon, an HttpFakeServer) that passes the server's answers on
// slowly: `chunkBytes` every `intervalMs` on each connection, so that a
// transfer of a few hundred KB lasts seconds while bytes keep arriving.
// What the client sends goes on at once. The bytes are moved in a thread
// of the relay's own, so that whatever the caller's thread does or waits
// for, the client sees the relay's pace and no longer gaps.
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

    // Listens at a port the system picks (once).
    bool start();
    int port() const { return m_port; }
    // Bytes of the server's answers passed on to clients so far.
    qint64 relayedBytes() const { return m_relayed; }
    int connections() const { return m_connections; }

private:
    class Links;

    std::atomic<qint64> m_relayed {0};
    std::atomic<int> m_connections {0};
    std::unique_ptr<ListeningThread> m_thread;
    int m_port = 0;
};

// The pace of the rows that show that the no-progress limit cuts no slow
// transfer that keeps moving. Bytes reach git every tenth of a second; a
// busy machine adds silences of its own, the longest while a server
// prepares its answer (seconds for the sanitizer build's HTTP server), and
// the limit of 10 s lies far above them. The transfer of kBytes takes more
// than three times the limit.
struct SlowTransfer
{
    static constexpr int kChunkBytes = 2 * 1024;
    static constexpr int kIntervalMs = 100;
    static constexpr int kStallLimitMs = 10000;
    static constexpr int kBytes = 640 * 1024;
    // The least time the transfer of kBytes takes through the relay.
    static constexpr int kLeastMs = (kBytes / kChunkBytes - 1) * kIntervalMs;
};
static_assert(SlowTransfer::kLeastMs > 3 * SlowTransfer::kStallLimitMs, "the transfer outlasts the limit thrice");

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
