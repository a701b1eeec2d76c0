/*
 * Tests the manifest location manager: the super-manifest URL it picks in each mode, the check
 * that reports missing content, the manifest.loc file it chooses, and how
 * ManifestLocEntry::parseList turns list text into URLs. init points HOME and the offline path
 * variable at folders inside a fresh temporary directory and clears both override variables;
 * cleanup clears them again. Each test creates the empty files its row names, sets an override if
 * the row gives one, builds the manager and compares results after replacing placeholders such as
 * "<tmp>" and "<base>". Mode 0 is offline, mode 1 direct and mode 2 local content, as the row
 * names show.
 */
#include "manifests/manifestdblocmgr.h"
#include "manifests/manifestlocentry.h"

#include "testsupport/environment/errortexts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

Q_DECLARE_METATYPE(QVector<ManifestLocEntry>)

namespace {

// The URL expected in mode 1 when no override is set.
const char kDefaultUrl[]
    = "https://manifests.nimbarra.invalid/manifests/nbk-super-manifest/v2.X/nbk-super-manifest-fv2.xml";

// Creates an empty file and its folders; only the file's existence matters to these tests. A
// failed open records a failure, but QVERIFY returns only from this helper.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

} // namespace

class tst_ManifestLocations : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void superManifest_data();
    void superManifest();
    void messagesAreAddedOnce();
    void manifestLocFile_data();
    void manifestLocFile();
    void listEntries_data();
    void listEntries();

private:
    // The home, local content and offline folders. They use the temporary path as given, not its
    // canonical form.
    QString home() const { return m_dir->filePath(QStringLiteral("home")); }
    QString content() const { return m_dir->filePath(QStringLiteral("lcs")); }
    QString offline() const { return m_dir->filePath(QStringLiteral("offline")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ManifestLocations::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(home()));
    qputenv("HOME", home().toLocal8Bit());
    // The offline variable points at "offline" below the temporary folder, the folder mode 0
    // searches.
    qputenv("VX_GETLIBS_OFFLINE_PATH", offline().toLocal8Bit());
    qunsetenv("VxRemoteManifestOverride");
    qunsetenv("VxManifestLocOverride");
}

void tst_ManifestLocations::cleanup()
{
    qunsetenv("VX_GETLIBS_OFFLINE_PATH");
    qunsetenv("VxRemoteManifestOverride");
    qunsetenv("VxManifestLocOverride");
}

