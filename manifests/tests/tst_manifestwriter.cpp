#include "manifests/manifestwriter.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/manifestdbmaker.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/environment/goldenfile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

const QStringList kFiles {"app-manifest.xml",          "board-manifest.xml",         "middleware-manifest.xml",
                          "dependencies-manifest.xml", "capabilities-manifest.json", "super-manifest-fv2.xml"};

const QUrl kManifest(QStringLiteral("https://host.invalid/manifest.xml"));

CapabilityDef definition(const QString& token, const QString& name)
{
    return CapabilityDef {name,
                          token,
                          QStringLiteral("Chips"),
                          QStringLiteral("About ") + name,
                          {QStringLiteral("kit"), QStringLiteral("lib")}};
}

// A database with one case of each attribute rule of the writer.
std::shared_ptr<ManifestDbMaker> richDatabase()
{
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    QueryAPIErrorList errors;

    auto app = std::make_shared<AppGroup>(nullptr, QStringLiteral("app-blinky"), QStringLiteral("Blinky"),
                                          QUrl(QStringLiteral("https://git.invalid/apps/blinky")),
                                          QStringLiteral("Blinks a LED"), QStringLiteral("led"),
                                          QStringLiteral("[bsp_gen4, bsp_gen5]"), QStringLiteral("Getting started"),
                                          QStringList {QStringLiteral("led"), QStringLiteral("gpio")}, 1,
                                          QVector<CapabilityDef> {definition(QStringLiteral("led"), "LED")});
    app->addItem(QStringLiteral("2.0.0"), QStringLiteral("release-v2.0.0"), QString(), {FV1, FV2},
                 Version(QStringLiteral("0.0.1")), Version(QStringLiteral("0.0")), QStringLiteral("gpio"),
                 QStringLiteral("gpio_v2"), kManifest, 1);
    app->addItem(QStringLiteral("1.0.0"), QStringLiteral("release-v1.0.0"), QString(), {FV2},
                 Version(QStringLiteral("3.1")), Version(QStringLiteral("4.0.2")), QString(), QString(), kManifest, 1);
    errors += db->addGroup(app);

    auto board = std::make_shared<BspGroup>(
        nullptr, QStringLiteral("KIT_A"), QStringLiteral("Kit A"), QUrl(QStringLiteral("https://git.invalid/kit-a")),
        QStringLiteral("The first kit"), QStringLiteral("bsp_gen4,led"), qMakePair(QStringLiteral("MCU-1"), QString()),
        QStringLiteral("Kits"), QUrl(), QStringLiteral("A kit"), DefaultLocationShared, 0,
        QVector<CapabilityDef> {definition(QStringLiteral("bsp_gen4"), "Generation 4")});
    board->addItem(QStringLiteral("1.1.0"), QStringLiteral("release-v1.1.0"), QStringLiteral("bsp"),
                   QStringLiteral("Fixes"), {FV2}, Version(QStringLiteral("0.0")), Version(), QStringLiteral("radio"),
                   kManifest, true, DefaultLocationShared, DefaultLocationLocal, 0);
    board->addItem(QStringLiteral("1.0.0"), QStringLiteral("release-v1.0.0"), QString(), QString(), {3}, Version(),
                   Version(), QString(), kManifest, false, DefaultLocationShared, DefaultLocationShared, 0);
    errors += db->addGroup(board);

    auto hidden = std::make_shared<LibGroup>(
        nullptr, QStringLiteral("lib-core"), QStringLiteral("Core library"),
        QUrl(QStringLiteral("https://git.invalid/lib/core.git")), QStringLiteral("Core & more <fast>"),
        QStringLiteral("bsp_gen4"), QStringLiteral("[bsp_gen4, bsp_gen5]"), QStringLiteral("core"),
        QStringLiteral("Base"), QStringLiteral("core-mutex"), LibTypeDeviceSupport, DefaultLocationLocal, true, 2,
        QVector<CapabilityDef> {definition(QStringLiteral("core"), "Core"),
                                definition(QStringLiteral("led"), "LED from the library")});
    for (const QString& commit :
         {QStringLiteral("release-v3.0.0"), QStringLiteral("release-v2.0.0"), QStringLiteral("release-v1.0.0")})
        hidden->addItem(commit.mid(9), commit, QStringLiteral("lib"), QString(), {FV2, FV1}, Version(), Version(),
                        QStringLiteral("led"), QStringLiteral("led_v2"), QStringLiteral("core_v") + commit.right(5),
                        kManifest, commit.endsWith(QLatin1String("1.0.0")), LibTypeDeviceSupport, DefaultLocationLocal,
                        true, 2);
    errors += db->addGroup(hidden);

    auto plain = std::make_shared<LibGroup>(nullptr, QStringLiteral("lib-plain"), QStringLiteral("Plain"),
                                            QUrl(QStringLiteral("https://git.invalid/lib/plain")), QString(), QString(),
                                            QString(), QString(), QString(), QString(), LibTypeNone,
                                            DefaultLocationNone, false, 7, QVector<CapabilityDef>());
    plain->addItem(QStringLiteral("0.1"), QStringLiteral("main"), QString(), QString(), {FV2}, Version(), Version(),
                   QString(), QString(), QString(), kManifest, false, LibTypeNone, DefaultLocationNone, false, 7);
    errors += db->addGroup(plain);

    // Only the second of the three core versions depends on something;
    // dependees come in the order (b, 2), (a, 1), (a, 0).
    const ItemKey depender(QStringLiteral("lib-core"), QStringLiteral("release-v2.0.0"));
    db->addDependency(depender, ItemKey(QStringLiteral("lib-plain"), QStringLiteral("main")));
    db->addDependency(depender, ItemKey(QStringLiteral("KIT_A"), QStringLiteral("release-v1.1.0")));
    db->addDependency(depender, ItemKey(QStringLiteral("KIT_A"), QStringLiteral("release-v1.0.0")));
    db->addDependency(ItemKey(QStringLiteral("app-blinky"), QStringLiteral("release-v2.0.0")),
                      ItemKey(QStringLiteral("lib-core"), QStringLiteral("release-v3.0.0")));
    if (!errors.isEmpty())
        qFatal("the rich database did not build: %s", qPrintable(typedErrorTexts(errors).join('\n')));
    return db;
}

} // namespace

