/*
 * Tests PackScanner against registry folders built in a temporary FixtureInstallation. Each test
 * writes JSON registry files and runs scanDirectory or scanRegistries into a shared
 * NimbarraPackDb. It then compares the feature ids stored, the lines gathered in the
 * QueryAPIErrorList and the folders appended to the external list. The data rows change one member
 * of a known-good pack entry, so each row isolates one rule. Environment variables are set through
 * ScopedEnv so each test restores them on exit. The file also checks findMarkerUpwards and
 * findToolsRoot directly.
 */
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/wellknownfolders.h"
#include "environment/packs_and_tools/nimbarrapack.h"
#include "environment/packs_and_tools/nimbarrapackdb.h"
#include "environment/packs_and_tools/packscanner.h"
#include "environment/packs_and_tools/toolsrootsearch.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/fixtureinstallation.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Produces the bytes written into registry files, using toJson's default indented format.
QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

// A content pack entry that passes every check; rows change one member.
QJsonObject goodPack()
{
    // The optional string members below are all "v", so a test can read one back, as
    // relativePathBecomesAbsoluteLocation does with release.
    QJsonObject pack {{"type", "content-pack"}, {"featureId", "fa"},   {"guid", "g1"},  {"title", "Pack"},
                      {"version", "1.2.3"},     {"versionNumeric", 7}, {"path", "pack"}};
    for (const char* key :
         {"tags", "description", "exePath", "toolImage", "uninstallPath", "help", "licenses", "release"}) {
        pack.insert(QLatin1String(key), QStringLiteral("v"));
    }
    return pack;
}

// Returns a changed copy: an Undefined value removes the key, anything else sets it. Calls nest,
// so with(with(goodPack(), "guid", Undefined), "title", Undefined) drops both members.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

// Marks an entry as early access. The rows show such a pack is kept only when
// NBK_ENABLE_EARLY_ACCESS matches its featureId.
const QJsonObject kEarly {{"pack-type", "early-access-pack"}};

// Sets or unsets a variable for the object's lifetime and puts back the previous state on
// destruction. A null value unsets the variable, while an empty non-null QByteArray sets it to
// empty, which the "variable empty" row relies on.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_was(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_was)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals are used
    // here.
    const char* m_name;
    QByteArray m_old;
    // qgetenv returns an empty array both for an unset variable and for one set to empty, so this
    // flag is what tells the two apart on restore.
    bool m_was;
};

} // namespace

class tst_PackScanner : public QObject
{
    Q_OBJECT

private slots:
    void registryFile_data();
    void registryFile();
    void relativePathBecomesAbsoluteLocation();
    void missingFolderIsOnlyADebugNote();
    void duplicateFeatureIdKeepsPerUserPack();
    void externalEntry_data();
    void externalEntry();
    void markerSearchStartsBelowMissingFolders();
};

