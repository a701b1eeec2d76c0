/*
 * Unit tests for small value types of the installation code: a cancel token's once-only signal and
 * its passage through a queued connection, the bit layout and helpers of LoadFlags, and the
 * integer values of OperatingMode. Each slot builds its own objects, so the tests share no state.
 */
#include "environment/installation/loadflags.h"
#include "environment/installation/nbkcanceltoken.h"
#include "environment/installation/operatingmode.h"

#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

// Hands a token on through a queued connection, as long operations do.
class TokenEmitter : public QObject
{
    Q_OBJECT
signals:
    void tokenReady(tessaro::nbk::nbkqueryapi::NbkCancelToken::ptr_t token);
};

class TstSmallTypes : public QObject
{
    Q_OBJECT
private slots:
    void cancelSetsFlagThenEmitsOnce();
    void tokenThroughQueuedConnection();
    void loadFlags();
    void operatingMode();
};

void TstSmallTypes::cancelSetsFlagThenEmitsOnce()
{
    const NbkCancelToken::ptr_t token = std::make_shared<NbkCancelToken>();
    QVERIFY(!token->isCanceled());
    QVERIFY(token->parent() == nullptr);

    bool flagSeenBySlot = false;
    // The lambda captures token by reference and reads the flag at the moment the signal arrives,
    // so it records whether cancel() set the flag before emitting.
    connect(token.get(), &NbkCancelToken::canceled, this, [&] { flagSeenBySlot = token->isCanceled(); });
    QSignalSpy spy(token.get(), &NbkCancelToken::canceled);
    token->cancel();
    // A second cancel() must do nothing, which keeps the spy count at 1.
    token->cancel();
    QVERIFY(token->isCanceled());
    QCOMPARE(spy.count(), 1);
    QVERIFY(flagSeenBySlot); // the flag is set before listeners run
}

void TstSmallTypes::tokenThroughQueuedConnection()
{
    const NbkCancelToken::ptr_t token = std::make_shared<NbkCancelToken>(); // registers ptr_t
    // A queued connection copies its arguments into an event, which needs the type registered with
    // the meta-type system.
    QVERIFY(QMetaType::type("NbkCancelToken::ptr_t") != QMetaType::UnknownType);

    TokenEmitter emitter;
    NbkCancelToken::ptr_t received;
    connect(
        &emitter, &TokenEmitter::tokenReady, this, [&received](const NbkCancelToken::ptr_t& t) { received = t; },
        Qt::QueuedConnection);
    emit emitter.tokenReady(token);
    // QTRY_VERIFY spins the event loop until the queued call arrives, since the emit only posts
    // it.
    QTRY_VERIFY(received == token);
}

void TstSmallTypes::loadFlags()
{
    const LoadFlags request = LoadFlags::SYNCHRONOUS | LoadFlags::NBK_PACKS | LoadFlags::TOOLS;
    QVERIFY(toInt(request) < 0); // the sign bit marks a synchronous load
    // Masking off SYNCHRONOUS leaves just NBK_PACKS and TOOLS, whose bits together make 0x18.
    QCOMPARE(toInt(request & ~LoadFlags::SYNCHRONOUS), 0x18);
    QVERIFY(hasAll(request, LoadFlags::NBK_PACKS | LoadFlags::TOOLS));
    QVERIFY(!hasAll(request, LoadFlags::TOOLS | LoadFlags::APP_INFO));
    QCOMPARE(quint32(toInt(LoadFlags::SYNCHRONOUS)), 0x80000000u);

    LoadFlags loaded = LoadFlags::NONE;
    loaded |= LoadFlags::APP_INFO;
    loaded |= LoadFlags::ASSET_REFS;
    QCOMPARE(toInt(loaded), 66);
}

void TstSmallTypes::operatingMode()
{
    const OperatingMode mode = OperatingMode::Local;
    // The implicit conversion here and the unqualified Direct below rely on OperatingMode being an
    // unscoped enum.
    const int32_t asInt = mode;
    QCOMPARE(asInt, 2);
    QCOMPARE(int(OperatingMode::Offline), 0);
    QCOMPARE(int(Direct), 1);
    // The QVariant round trip needs OperatingMode registered as a meta-type.
    QCOMPARE(QVariant::fromValue(mode).value<OperatingMode>(), OperatingMode::Local);
}

QTEST_GUILESS_MAIN(TstSmallTypes)
#include "tst_smalltypes.moc"
