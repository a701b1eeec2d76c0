#pragma once

#include <QObject>
#include <QString>
#include <QVector>

namespace nimbar {
namespace security {

class IKeltroveController;

struct VxKeyRequest
{
    int keyId;
    QString keyFile; // absolute path of the key's file
};

// The window's one queue of keys to create with Keltrove, one "create-keys"
// command at a time. Keys of several saves merge into it, so no key is
// requested twice, and a key stays queued until the tool accepts its command.
class VxKeyCreateState : public QObject
{
    Q_OBJECT

public:
    VxKeyCreateState(IKeltroveController* controller, QObject* parent);

    // Queues the keys of one save (any order given; created lowest id first)
    // for the policy file and target given. Skips an id already queued or
    // running for the same policy file. Starts at once when the controller is
    // idle; otherwise the first key waits for the running command's finished().
    void add(const QString& target, const QString& policyFile, const QVector<VxKeyRequest>& keys);
    // Nothing queued, nothing running.
    bool isIdle() const;
    // Queued ids in the order they will run.
    QVector<int> pendingKeyIds() const;

public slots:
    void createNextKey();
    void finished(bool successful);

private:
    struct Entry
    {
        QString target;
        QString policyFile;
        int keyId = 0;
        QString keyFile;
    };

    bool isQueuedOrRunning(const QString& policyFile, int keyId) const;
    void connectController();
    void disconnectIfIdle();

    IKeltroveController* m_controller;
    // Sorted by key id; equal ids keep the order they came in.
    QVector<Entry> m_queue;
    bool m_running = false;
    Entry m_runningEntry;
    bool m_connected = false;
};

} // namespace security
} // namespace nimbar