class tst_ManifestWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void golden_data();
    void golden();
    void superManifestIsTheFixedText();
    void valueTexts();
    void aFolderInPlaceOfATargetFailsOnlyThatFile();
    void aMissingFolderFailsEveryFile();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ManifestWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_ManifestWriter::golden_data()
{
    QTest::addColumn<QString>("set");
    QTest::newRow("empty") << "empty";
    QTest::newRow("rich") << "rich";
}

void tst_ManifestWriter::golden()
{
    QFETCH(QString, set);

    const std::shared_ptr<ManifestDbMaker> db
        = set == QLatin1String("rich") ? richDatabase() : std::make_shared<ManifestDbMaker>(Version());
    // The database defines "led" already: its definition is written, not this one.
    const QVector<CapabilityDef> extra {definition(QStringLiteral("zeta"), "Last"),
                                        definition(QStringLiteral("led"), "LED, extra"),
                                        definition(QStringLiteral("Alpha"), "Upper case first")};
    QueryAPIErrorList errors;
    ManifestWriter().write(db, extra, QDir(m_dir->path()), &errors);
    QVERIFY2(errors.isEmpty(), qPrintable(typedErrorTexts(errors).join('\n')));
    for (const QString& file : kFiles) {
        if (file == QLatin1String("super-manifest-fv2.xml"))
            continue;
        const QString golden = QStringLiteral(SENTREL_TEST_DATA_DIR "/writer/%1/%2").arg(set, file);
        QVERIFY2(matchesGolden(golden, QString::fromUtf8(readFileBytes(m_dir->filePath(file)))), qPrintable(golden));
    }
}

void tst_ManifestWriter::superManifestIsTheFixedText()
{
    const QByteArray text = ManifestWriter::superManifest();
    QCOMPARE(text.size(), 748);
    QCOMPARE(text.count('\n'), 18);
    QVERIFY(text.endsWith("</super-manifest>\n"));
    QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<super-manifest version=\"2.0\">\n"
                            "  <app-manifest-list>\n    <app-manifest dependency-url=\"dependencies-manifest.xml\" "
                            "capability-url=\"capabilities-manifest.json\">\n      <uri>app-manifest.xml</uri>\n"));
    QueryAPIErrorList errors;
    ManifestWriter().write(richDatabase(), {}, QDir(m_dir->path()), &errors);
    QCOMPARE(readFileBytes(m_dir->filePath(QStringLiteral("super-manifest-fv2.xml"))), text);
}

void tst_ManifestWriter::valueTexts()
{
    QCOMPARE(ManifestWriter::precedenceText(0), QStringLiteral("system"));
    QCOMPARE(ManifestWriter::precedenceText(2), QStringLiteral("local"));
    QCOMPARE(ManifestWriter::precedenceText(3), QString());
    QCOMPARE(ManifestWriter::defaultLocationText(0), QString());
    QCOMPARE(ManifestWriter::libTypeText(1), QStringLiteral("device_data"));
    QCOMPARE(ManifestWriter::flowVersionsText({2, 1}), QStringLiteral("1.0,2.0"));
    QCOMPARE(ManifestWriter::flowVersionsText({3}), QString());
}

void tst_ManifestWriter::aFolderInPlaceOfATargetFailsOnlyThatFile()
{
    // Tests run as root, which ignores read-only modes: a folder stands in the
    // way instead.
    const QString blocked = m_dir->filePath(QStringLiteral("board-manifest.xml"));
    QVERIFY(QDir().mkpath(blocked));
    QueryAPIErrorList errors;
    ManifestWriter().write(richDatabase(), {}, QDir(m_dir->path()), &errors);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().type(), static_cast<int>(QueryAPIError::SeverityError));
    QVERIFY2(QString::fromUtf8(errors.first().what()).startsWith(blocked + QStringLiteral(": ")),
             errors.first().what());
    for (const QString& file : kFiles) {
        if (!blocked.endsWith(file))
            QVERIFY2(QFileInfo(m_dir->filePath(file)).isFile(), qPrintable(file));
    }
    QVERIFY(QFileInfo(blocked).isDir());
}

void tst_ManifestWriter::aMissingFolderFailsEveryFile()
{
    const QDir missing(m_dir->filePath(QStringLiteral("manifests-v2.X")));
    QueryAPIErrorList errors;
    ManifestWriter().write(richDatabase(), {}, missing, &errors);
    QCOMPARE(errors.size(), 6);
    for (int i = 0; i < kFiles.size(); ++i)
        QVERIFY2(QString::fromUtf8(errors.at(i).what()).startsWith(missing.filePath(kFiles.at(i))),
                 errors.at(i).what());
    QVERIFY(!missing.exists());
}

QTEST_GUILESS_MAIN(tst_ManifestWriter)
#include "tst_manifestwriter.moc"
