#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class ListeningThread;

// A git:// server on 127.0.0.1 for one test or bench run: every connection
// is handed to its own "git daemon --inetd --export-all --base-path=<root>",
// the bytes relayed in a thread of the server's own, so that whatever the
// caller's thread does or waits for, no client waits for it.
//
//     GitDaemon daemon(fixture.root());
//     QVERIFY(daemon.start());
//     const QString url = daemon.url("lib.git"); // git://127.0.0.1:<port>/lib.git
class GitDaemon : public QObject
{
    Q_OBJECT

public:
    explicit GitDaemon(const QString& root, QObject* parent = nullptr);
    ~GitDaemon() override;

    // Listens at a port the system picks (once); false when git has no daemon.
    bool start();
    int port() const;
    // "git://127.0.0.1:<port>"
    QString baseUrl() const;
    QString url(const QString& path) const;
    int connections() const { return m_connections; }

private:
    class Connections;

    std::atomic<int> m_connections {0};
    std::unique_ptr<ListeningThread> m_thread;
    int m_port = 0;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
