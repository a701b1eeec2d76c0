/*
 * listen() blocks on the semaphore until run(), in the new thread, has made the listener and
 * stored its port.
 */
#include "testsupport/environment/listeningthread.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

ListeningThread::ListeningThread(Listener make, const QString& name)
    : m_make(std::move(make))
{
    setObjectName(name);
}

ListeningThread::~ListeningThread()
{
    quit();
    wait();
}

int ListeningThread::listen()
{
    start();
    m_listening.acquire();
    return m_port;
}

void ListeningThread::run()
{
    int port = 0;
    const std::unique_ptr<QObject> listener = m_make(port);
    m_port = port;
    m_listening.release();
    // With no port there is no event loop, so the thread ends and its listener is destroyed at
    // once.
    if (port != 0)
        exec();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
