// The window's key-creation queue: order, merging of overlapping saves,
// refused requests, keys that appear meanwhile, and its connection to the
// driver's finished().

#include "policy_app/tests/fakekeltrovecontroller.h"
#include "policy_app/window/vxkeycreatestate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <initializer_list>

using namespace nimbar::security;

namespace {

class Controller : public vxtest::FakeKeltroveController
{
public:
    // An accepted create-keys ends before the request returns, as the driver
    // does for a target it refuses to pass on.
    bool endsAtOnce = false;

    bool createKeys(QString device, QString policyFile, int keyId) override
    {
        const bool accepted = FakeKeltroveController::createKeys(device, policyFile, keyId);
        if (accepted && endsAtOnce)
            finish(false);
        return accepted;
    }

    int finishedReceivers() const { return receivers(SIGNAL(finished(bool))); }
};

// A queue on a policy in a temporary project, with no key files yet.
struct Chain
{
    Chain()
    {
        QDir(dir.path()).mkpath(QStringLiteral("keys"));
        QDir(dir.path()).mkpath(QStringLiteral("policy"));
    }

    QString policy() const { return dir.filePath(QStringLiteral("policy/policy.json")); }
    VxKeyRequest key(int id) const { return {id, dir.filePath(QStringLiteral("keys/key_%1.pem").arg(id))}; }
    QVector<VxKeyRequest> keys(const QList<int>& ids) const
    {
        QVector<VxKeyRequest> requests;
        for (int id : ids)
            requests << key(id);
        return requests;
    }
    void add(const QList<int>& ids) { state.add(QStringLiteral("T"), policy(), keys(ids)); }
    void makeKeyFile(int id) const
    {
        QFile file(key(id).keyFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The key ids of every create-keys request so far, refused ones included.
    QStringList requestedIds() const
    {
        QStringList ids;
        for (const QStringList& request : controller.requestsOf(QStringLiteral("createKeys")))
            ids << request.value(3);
        return ids;
    }
    // Lets the zero-delay timer start the next key, or the queue fall idle.
    bool settle() const
    {
        return QTest::qWaitFor([this] { return controller.busy || state.isIdle(); }, 2000);
    }
    // Ends every key in turn with the outcome given.
    bool runToEnd(bool ok)
    {
        for (int guard = 0; controller.busy && guard < 20; ++guard) {
            controller.finish(ok);
            if (!settle())
                return false;
        }
        return state.isIdle();
    }

    QTemporaryDir dir;
    Controller controller;
    VxKeyCreateState state {&controller, nullptr};
};

} // namespace

class TstVxKeyCreateState : public QObject
{
    Q_OBJECT

private slots:
    void chain_data();
    void chain();
    void overlappingSavesGiveEachKeyOnce();
    void refusedRequestStaysFirst();
    void keyFileMadeMeanwhileIsSkipped();
    void connectedOnlyWhileThereIsWork();
};

void TstVxKeyCreateState::chain_data()
{
    QTest::addColumn<QList<int>>("given");
    QTest::addColumn<bool>("busyAtAdd");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("endsAtOnce");
    QTest::addColumn<QStringList>("requested");

    QTest::newRow("given out of order") << QList<int> {9, 6, 8} << false << true << false
                                        << QStringList {"6", "8", "9"};
    QTest::newRow("every key fails") << QList<int> {7, 6} << false << false << false << QStringList {"6", "7"};
    QTest::newRow("tool busy at the save") << QList<int> {10, 6} << true << true << false << QStringList {"6", "10"};
    QTest::newRow("one id given twice") << QList<int> {7, 7, 6} << false << true << false << QStringList {"6", "7"};
    QTest::newRow("command ends before its request returns")
        << QList<int> {8, 6, 7} << false << false << true << QStringList {"6", "7", "8"};
}

void TstVxKeyCreateState::chain()
{
    QFETCH(QList<int>, given);
    QFETCH(bool, busyAtAdd);
    QFETCH(bool, ok);
    QFETCH(bool, endsAtOnce);
    QFETCH(QStringList, requested);

    Chain chain;
    chain.controller.endsAtOnce = endsAtOnce;
    if (busyAtAdd) {
        QVERIFY(chain.controller.provisionDevice("T", "probe", chain.policy()));
        chain.add(given);
        // The first key waits for the running command.
        QCOMPARE(chain.requestedIds(), QStringList());
        QVERIFY(!chain.state.isIdle());
        chain.controller.finish(true);
    } else {
        chain.add(given);
    }
    QVERIFY(chain.settle());
    QVERIFY(chain.runToEnd(ok));
    QCOMPARE(chain.requestedIds(), requested);
    QCOMPARE(chain.controller.requestsOf("createKeys").first(),
             (QStringList {"createKeys", "T", chain.policy(), requested.first()}));
}

void TstVxKeyCreateState::overlappingSavesGiveEachKeyOnce()
{
    Chain chain;
    chain.add({7, 9});
    QCOMPARE(chain.requestedIds(), QStringList {"7"});
    QCOMPARE(chain.state.pendingKeyIds(), QVector<int> {9});

    // Two more saves while the slow first key runs.
    chain.add({9, 7, 6});
    chain.add({8, 6});
    QCOMPARE(chain.state.pendingKeyIds(), (QVector<int> {6, 8, 9}));
    // The same id of another policy is a key of its own.
    const QString otherPolicy = chain.dir.filePath(QStringLiteral("other/policy.json"));
    chain.state.add("T", otherPolicy, {{9, chain.dir.filePath(QStringLiteral("other/key_9.pem"))}});
    QCOMPARE(chain.state.pendingKeyIds(), (QVector<int> {6, 8, 9, 9}));

    QVERIFY(chain.runToEnd(true));
    QCOMPARE(chain.requestedIds(), (QStringList {"7", "6", "8", "9", "9"}));
    QCOMPARE(chain.controller.requestsOf("createKeys").last(), (QStringList {"createKeys", "T", otherPolicy, "9"}));
}

void TstVxKeyCreateState::refusedRequestStaysFirst()
{
    Chain chain;
    chain.add({6, 7, 8});
    chain.controller.finish(true);
    // Another command starts before the queue's timer fires.
    QVERIFY(chain.controller.deviceInfo("T", "probe"));
    QVERIFY(QTest::qWaitFor([&] { return chain.requestedIds().size() == 2; }, 2000));
    QCOMPARE(chain.requestedIds(), (QStringList {"6", "7"}));
    QCOMPARE(chain.state.pendingKeyIds(), (QVector<int> {7, 8}));

    // Its end lets the refused key run.
    chain.controller.finish(true);
    QVERIFY(chain.settle());
    QCOMPARE(chain.state.pendingKeyIds(), QVector<int> {8});
    QVERIFY(chain.runToEnd(true));
    QCOMPARE(chain.requestedIds(), (QStringList {"6", "7", "7", "8"}));
}

void TstVxKeyCreateState::keyFileMadeMeanwhileIsSkipped()
{
    Chain chain;
    chain.makeKeyFile(6); // present before the save's check reached the queue
    chain.add({6, 7, 8, 9});
    QCOMPARE(chain.requestedIds(), QStringList {"7"});

    chain.makeKeyFile(8);
    QVERIFY(chain.runToEnd(true));
    QCOMPARE(chain.requestedIds(), (QStringList {"7", "9"}));

    // Only keys already made remain: the queue falls idle and lets go.
    chain.add({10, 11});
    chain.makeKeyFile(11);
    QVERIFY(chain.runToEnd(true));
    QCOMPARE(chain.requestedIds(), (QStringList {"7", "9", "10"}));
    QCOMPARE(chain.controller.finishedReceivers(), 0);
}

void TstVxKeyCreateState::connectedOnlyWhileThereIsWork()
{
    Chain chain;
    chain.add({});
    QVERIFY(chain.state.isIdle());
    QCOMPARE(chain.controller.finishedReceivers(), 0);

    chain.add({6});
    chain.add({6, 7});
    QCOMPARE(chain.controller.finishedReceivers(), 1);
    QVERIFY(chain.runToEnd(true));
    QCOMPARE(chain.controller.finishedReceivers(), 0);

    // A later command's end requests nothing.
    QVERIFY(chain.controller.entranceExam("T", "probe"));
    chain.controller.finish(true);
    QTest::qWait(20);
    QCOMPARE(chain.requestedIds(), (QStringList {"6", "7"}));

    // A later save starts the queue again.
    chain.add({10});
    QCOMPARE(chain.requestedIds(), (QStringList {"6", "7", "10"}));
    QCOMPARE(chain.controller.finishedReceivers(), 1);
}

QTEST_GUILESS_MAIN(TstVxKeyCreateState)
#include "tst_vxkeycreatestate.moc"