void tst_PackScanner::registryFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("earlyAccess"); // null: unset
    QTest::addColumn<QStringList>("packs"); // featureIds in the database
    QTest::addColumn<QStringList>("errors");

    // Prefix of schema errors. The missing-path error below uses a colon instead of " - ", so it
    // spells out its own text.
    const QString f = QStringLiteral("error parsing file 'p.json' - ");
    QTest::newRow("complete pack") << json(goodPack()) << QByteArray() << QStringList {"fa"} << QStringList();
    QTest::newRow("missing guid and title")
        << json(with(with(goodPack(), "guid", QJsonValue::Undefined), "title", QJsonValue::Undefined)) << QByteArray()
        << QStringList()
        << QStringList {"WARNING:" + f + "missing required property 'guid'",
                        "WARNING:" + f + "missing required property 'title'"};
    QTest::newRow("versionNumeric as string")
        << json(with(goodPack(), "versionNumeric", "7")) << QByteArray() << QStringList()
        << QStringList {"WARNING:" + f + "required property 'versionNumeric' is not an integer"};
    // A number with a fraction passes the integer check, while the string "7" above fails it.
    QTest::newRow("versionNumeric 2.5 accepted")
        << json(with(goodPack(), "versionNumeric", 2.5)) << QByteArray() << QStringList {"fa"} << QStringList();
    QTest::newRow("title of another type")
        << json(with(goodPack(), "title", 3)) << QByteArray() << QStringList()
        << QStringList {"WARNING:" + f + "required property 'title' is not a string"};
    QTest::newRow("attributes not an object")
        << json(with(goodPack(), "attributes", "x")) << QByteArray() << QStringList()
        << QStringList {"WARNING:" + f + "required property 'attributes' is not a JSON value"};
    QTest::newRow("invalid version")
        << json(with(goodPack(), "version", "1.x")) << QByteArray() << QStringList()
        << QStringList {"WARNING:" + f
                        + "the version property value '1.x' is not a valid version value - Invalid version"};
    // "<reg>" is replaced by the real registry folder in registryFile before comparing.
    QTest::newRow("path missing on disk")
        << json(with(goodPack(), "path", "nowhere")) << QByteArray() << QStringList()
        << QStringList {"WARNING:error parsing file 'p.json': the path '<reg>/nowhere' does not exist"};
    // An early-access pack with the variable unset is dropped with no error line.
    QTest::newRow("early access, variable unset")
        << json(with(goodPack(), "attributes", kEarly)) << QByteArray() << QStringList() << QStringList();
    QTest::newRow("early access, other feature")
        << json(with(goodPack(), "attributes", kEarly)) << QByteArray("fb") << QStringList() << QStringList();
    // The variable matches the featureId without regard to case: "FA" keeps pack "fa".
    QTest::newRow("early access, feature in other case")
        << json(with(goodPack(), "attributes", kEarly)) << QByteArray("FA") << QStringList {"fa"} << QStringList();
    // An empty featureId matches a variable that is set but empty, so the pack is kept.
    QTest::newRow("early access, empty featureId, variable empty")
        << json(with(with(goodPack(), "attributes", kEarly), "featureId", "")) << QByteArray("") << QStringList {""}
        << QStringList();
    // Only the exact "content-pack" type is a pack. This entry goes the external route, but no
    // marker file lies above "pack", so nothing is added there either.
    QTest::newRow("type with underscore is an external entry")
        << json(with(goodPack(), "type", "content_pack")) << QByteArray() << QStringList() << QStringList();
    // JSON has no comments, so a leading "//" line fails as an illegal value.
    QTest::newRow("comment line") << QByteArray("// note\n") + json(goodPack()) << QByteArray() << QStringList()
                                  << QStringList {"WARNING:" + f + "illegal value"};
    QTest::newRow("top-level array") << QByteArray("[1]") << QByteArray() << QStringList()
                                     << QStringList {"WARNING:" + f + "file does not contain a JSON object"};
    // The parser would keep one of the two values (and leak the other object).
    QTest::newRow("repeated member") << QByteArray(R"({"type": "content-pack", "featureId": "fa", "featureId": "fb"})")
                                     << QByteArray() << QStringList()
                                     << QStringList {"WARNING:" + f + "duplicate member 'featureId'"};
    // Duplicates inside nested objects are reported with a dotted member path.
    QTest::newRow("repeated nested member")
        << QByteArray(R"({"type": "content-pack", "attributes": {"pack-type": [1], "pack-type": [2]}})") << QByteArray()
        << QStringList() << QStringList {"WARNING:" + f + "duplicate member 'attributes.pack-type'"};
    // The content is a backslash followed by a non-ASCII UTF-8 character, which the parser rejects
    // as an escape.
    QTest::newRow("escaped byte beyond ASCII")
        << QByteArray("{\"title\": \"\\\xc3\xa9\"}") << QByteArray() << QStringList()
        << QStringList {"WARNING:" + f + "illegal escape sequence"};
}

void tst_PackScanner::registryFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, earlyAccess);
    QFETCH(QStringList, packs);
    QFETCH(QStringList, errors);

    // The fixture holds p.json, the "pack" folder that goodPack's path points to, and notes.txt.
    // The expected lists never mention notes.txt, so non-JSON files produce no errors.
    QTemporaryDir tmp;
    FixtureInstallation fixture(tmp.path());
    const QString reg = fixture.root() + "/reg";
    fixture.writeFile(reg + "/p.json", content);
    QDir().mkpath(reg + "/pack");
    fixture.writeFile(reg + "/notes.txt", "not a registry file");

    // Covers the whole scan, and the previous value comes back when the test ends.
    ScopedEnv env("NBK_ENABLE_EARLY_ACCESS", earlyAccess);
    Logger logger;
    QueryAPIErrorList list;
    auto db = std::make_shared<NimbarraPackDb>();
    QStringList external;
    PackScanner scanner(&logger, &list, db, &external);
    // The scan reports success even when entries are rejected; rejections appear only in the error
    // list.
    QVERIFY(scanner.scanDirectory(QDir(reg)));

    QStringList found;
    for (const auto& pack : db->packs())
        found << pack->featureId;
    QCOMPARE(found, packs);
    // errorLines renders each entry as "LEVEL:text". replaceInStrings edits the fetched copy in
    // place before the comparison.
    QCOMPARE(errorLines(list), errors.replaceInStrings("<reg>", reg));
    QVERIFY(external.isEmpty());
}

