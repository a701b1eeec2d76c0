/*
 * Tests findNewestVersionFile and findNewestVersionFolder against real entries in a temporary
 * folder. Each row lays out files and folders, then searches for a name with a version separator
 * and a wanted version. It then compares the chosen entry, or the failure text, with the expected
 * one. The rows set out the matching rules: version parts compare as numbers, a plain name counts
 * as 0.0, and names with the wrong case, extension or part count are skipped. folderCache checks
 * that a listing cached per folder path is reused instead of reading the folder again.
 */
#include "app_framework/utilities/versionsearch.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace nimbar::config_toolkit;

namespace {

// Entries ending in "/" are folders, the others empty files.
void createEntries(const QDir& dir, const QStringList& entries)
{
    // Entries are made in list order. mkpath also creates any missing parent folders, and opening
    // for writing creates an empty file.
    for (const QString& entry : entries) {
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(dir.mkpath(entry));
        } else {
            QFile file(dir.filePath(entry));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
}

QString notFound(const QString& name, const QDir& dir)
{
    // The exact failure text both searches are expected to give, with the folder in absolute form.
    return QStringLiteral("Did not find a supported version of '%1' under '%2'.").arg(name, dir.absolutePath());
}

const QStringList kNotesFixture {"version.xml",     "version-1.2.xml", "version-1.10.xml",
                                 "Version-1.2.xml", "version-1.xml",   "version-1.2.3.4.5.xml"};

} // namespace

class TstVersionSearch : public QObject
{
    Q_OBJECT
private slots:
    void newestFile_data();
    void newestFile();
    void newestFolder_data();
    void newestFolder();
    void folderCache();
};

void TstVersionSearch::newestFile_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<VxVersion>("wanted");
    QTest::addColumn<QString>("expected"); // chosen file name, or empty for the failure

    const QChar dash('-');
    QTest::newRow("only plain (0.0)") << QStringList {"version.xml"} << "version.xml" << dash << VxVersion()
                                      << "version.xml";
    // Numeric comparison puts 1.10 above 1.2; comparing the text would pick 1.2, because '2' sorts
    // after '1'.
    QTest::newRow("1.10 beats 1.2 and 0.0")
        << kNotesFixture << "version.xml" << dash << VxVersion() << "version-1.10.xml";
    // Every entry here is skipped, including version-9.0.xml, which is a folder, so the search
    // fails with code -1.
    QTest::newRow("ignored names only") << QStringList {"version-1.xml",    "Version-1.2.xml", "version-1.2.3.4.5.xml",
                                                        "version-1.2.json", "other.xml",       "version-9.0.xml/"}
                                        << "version.xml" << dash << VxVersion() << QString();
    QTest::newRow("empty folder") << QStringList {} << "version.xml" << dash << VxVersion() << QString();
    // VxVersion(1, -1) asks for major 1 with any minor, so 2.0 is passed over and 1.10 is the
    // newest one left.
    QTest::newRow("wanted major 1") << QStringList {"version-1.2.xml", "version-1.10.xml", "version-2.0.xml"}
                                    << "version.xml" << dash << VxVersion(1, -1) << "version-1.10.xml";
    // Once a minor is given, 1.10 and 2.0 no longer fit, and 1.2 is chosen.
    QTest::newRow("wanted 1.2") << QStringList {"version-1.2.xml", "version-1.10.xml", "version-2.0.xml"}
                                << "version.xml" << dash << VxVersion(1, 2) << "version-1.2.xml";
    // A longer version within 1.2 still fits, and 1.2.9 is newer than 1.2; 1.3 does not fit.
    QTest::newRow("wanted 1.2 takes 1.2.9") << QStringList {"version-1.2.xml", "version-1.2.9.xml", "version-1.3.xml"}
                                            << "version.xml" << dash << VxVersion(1, 2) << "version-1.2.9.xml";
    // When nothing fits the wanted 1.0, the file search takes the newest anyway; the folder search
    // does that only when its fallback flag is set.
    QTest::newRow("none qualifies: newest") << QStringList {"version-3.0.xml", "version-2.0.xml"} << "version.xml"
                                            << dash << VxVersion(1, 0) << "version-3.0.xml";
    // The plain version.xml counts as 0.0, which fits under the wanted 1.0, so it wins over the
    // newer 3.0.
    QTest::newRow("plain 0.0 qualifies") << QStringList {"version-3.0.xml", "version.xml"} << "version.xml" << dash
                                         << VxVersion(1, 0) << "version.xml";
    QTest::newRow("four parts") << QStringList {"props.json", "props-1.2.3.4.json", "props-1.2.3.json"} << "props.json"
                                << dash << VxVersion() << "props-1.2.3.4.json";
    // The name passed in may itself carry a version; the row expects that same file, not
    // tool-2.1.json.
    QTest::newRow("plain name carries version")
        << QStringList {"tool-2.5.json", "tool-2.1.json"} << "tool-2.5.json" << dash << VxVersion() << "tool-2.5.json";
    // With '+' as the separator, libbb9.0.a must not match. It would match if '+' acted as a regex
    // repetition after "lib".
    QTest::newRow("separator escaped") << QStringList {"lib+1.2.a", "libbb9.0.a"} << "lib.a" << QChar('+')
                                       << VxVersion() << "lib+1.2.a";
}

