#pragma once

#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <functional>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Runs a test server's sockets in an event loop of their own, so that
// whatever the test's thread does or waits for, no client waits for it. The
// sockets are made and destroyed in run(): they end in their own thread,
// even when the application object is gone by then.
class ListeningThread : public QThread
{
public:
    // Called in the thread: makes the object that owns the sockets and sets
    // `port` to the port it listens at, 0 when listening failed.
    using Listener = std::function<std::unique_ptr<QObject>(int& port)>;

    ListeningThread(Listener make, const QString& name);
    // Ends the event loop and waits for the sockets to go.
    ~ListeningThread() override;

    // Starts the thread (once); the port listened at, 0 when listening failed.
    int listen();

protected:
    void run() override;

private:
    Listener m_make;
    QSemaphore m_listening;
    int m_port = 0;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