// "./pack" is resolved against the registry folder, and the stored fields are checked one by one.
// The logger may be null.
void tst_PackScanner::relativePathBecomesAbsoluteLocation()
{
    QTemporaryDir tmp;
    FixtureInstallation fixture(tmp.path());
    const QString reg = fixture.root() + "/reg";
    const QJsonObject attributes {{"pack-type", "release"}, {"n", 1}};
    fixture.writeFile(reg + "/p.json", json(with(with(goodPack(), "path", "./pack"), "attributes", attributes)));
    QDir().mkpath(reg + "/pack");

    QueryAPIErrorList list;
    auto db = std::make_shared<NimbarraPackDb>();
    QStringList external;
    PackScanner(nullptr, &list, db, &external).scanDirectory(QDir(reg));

    QCOMPARE(db->count(), 1);
    const auto pack = db->packByGuid("g1");
    QVERIFY(pack);
    QCOMPARE(pack, db->packByFeatureId("fa"));
    // Lookup by featureId is case-sensitive.
    QVERIFY(!db->packByFeatureId("FA"));
    QCOMPARE(pack->location.path(), reg + "/pack");
    QCOMPARE(pack->title, QStringLiteral("Pack"));
    QCOMPARE(pack->version.text(true), QStringLiteral("1.2.3"));
    QCOMPARE(pack->versionNumeric, 7);
    QCOMPARE(pack->release, QStringLiteral("v"));
    // attributes is stored whole, including the member "n" that the scanner does not read.
    QCOMPARE(pack->attributes, attributes);
    QVERIFY(list.isEmpty());
}

// A missing folder is not a failure: the scan returns true and leaves a single DEBUG line.
void tst_PackScanner::missingFolderIsOnlyADebugNote()
{
    QTemporaryDir tmp;
    QueryAPIErrorList list;
    auto db = std::make_shared<NimbarraPackDb>();
    QStringList external;
    QVERIFY(PackScanner(nullptr, &list, db, &external).scanDirectory(QDir(tmp.path() + "/none")));
    QCOMPARE(errorLines(list), QStringList {"DEBUG:directory '" + tmp.path() + "/none' does not exist"});
    QCOMPARE(db->count(), 0);
}

// The standard fixture lists pack guid-a/techpack-a in both the user and the all-users registry.
// The per-user pack is kept, and the second copy yields an INFO line naming the first location.
// The overrides are cleared after the scan so the redirection does not outlast this test.
void tst_PackScanner::duplicateFeatureIdKeepsPerUserPack()
{
    QTemporaryDir tmp;
    FixtureInstallation fixture(tmp.path());
    fixture.buildStandard();
    setUserPackDirOverride(fixture.userRegistryDir());
    setAllUsersPackDirOverride(fixture.allUsersRegistryDir());

    const QString logPath = tmp.path() + "/env.log";
    // Set before the Logger is built, since the file is read at the end to check what the logger
    // wrote.
    ScopedEnv logFile("NBK_QUERY_API_LOG_FILE", logPath.toUtf8());
    QueryAPIErrorList list;
    auto db = std::make_shared<NimbarraPackDb>();
    QStringList external;
    {
        // The logger lives in an inner scope, so it is destroyed before the log file is opened.
        Logger logger;
        // Redirected registries are test hooks: each one must show up as a warning.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable("PackScanner: using the TEST_CVN_USER_DIR override for the pack "
                                        "registry folder '"
                                        + fixture.userRegistryDir() + "'"));
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable("PackScanner: using the TEST_CVN_ALL_DIR override for the pack "
                                        "registry folder '"
                                        + fixture.allUsersRegistryDir() + "'"));
        QVERIFY(PackScanner(&logger, &list, db, &external).scanRegistries());
    }
    setUserPackDirOverride(QString());
    setAllUsersPackDirOverride(QString());

    QCOMPARE(db->count(), 1);
    QCOMPARE(db->packs().first()->location.path(), fixture.packDir("techpack-a"));
    QCOMPARE(errorLines(list),
             QStringList {"INFO:found pack guid='guid-a' featureid 'techpack-a' in two locations, pack ignored, "
                          "previous location '"
                          + fixture.packDir("techpack-a") + "'"});
    // The fixture's external directory is picked up while the registries are scanned.
    QCOMPARE(external, QStringList {fixture.externalDir()});

    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(text.contains("WARNING : PackScanner: using the TEST_CVN_USER_DIR override"), qPrintable(text));
    QVERIFY(text.contains("WARNING : PackScanner: using the TEST_CVN_ALL_DIR override"));
    // The same duplicate appears as ERROR in the log file but as INFO in the error list.
    QVERIFY(text.contains("ERROR   : PackScanner: found pack guid='guid-a'"));
}

