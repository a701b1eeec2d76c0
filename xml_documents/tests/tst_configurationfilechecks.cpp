/*
 * Data-driven checks of the static helpers on IVxConfigurationFile that vet a configuration file
 * before use: its suffix, its format number against the current one, the tool version that last
 * saved it, and its application label. Each _data slot adds rows of inputs and expected outcomes,
 * and the matching slot fetches one row and compares the returned VxError code and message, or the
 * Warning flag and text. The expected texts below hold "last" and "now" because the tests pass
 * exactly those strings as the saved and current version labels.
 */
#include "testsupport/toolkit/vxchecks.h"
#include "xml_documents/ivxconfigurationfile.h"

#include <QtTest>

using namespace nimbar::config_toolkit;

namespace {
// Expected whenever checkFormatCompatible refuses; the two labels follow "Last saved with:" and
// "Current:" on lines of their own.
const QString incompatibleText = QStringLiteral(
    "The configuration file cannot be loaded because it was last saved with an incompatible version of the "
    "tools.\n\nLast saved with: last\nCurrent: now");
// Expected from olderFormatWarning when its flag is set; an empty text is expected otherwise.
const QString olderText = QStringLiteral(
    "An older file format was detected. The file can be safely viewed but saving the file in this tool will update "
    "its format making it no longer open in older tools.\n\nLast saved with: last\nCurrent: now");
// Unlike the two texts above, this one keeps both labels on one line and ends each with a period.
const QString codeGenerationText = QStringLiteral(
    "The file was last saved with a different version of the tools than will be used to perform code generation on "
    "save. Last saved with: last. Current: now.");
} // namespace

class TstConfigurationFileChecks : public QObject
{
    Q_OBJECT

private slots:
    void checkFileType_data();
    void checkFileType();
    void formatChecks_data();
    void formatChecks();
    void codeGenerationVersionWarning_data();
    void codeGenerationVersionWarning();
    void checkApplicationLabel();
};

void TstConfigurationFileChecks::checkFileType_data()
{
    QTest::addColumn<bool>("supported");
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("message"); // empty: success

    // With supported true the suffixes are not compared at all, so "xml" against ".json" still
    // succeeds.
    QTest::newRow("supported whatever the suffix") << true << "xml"
                                                   << ".json" << QString();
    // An empty actual suffix still yields the "*." pattern in the message.
    QTest::newRow("empty suffix") << false << ""
                                  << ".json"
                                  << "Unsupported file type '*.'. Expected '*.json'.";
    QTest::newRow("plain") << false << "txt"
                           << ".json"
                           << "Unsupported file type '*.txt'. Expected '*.json'.";
    // Every dot is stripped from both sides, not just a leading one: "tar.gz" becomes "targz" and
    // "..cfg.json" becomes "cfgjson".
    QTest::newRow("every dot removed") << false << "tar.gz"
                                       << "..cfg.json"
                                       << "Unsupported file type '*.targz'. Expected '*.cfgjson'.";
}

void TstConfigurationFileChecks::checkFileType()
{
    QFETCH(bool, supported);
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QFETCH(QString, message);

    const VxError error = IVxConfigurationFile::checkFileType(supported, actual, expected);
    // Success is code 0 with the fixed text "Success!"; a refusal is code -1 with the row's
    // message.
    if (message.isEmpty()) {
        QCOMPARE(error.code(), 0);
        QCOMPARE(error.message(), QStringLiteral("Success!"));
    } else {
        QCOMPARE(error.code(), -1);
        QCOMPARE(error.message(), message);
    }
}

void TstConfigurationFileChecks::formatChecks_data()
{
    QTest::addColumn<int>("fileFormat");
    QTest::addColumn<int>("currentFormat");
    QTest::addColumn<bool>("compatible");
    QTest::addColumn<bool>("older");

    // File format 1 against current 2 loads but warns as older; 3 against 2 is refused and gives
    // no older warning.
    QTest::newRow("same") << 2 << 2 << true << false;
    QTest::newRow("older file") << 1 << 2 << true << true;
    QTest::newRow("newer file") << 3 << 2 << false << false;
    // The absent rows match plain integer comparison with -1 for absent: -1 against 0 is older, -1
    // against -1 is equal, and 0 against -1 is newer and refused.
    QTest::newRow("absent file format") << -1 << 0 << true << true;
    QTest::newRow("absent both") << -1 << -1 << true << false;
    QTest::newRow("absent current format") << 0 << -1 << false << false;
}

