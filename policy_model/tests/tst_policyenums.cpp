/*
 * Checks the text form of the policy enums, the raw meta-enum data behind it, and the exception
 * the conversions throw. checkRoundTrip walks each enum's meta-enum keys through the
 * VxPolicyEnumMap singleton in both directions. The other slots pin the exact
 * VxPolicyFileException messages for text in the wrong case and for unknown values, and a key
 * spelling, scope and key count as Qt's meta-object reports them.
 */
#include "policy_model/vxbtldrenums.h"
#include "policy_model/vxdebugenums.h"
#include "policy_model/vxguipropertiesenums.h"
#include "policy_model/vxpolicyenummap.h"

#include <QtTest>

using namespace nimbar::security;
using namespace nimbar::security::btldr_enums;
using namespace nimbar::security::debug_enums;
using namespace nimbar::security::vxguiproperties_enums;

class TstPolicyEnums : public QObject
{
    Q_OBJECT
private slots:
    void roundTripEveryKey();
    void textsAreCaseSensitive_data();
    void textsAreCaseSensitive();
    void unknownValueThrows();
    void debugEnumKeepsItsKeySpelling();
    void exceptionCopiesMessage();
};

// Pairs the i-th meta-enum key with expected[i], so each list must follow declaration order.
// Comparing the counts first catches a key that was added to the enum but not to its list.
template <typename E> static void checkRoundTrip(const QStringList& expected)
{
    const auto& map = VxPolicyEnumMap<E>::instance();
    const QMetaEnum me = QMetaEnum::fromType<E>();
    QCOMPARE(me.keyCount(), expected.size());
    for (int i = 0; i < me.keyCount(); ++i) {
        QCOMPARE(map.toText(me.value(i)), expected.at(i));
        QCOMPARE(map.fromText(expected.at(i)), me.value(i));
    }
}

void TstPolicyEnums::roundTripEveryKey()
{
    checkRoundTrip<VxUpgradeMode>({"overwrite", "swap"});
    checkRoundTrip<VxDapPermission>({"enabled", "disabled", "allowed"});
    checkRoundTrip<VxDapControl>({"firmware", "certificate", "open"});
    checkRoundTrip<VxBootloaderMode>({"debug", "release", "custom"});
    checkRoundTrip<VxCertificateEncoding>({"pem", "der"});
    // A plain int is accepted in place of an enumerator: 1 gives certificate.
    QCOMPARE(VxPolicyEnumMap<VxDapControl>::instance().toText(1), QStringLiteral("certificate"));
}

void TstPolicyEnums::textsAreCaseSensitive_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("capitalised") << "Overwrite";
    QTest::newRow("upper") << "SWAP";
    QTest::newRow("mixed") << "Swap";
    // Empty text is not a key either, so it gets the same message with empty quotes.
    QTest::newRow("empty") << "";
}

void TstPolicyEnums::textsAreCaseSensitive()
{
    QFETCH(QString, text);
    try {
        VxPolicyEnumMap<VxUpgradeMode>::instance().fromText(text);
        QFAIL("expected VxPolicyFileException");
    } catch (const VxPolicyFileException& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unrecognized enum value: \"%1\"").arg(text));
    }
}

void TstPolicyEnums::unknownValueThrows()
{
    try {
        VxPolicyEnumMap<VxDapControl>::instance().toText(7);
        QFAIL("expected VxPolicyFileException");
    } catch (const VxPolicyFileException& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unrecognized enum value: 7"));
    }
}

void TstPolicyEnums::debugEnumKeepsItsKeySpelling()
{
    const QMetaEnum me = QMetaEnum::fromType<VxDebugEnum>();
    // Pins the key exactly as spelled, with value 3; the other spelling is not a key, so
    // keyToValue gives -1.
    QCOMPARE(me.keyToValue("AllowedByCertificte"), 3);
    QCOMPARE(me.keyToValue("AllowedByCertificate"), -1);
    QCOMPARE(QByteArray(me.scope()), QByteArray("nimbar::security::debug_enums"));
    QCOMPARE(QMetaEnum::fromType<VxClockFreq>().keyCount(), 4);
    QCOMPARE(QMetaEnum::fromType<VxListenWindow>().valueToKey(4), "L_100MS");
}

void TstPolicyEnums::exceptionCopiesMessage()
{
    const QString text = QString::fromUtf8("Grüße");
    // The original is deleted before what() is read, so the copy must hold the message itself. The
    // non-ASCII text checks that the UTF-8 bytes survive the std::string round trip.
    VxPolicyFileException* original = new VxPolicyFileException(text.toStdString());
    const VxPolicyFileException copy(*original);
    delete original;
    QCOMPARE(QString::fromUtf8(copy.what()), text);
}

QTEST_GUILESS_MAIN(TstPolicyEnums)
#include "tst_policyenums.moc"
