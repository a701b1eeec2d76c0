#include "policy_app/window/vxkeycreatestate.h"

#include "policy_app/keltrove/ikeltrovecontroller.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace nimbar {
namespace security {

VxKeyCreateState::VxKeyCreateState(IKeltroveController* controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
{ }

void VxKeyCreateState::add(const QString& target, const QString& policyFile, const QVector<VxKeyRequest>& keys)
{
    for (const VxKeyRequest& key : keys) {
        if (isQueuedOrRunning(policyFile, key.keyId))
            continue;
        const auto position = std::upper_bound(m_queue.begin(), m_queue.end(), key.keyId,
                                               [](int keyId, const Entry& entry) { return keyId < entry.keyId; });
        m_queue.insert(position, Entry {target, policyFile, key.keyId, key.keyFile});
    }
    if (m_queue.isEmpty())
        return;
    connectController();
    if (!m_controller->isRunning())
        createNextKey();
}

bool VxKeyCreateState::isIdle() const
{
    return m_queue.isEmpty() && !m_running;
}

QVector<int> VxKeyCreateState::pendingKeyIds() const
{
    QVector<int> ids;
    ids.reserve(m_queue.size());
    for (const Entry& entry : m_queue)
        ids.append(entry.keyId);
    return ids;
}

void VxKeyCreateState::createNextKey()
{
    if (m_running)
        return;
    while (!m_queue.isEmpty()) {
        // A key made meanwhile (by hand, or by an earlier run) is not replaced:
        // the command overwrites without asking.
        if (QFileInfo::exists(m_queue.first().keyFile)) {
            m_queue.removeFirst();
            continue;
        }
        // The request may end the command before it returns (a refused
        // target ends in finished(false)), so the entry counts as running first.
        m_runningEntry = m_queue.takeFirst();
        m_running = true;
        const Entry entry = m_runningEntry;
        if (!m_controller->createKeys(entry.target, entry.policyFile, entry.keyId)) {
            // Another command runs: the key stays first and is tried again
            // when that command's finished() arrives.
            m_running = false;
            m_queue.prepend(entry);
        }
        return;
    }
    disconnectIfIdle();
}

void VxKeyCreateState::finished(bool successful)
{
    // A failed key does not stop the chain; the tool has logged why.
    Q_UNUSED(successful)
    m_running = false;
    m_runningEntry = Entry {};
    if (isIdle()) {
        disconnectIfIdle();
        return;
    }
    // The next command starts after this finished() has reached every receiver.
    QTimer::singleShot(0, this, &VxKeyCreateState::createNextKey);
}

bool VxKeyCreateState::isQueuedOrRunning(const QString& policyFile, int keyId) const
{
    if (m_running && m_runningEntry.keyId == keyId && m_runningEntry.policyFile == policyFile)
        return true;
    return std::any_of(m_queue.cbegin(), m_queue.cend(),
                       [&](const Entry& entry) { return entry.keyId == keyId && entry.policyFile == policyFile; });
}

void VxKeyCreateState::connectController()
{
    if (m_connected)
        return;
    connect(m_controller, &IKeltroveController::finished, this, &VxKeyCreateState::finished);
    m_connected = true;
}

void VxKeyCreateState::disconnectIfIdle()
{
    if (!m_connected || !isIdle())
        return;
    disconnect(m_controller, &IKeltroveController::finished, this, &VxKeyCreateState::finished);
    m_connected = false;
}

} // namespace security
} // namespace nimbar