void TstConfigurationFileChecks::formatChecks()
{
    QFETCH(int, fileFormat);
    QFETCH(int, currentFormat);
    QFETCH(bool, compatible);
    QFETCH(bool, older);

    const VxError error = IVxConfigurationFile::checkFormatCompatible(fileFormat, currentFormat, "last", "now");
    QCOMPARE(error.isSuccess(), compatible);
    // Both checks run on every row, so an incompatible row also shows that the older warning stays
    // off.
    QCOMPARE(error.message(), compatible ? QStringLiteral("Success!") : incompatibleText);

    const IVxConfigurationFile::Warning warning
        = IVxConfigurationFile::olderFormatWarning(fileFormat, currentFormat, "last", "now");
    QCOMPARE(warning.warn, older);
    QCOMPARE(warning.text, older ? olderText : QString());
}

void TstConfigurationFileChecks::codeGenerationVersionWarning_data()
{
    QTest::addColumn<QString>("lastApplication");
    QTest::addColumn<VxVersion>("lastVersion");
    QTest::addColumn<QString>("currentApplication");
    QTest::addColumn<VxVersion>("currentVersion");
    QTest::addColumn<bool>("warn");

    // The application name is compared with case, so "Tool" against "tool" warns.
    QTest::newRow("identical") << "tool" << VxVersion(1, 2, 0) << "tool" << VxVersion(1, 2, 0) << false;
    QTest::newRow("name differs in case") << "Tool" << VxVersion(1, 2, 0) << "tool" << VxVersion(1, 2, 0) << true;
    // A version with no fourth part differs from one whose fourth part is 5, so this row warns.
    QTest::newRow("absent build against 5") << "tool" << VxVersion(1, 2, 0) << "tool" << VxVersion(1, 2, 0, 5) << true;
    // Empty names and default versions on both sides count as the same.
    QTest::newRow("all absent") << "" << VxVersion() << "" << VxVersion() << false;
}

void TstConfigurationFileChecks::codeGenerationVersionWarning()
{
    QFETCH(QString, lastApplication);
    QFETCH(VxVersion, lastVersion);
    QFETCH(QString, currentApplication);
    QFETCH(VxVersion, currentVersion);
    QFETCH(bool, warn);

    const IVxConfigurationFile::Warning warning = IVxConfigurationFile::codeGenerationVersionWarning(
        lastApplication, lastVersion, "last", currentApplication, currentVersion, "now");
    QCOMPARE(warning.warn, warn);
    QCOMPARE(warning.text, warn ? codeGenerationText : QString());
}

void TstConfigurationFileChecks::checkApplicationLabel()
{
    QCoreApplication::setApplicationName(QStringLiteral("tst app"));
    // The refusal message takes its label from this property, not from the application name; since
    // the label is read once per process, the property must be set before the first
    // checkApplicationLabel call.
    QCoreApplication::instance()->setProperty("unsafeApplicationName", QStringLiteral("Label App"));

    // An empty file label is accepted whatever the expected one.
    QVERIFY_VX(IVxConfigurationFile::checkApplicationLabel(QString(), QStringLiteral("tool")));
    // The label match ignores case.
    QVERIFY_VX(IVxConfigurationFile::checkApplicationLabel(QStringLiteral("MyTool"), QStringLiteral("mytool")));

    // The refusal quotes the running application's label, not the expected one.
    const QString refused = QStringLiteral("The configuration file is not labeled as Label App compatible.");
    VxError error = IVxConfigurationFile::checkApplicationLabel(QStringLiteral("other"), QStringLiteral("tool"));
    QCOMPARE(error.code(), -1);
    QCOMPARE(error.message(), refused);

    // The label is read once per process.
    QCoreApplication::instance()->setProperty("unsafeApplicationName", QStringLiteral("Changed"));
    error = IVxConfigurationFile::checkApplicationLabel(QStringLiteral("other"), QStringLiteral("tool"));
    QCOMPARE(error.message(), refused);
}

// Only a QCoreApplication is created, so these tests run without a GUI.
QTEST_GUILESS_MAIN(TstConfigurationFileChecks)

#include "tst_configurationfilechecks.moc"