void tst_ManifestLocations::superManifest_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("override"); // "<home>", "<tmp>" stand for the folders
    QTest::addColumn<QStringList>("files"); // created below the temporary folder
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("messages");

    // The note that mode 1 with a missing local path and mode 2 with no set are both expected to
    // produce.
    const QString noContent
        = QStringLiteral("INFO:You have requested to use Local Content Storage mode, but there is no local content at "
                         "'<tmp>/lcs'. Create local content using the velmora tool. Refer to the user guide for more "
                         "details.");

    QTest::newRow("direct, default") << 1 << QString() << QStringList() << kDefaultUrl << true << QStringList();
    QTest::newRow("direct, override URL") << 1 << "  https://mirror.invalid/sm.xml " << QStringList()
                                          << "https://mirror.invalid/sm.xml" << true << QStringList();
    // Blanks around the override are trimmed. The missing file still yields a file: URL and a
    // valid result, along with the note.
    QTest::newRow("direct, override missing absolute path with blanks")
        << 1 << "  <tmp>/elsewhere/sm.xml  " << QStringList() << "file://<tmp>/elsewhere/sm.xml" << true
        << QStringList {noContent};
    // A relative override path is resolved against HOME: "mirror/sm.xml" becomes
    // <tmp>/home/mirror/sm.xml.
    QTest::newRow("direct, override present path relative to home")
        << 1 << "mirror/sm.xml" << QStringList {"home/mirror/sm.xml"} << "file://<tmp>/home/mirror/sm.xml" << true
        << QStringList();
    // When both offline files exist, the fv2 file wins.
    QTest::newRow("offline, newer super-manifest first")
        << 0 << QString()
        << QStringList {"offline/manifests-v2.X/nbk-super-manifest-fv2.xml",
                        "offline/manifests-v2.X/nbk-super-manifest.xml"}
        << "file://<tmp>/offline/manifests-v2.X/nbk-super-manifest-fv2.xml" << true << QStringList();
    QTest::newRow("offline, only the older super-manifest")
        << 0 << QString() << QStringList {"offline/manifests-v2.X/nbk-super-manifest.xml"}
        << "file://<tmp>/offline/manifests-v2.X/nbk-super-manifest.xml" << true << QStringList();
    QTest::newRow("offline, neither")
        << 0 << QString() << QStringList {"offline/manifests-v2.X/other.xml"} << QString() << false
        << QStringList {"ERROR:The valid offline content is not found in the dir: [<tmp>/offline]"};
    QTest::newRow("offline, no folder") << 0 << QString() << QStringList() << QString() << false
                                        << QStringList {
                                               "ERROR:The offline content directory is not found: [<tmp>/offline]"};
    // In mode 2 the override is ignored, and the set's super-manifest is used.
    QTest::newRow("local content, present")
        << 2 << "https://ignored.invalid/sm.xml" << QStringList {"lcs/manifests-v2.X/super-manifest-fv2.xml"}
        << "file://<tmp>/lcs/manifests-v2.X/super-manifest-fv2.xml" << true << QStringList();
    QTest::newRow("local content, missing: only the note")
        << 2 << QString() << QStringList() << "file://<tmp>/lcs/manifests-v2.X/super-manifest-fv2.xml" << true
        << QStringList {noContent};
    // An override that is not a URL gives an empty URL and an invalid result.
    QTest::newRow("direct, override that is no URL")
        << 1 << "%zz" << QStringList() << QString() << false << QStringList {"ERROR:Invalid super manifest URI: []"};
}

void tst_ManifestLocations::superManifest()
{
    QFETCH(int, mode);
    QFETCH(QString, override);
    QFETCH(QStringList, files);
    QFETCH(QString, url);
    QFETCH(bool, valid);
    QFETCH(QStringList, messages);

    const QString tmp = m_dir->path();
    for (const QString& file : files)
        touch(m_dir->filePath(file));
    // The override is set before the manager is built, with "<tmp>" replaced by the real folder.
    if (!override.isEmpty())
        qputenv("VxRemoteManifestOverride", override.replace(QLatin1String("<tmp>"), tmp).toUtf8());

    ManifestDbLocMgr locations(mode, QDir(content()));
    QCOMPARE(locations.superManifestUrl().toString(), url.replace(QLatin1String("<tmp>"), tmp));
    QueryAPIErrorList errors;
    // checkLocations returns whether the locations are usable and appends its messages to errors.
    QCOMPARE(locations.checkLocations(errors), valid);
    messages.replaceInStrings(QStringLiteral("<tmp>"), tmp);
    QCOMPARE(typedErrorTexts(errors), messages);
}

void tst_ManifestLocations::messagesAreAddedOnce()
{
    // Mode 0 with no offline folder fails on every call.
    ManifestDbLocMgr locations(0, QDir(content()));
    QueryAPIErrorList errors;
    QVERIFY(!locations.checkLocations(errors));
    QVERIFY(!locations.checkLocations(errors));
    // Two failing checks on one list still leave a single message.
    QCOMPARE(errors.size(), 1);
}