// Each entry lacks type "content-pack" and is handled as an external tool. folders lists the tools
// roots expected to be appended, in order.
void tst_PackScanner::externalEntry_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<QStringList>("folders"); // relative to the fixture root
    QTest::addColumn<QStringList>("errors");

    // The search climbs from exePath. ext/tool/props.json is nearer, but ext/nbkprops.json higher
    // up is preferred, so "ext" is the result.
    QTest::newRow("nbkprops.json above beats nearer props.json")
        << QJsonObject {{"exePath", "../ext/tool/bin/x.exe"}} << QStringList {"ext"} << QStringList();
    // Without any nbkprops.json, the nearest props.json above ../solo/bin gives "solo".
    QTest::newRow("props.json when no nbkprops.json")
        << QJsonObject {{"path", "../solo/bin"}} << QStringList {"solo"} << QStringList();
    // An explicit tools-root is normalised, "../a/./b/../c" becoming a/c, and used even though
    // that folder does not exist.
    QTest::newRow("tools-root cleaned") << QJsonObject {{"attributes", QJsonObject {{"tools-root", "../a/./b/../c"}}}}
                                        << QStringList {"a/c"} << QStringList();
    // An empty tools-root stops the search, so nothing is added even though solo holds a marker.
    QTest::newRow("empty tools-root means none")
        << QJsonObject {{"path", "../solo"}, {"attributes", QJsonObject {{"tools-root", ""}}}} << QStringList()
        << QStringList();
    // A non-string tools-root is reported and then ignored, so the marker search runs as if it
    // were absent.
    QTest::newRow("tools-root of another type is reported, then searched")
        << QJsonObject {{"path", "../solo"}, {"attributes", QJsonObject {{"tools-root", 1}}}} << QStringList {"solo"}
        << QStringList {"WARNING:error parsing file 'e.json' - required property 'tools-root' is not a string"};
    QTest::newRow("no marker anywhere") << QJsonObject {{"path", "../none"}} << QStringList() << QStringList();
    // A non-string type is reported, yet the entry is still treated as external.
    QTest::newRow("type of another type is reported, entry still external")
        << QJsonObject {{"type", 1}, {"path", "../solo"}} << QStringList {"solo"}
        << QStringList {"WARNING:error parsing file 'e.json' - required property 'type' is not a string"};
    QTest::newRow("type content-pack in an array")
        << QJsonObject {{"type", QJsonArray {"content-pack"}}, {"path", "../solo"}} << QStringList {"solo"}
        << QStringList {"WARNING:error parsing file 'e.json' - required property 'type' is not a string"};
}

void tst_PackScanner::externalEntry()
{
    QFETCH(QJsonObject, entry);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, errors);

    QTemporaryDir tmp;
    FixtureInstallation fixture(tmp.path());
    fixture.writeFile("ext/nbkprops.json", "{}");
    fixture.writeFile("ext/tool/props.json", "{}");
    fixture.writeFile("solo/props.json", "{}");
    fixture.writeFile("reg/e.json", json(entry));

    QueryAPIErrorList list;
    auto db = std::make_shared<NimbarraPackDb>();
    // Starting with "earlier" shows the scanner appends to the list rather than replacing it.
    QStringList external {"earlier"};
    PackScanner(nullptr, &list, db, &external).scanDirectory(QDir(fixture.root() + "/reg"));

    QStringList expected {"earlier"};
    for (const QString& folder : folders)
        expected << fixture.root() + "/" + folder;
    QCOMPARE(external, expected);
    QCOMPARE(errorLines(list), errors);
    QCOMPARE(db->count(), 0);
}

// Nonexistent lower parts of the start path do not stop the climb: a/gone/deeper/x.exe still finds
// a. A search with no marker returns an empty string.
void tst_PackScanner::markerSearchStartsBelowMissingFolders()
{
    QTemporaryDir tmp;
    FixtureInstallation fixture(tmp.path());
    fixture.writeFile("a/nbkprops.json", "{}");
    QCOMPARE(findMarkerUpwards(QDir(tmp.path() + "/a/gone/deeper/x.exe"), {"nbkprops.json"}), tmp.path() + "/a");
    QCOMPARE(findMarkerUpwards(QDir(tmp.path() + "/b"), {"nbkprops.json"}), QString());
    // The empty first candidate does not end the search; the second, a/x, climbs to the marker in
    // a.
    QCOMPARE(findToolsRoot({QString(), tmp.path() + "/a/x"}), tmp.path() + "/a");
}

QTEST_GUILESS_MAIN(tst_PackScanner)
#include "tst_packscanner.moc"