void TstVersionSearch::newestFile()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, fileName);
    QFETCH(QChar, separator);
    QFETCH(VxVersion, wanted);
    QFETCH(QString, expected);

    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    createEntries(dir, entries);
    const VxResult<QFileInfo> found = findNewestVersionFile(dir, fileName, separator, wanted);
    if (expected.isEmpty()) {
        QVERIFY(!found.hasValue());
        QCOMPARE(found.error().code(), -1);
        QCOMPARE(found.error().message(), notFound(fileName, dir));
    } else {
        QVERIFY_VX(found);
        QCOMPARE(found.value().fileName(), expected);
        // The absolute path is compared too, so the result must point into the searched folder and
        // not just carry the right name.
        QCOMPARE(found.value().absoluteFilePath(), dir.absoluteFilePath(expected));
    }
}

void TstVersionSearch::newestFolder_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<VxVersion>("wanted");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<QString>("expected"); // chosen folder, or empty for the failure

    // These names use '_' as the separator, and the trailing '/' makes createEntries create
    // folders.
    const QStringList udd {"udd_3.0/", "udd_4.2/", "udd_5.0/"};
    QTest::newRow("wanted 4") << udd << VxVersion(4, -1) << false << "udd_4.2";
    QTest::newRow("any") << udd << VxVersion() << false << "udd_5.0";
    // Only 5.0 exists while 4.x is wanted: with fallback the newest is taken, and without it the
    // search fails.
    QTest::newRow("only newer, fallback") << QStringList {"udd_5.0/"} << VxVersion(4, -1) << true << "udd_5.0";
    QTest::newRow("only newer, no fallback") << QStringList {"udd_5.0/"} << VxVersion(4, -1) << false << QString();
    QTest::newRow("plain only") << QStringList {"udd/"} << VxVersion() << false << "udd";
    // The plain udd folder counts as 0.0, so 0.5 is newer.
    QTest::newRow("plain is 0.0") << QStringList {"udd/", "udd_0.5/"} << VxVersion() << false << "udd_0.5";
    // 1.0.0 ranks above 1.0 even though the extra part is zero.
    QTest::newRow("patch 0 beats absent patch")
        << QStringList {"udd_1.0.0/", "udd_1.0/"} << VxVersion() << false << "udd_1.0.0";
    // udd_01.0 and udd_1.0 give equal versions; udd_01.0 sorts first by name and is chosen.
    QTest::newRow("equal versions: first sorted")
        << QStringList {"udd_1.0/", "udd_01.0/"} << VxVersion() << false << "udd_01.0";
    // The search skips a different name, a non-numeric version, a longer prefix and trailing text
    // after the version. It also skips udd_9.0, which is a plain file, and another prefix. Only
    // udd_2.0 is left.
    QTest::newRow("neighbours ignored") << QStringList {"abc/",     "udd_x/",  "uddx_9.0/", "udd_9.0_old/",
                                                        "udd_2.0/", "udd_9.0", "zzz_9.0/"}
                                        << VxVersion() << false << "udd_2.0";
    // With no candidate at all, the search fails even though fallback is set.
    QTest::newRow("nothing") << QStringList {"abc/", "udd_9.0"} << VxVersion() << true << QString();
}

void TstVersionSearch::newestFolder()
{
    QFETCH(QStringList, entries);
    QFETCH(VxVersion, wanted);
    QFETCH(bool, fallback);
    QFETCH(QString, expected);

    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    createEntries(dir, entries);
    // The last argument is the listing cache; passing nullptr makes the search read the disk each
    // time.
    const VxResult<QDir> found = findNewestVersionFolder(dir, "udd", '_', wanted, fallback, nullptr);
    if (expected.isEmpty()) {
        QVERIFY(!found.hasValue());
        QCOMPARE(found.error().message(), notFound("udd", dir));
    } else {
        QVERIFY_VX(found);
        QCOMPARE(found.value().absolutePath(), dir.absoluteFilePath(expected));
    }
}

void TstVersionSearch::folderCache()
{
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    createEntries(dir, {"udd_2.0/", "other/", "udd_1.0/"});

    QHash<QString, QStringList> cache;
    QCOMPARE(findNewestVersionFolder(dir, "udd", '_', VxVersion(), false, &cache).value().dirName(),
             QStringLiteral("udd_2.0"));
    // The cache is keyed by the folder's absolute path and holds the names of all its subfolders
    // in sorted order, whether they match or not.
    QCOMPARE(cache.value(dir.absolutePath()), (QStringList {"other", "udd_1.0", "udd_2.0"}));

    // The cached listing is used, so a folder made later stays unseen until the cache is dropped.
    QVERIFY(dir.mkdir("udd_3.0"));
    QCOMPARE(findNewestVersionFolder(dir, "udd", '_', VxVersion(), false, &cache).value().dirName(),
             QStringLiteral("udd_2.0"));
    // Without the cache the disk is read again, and the new udd_3.0 is found.
    QCOMPARE(findNewestVersionFolder(dir, "udd", '_', VxVersion(), false, nullptr).value().dirName(),
             QStringLiteral("udd_3.0"));
}

QTEST_GUILESS_MAIN(TstVersionSearch)
#include "tst_versionsearch.moc"