void tst_ManifestLocations::manifestLocFile_data()
{
    QTest::addColumn<QString>("override");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("chosen"); // relative to the temporary folder; empty: none

    QTest::newRow("none") << QString() << QStringList() << QString();
    // When both home folders hold a list, the lower-case folder is chosen.
    QTest::newRow(".nimbarra before .Nimbarra")
        << QString() << QStringList {"home/.nimbarra/manifest.loc", "home/.Nimbarra/manifest.loc"}
        << "home/.nimbarra/manifest.loc";
    QTest::newRow(".Nimbarra") << QString() << QStringList {"home/.Nimbarra/manifest.loc"}
                               << "home/.Nimbarra/manifest.loc";
    QTest::newRow("override file: URL of a present file")
        << "file://<tmp>/mine.loc" << QStringList {"mine.loc", "home/.nimbarra/manifest.loc"} << "mine.loc";
    QTest::newRow("override path with blanks") << "  <tmp>/mine.loc " << QStringList {"mine.loc"} << "mine.loc";
    // An override naming a missing file falls back to the home folders.
    QTest::newRow("override missing: the home folders")
        << "<tmp>/missing.loc" << QStringList {"home/.Nimbarra/manifest.loc"} << "home/.Nimbarra/manifest.loc";
}

void tst_ManifestLocations::manifestLocFile()
{
    QFETCH(QString, override);
    QFETCH(QStringList, files);
    QFETCH(QString, chosen);

    for (const QString& file : files)
        touch(m_dir->filePath(file));
    if (!override.isEmpty())
        qputenv("VxManifestLocOverride", override.replace(QLatin1String("<tmp>"), m_dir->path()).toUtf8());
    // An empty file path means no list was found.
    const QFileInfo found = ManifestDbLocMgr(1, QDir(content())).manifestLocFile();
    if (chosen.isEmpty())
        QCOMPARE(found.filePath(), QString());
    else
        QCOMPARE(found.absoluteFilePath(), m_dir->filePath(chosen));
}

void tst_ManifestLocations::listEntries_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("entries"); // "text -> url", "<base>" for the list's folder

    QTest::newRow("comment, empty line, https, relative, file:")
        << QByteArray("# my sources\n\nhttps://host.invalid/sm.xml\r\nsub/local.xml\nfile:///opt/sm.xml\n")
        << QStringList {"https://host.invalid/sm.xml -> https://host.invalid/sm.xml",
                        "sub/local.xml -> file://<base>/sub/local.xml", "file:///opt/sm.xml -> file:///opt/sm.xml"};
    // A leading blank makes the line an entry rather than a comment. It is read as a relative
    // path, and "#" appears in the URL as "%23".
    QTest::newRow("a blank before # makes an entry")
        << QByteArray(" #not a comment\n") << QStringList {" #not a comment -> file://<base>/%23not a comment"};
    QTest::newRow("blanks around a URL, last line without line end")
        << QByteArray("  http://host.invalid/a.xml  ")
        << QStringList {"  http://host.invalid/a.xml   -> http://host.invalid/a.xml"};
    // A file URL with a host and a space is kept exactly as written.
    QTest::newRow("file URL text: kept as written")
        << QByteArray("file://host.invalid/a b.xml\n")
        << QStringList {"file://host.invalid/a b.xml -> file://host.invalid/a b.xml"};
    // An entry that cannot be turned into a URL is still listed, with an empty URL.
    QTest::newRow("unusable URL") << QByteArray("http://[zz\n") << QStringList {"http://[zz -> "};
    QTest::newRow("absolute path") << QByteArray("/srv/sm.xml\n") << QStringList {"/srv/sm.xml -> file:///srv/sm.xml"};
    QTest::newRow("nothing") << QByteArray() << QStringList();
}

void tst_ManifestLocations::listEntries()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, entries);

    const QString base = m_dir->path();
    QStringList found;
    // Relative entries resolve against the folder passed here, which stands for the list's own
    // folder.
    for (const ManifestLocEntry& entry : ManifestLocEntry::parseList(text, QDir(base)))
        found << entry.text + QStringLiteral(" -> ") + entry.url.toString();
    QCOMPARE(found, entries.replaceInStrings(QStringLiteral("<base>"), base));
}

QTEST_GUILESS_MAIN(tst_ManifestLocations)
#include "tst_manifestlocations.moc"
