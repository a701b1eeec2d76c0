/*
 * Unit tests for AppProjectDataSet, the store of name and value pairs that one make answer or one
 * cache file is read into. The set tests show how older spellings map to one canonical key and how
 * unknown or wrongly cased names are dropped. Further tests cover applyDefaults, the type and
 * component-data queries, the lists of missing required names and integer parsing. The cache tests
 * cover the file format, whose NBK_CACHE_FULLPATH line records the file's own absolute path and
 * decides whether a read counts as valid. initTestCase fills the name tables once before any set()
 * is called, and all tests share one temporary folder, each under its own file name.
 */
#include "environment/applications/appprojectdataset.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/environment/filesizelimit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using tessaro::nbk::nbkqueryapi::AppProjectDataSet;

namespace {

// QVERIFY inside a void helper only returns from the helper, so a failed open is recorded as a
// failure while the calling test carries on. WriteOnly truncates any earlier content of the file.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class tst_AppProjectDataSet : public QObject
{
    Q_OBJECT

private slots:
    // The renaming and dropping done by set() rely on these tables, so they are filled before the
    // first test runs.
    void initTestCase() { AppProjectDataSet::initNameTables(); }

    void set_data();
    void set();
    void laterStoreWins();
    void applyDefaults();
    void applyDefaultsKeepsPresentValues();
    void typeQueries_data();
    void typeQueries();
    void hasComponentData_data();
    void hasComponentData();
    void missingNames();
    void intValue_data();
    void intValue();

    void cacheRoundTrip();
    void cacheRecordsItsOwnPath();
    void cacheFromAnotherPathIsRefused();
    void cacheLines_data();
    void cacheLines();
    void cacheWriteFailsWhereNoFileCanBe();
    void cacheWriteFailsOnFullDisk();
    void writeToDevice();

private:
    // One folder serves every test of this object, so each cache test uses a file or subfolder
    // name of its own to avoid reading another test's output.
    QTemporaryDir m_dir;
};

void tst_AppProjectDataSet::set_data()
{
    QTest::addColumn<QString>("name");
    // An empty expected name means set() must store nothing at all, not an empty key.
    QTest::addColumn<QString>("storedAs"); // empty: dropped

    QTest::newRow("canonical") << "NBK_DEVICE"
                               << "NBK_DEVICE";
    QTest::newRow("older name renamed") << "TARGET_DEVICE"
                                        << "NBK_DEVICE";
    QTest::newRow("older getlibs name") << "VX_GETLIBS_SHARED_PATH"
                                        << "NBK_WKS_SHARED_DIR";
    QTest::newRow("older optional name") << "DISABLE_COMPONENTS"
                                         << "NBK_DISABLED_COMPONENTS";
    QTest::newRow("application name") << "NBK_PROJECTS"
                                      << "NBK_PROJECTS";
    QTest::newRow("optional name") << "NBK_MPN_LIST"
                                   << "NBK_MPN_LIST";
    // A name outside the tables, such as a make variable like CC, is ignored rather than kept
    // under its own spelling.
    QTest::newRow("unknown") << "CC"
                             << "";
    // Matching is case-sensitive: "nbk_device" is neither renamed nor stored.
    QTest::newRow("case matters") << "nbk_device"
                                  << "";
    // NBK_CACHE_FULLPATH belongs to the cache file's own format, so set() refuses it as a variable
    // name.
    QTest::newRow("self-path name is not a variable") << "NBK_CACHE_FULLPATH"
                                                      << "";
}

void tst_AppProjectDataSet::set()
{
    QFETCH(QString, name);
    QFETCH(QString, storedAs);
    AppProjectDataSet set;
    // The value holds a '=' and a trailing blank, and it is expected back exactly as given,
    // untrimmed.
    set.set(name, QStringLiteral("v=1 "));
    if (storedAs.isEmpty()) {
        QVERIFY(set.variables().isEmpty());
    } else {
        QCOMPARE(set.variables().keys(), QStringList {storedAs});
        QCOMPARE(set.value(storedAs), QStringLiteral("v=1 "));
    }
}

// TARGET is an older spelling that lands on the same key as NBK_TARGET, so whichever call comes
// last decides the value, whatever its spelling.
void tst_AppProjectDataSet::laterStoreWins()
{
    AppProjectDataSet set;
    set.set(QStringLiteral("TARGET"), QStringLiteral("old"));
    set.set(QStringLiteral("NBK_TARGET"), QStringLiteral("new"));
    QCOMPARE(set.value(QStringLiteral("NBK_TARGET")), QStringLiteral("new"));
    set.set(QStringLiteral("TARGET"), QStringLiteral("older"));
    QCOMPARE(set.value(QStringLiteral("NBK_TARGET")), QStringLiteral("older"));
}

void tst_AppProjectDataSet::applyDefaults()
{
    // NBK_CONFIG takes its default from the process variable CONFIG when it is set, and "Debug"
    // otherwise. Both cases are run on fresh sets.
    for (const bool configSet : {false, true}) {
        if (configSet)
            qputenv("CONFIG", "Release");
        else
            qunsetenv("CONFIG");
        AppProjectDataSet set;
        QVERIFY(!set.defaultsApplied());
        set.applyDefaults();
        QVERIFY(set.defaultsApplied());
        const QMap<QString, QString> expected {{"NBK_ADDITIONAL_DEVICES", ""},
                                               {"NBK_APP_PATH", ""},
                                               {"NBK_BUILD_SUPPORT", "UNKNOWN"},
                                               {"NBK_CORE_CONFIG", ""},
                                               {"NBK_CORE_NAME", ""},
                                               {"NBK_CORE_TYPE", ""},
                                               {"NBK_DEVICE_PROGRAM_IDS", ""},
                                               {"NBK_FLOW_VERSION", "1"},
                                               {"NBK_GLOBAL_DIR", ""},
                                               {"NBK_IGNORE_EARLY_ACCESS_PACKS", "FALSE"},
                                               {"NBK_TOOLS_MAKE", "FALSE"},
                                               {"NBK_CONFIG", configSet ? "Release" : "Debug"}};
        // After defaults only the listed names exist; for example NBK_BUILD_SUPPORT becomes
        // "UNKNOWN" and NBK_FLOW_VERSION becomes "1".
        QCOMPARE(set.variables(), expected);
        // A copy carries the flag along.
        const AppProjectDataSet copy = set;
        QVERIFY(copy.defaultsApplied());
    }
    // CONFIG is removed so that later tests and other code in this process see the default again.
    qunsetenv("CONFIG");
}

void tst_AppProjectDataSet::applyDefaultsKeepsPresentValues()
{
    AppProjectDataSet set;
    // A name stored with an empty value counts as present, so applyDefaults leaves it empty
    // instead of writing "1".
    set.set(QStringLiteral("NBK_FLOW_VERSION"), QString());
    set.set(QStringLiteral("NBK_CONFIG"), QStringLiteral("Custom"));
    set.applyDefaults();
    QVERIFY(set.variables().contains(QStringLiteral("NBK_FLOW_VERSION")));
    QCOMPARE(set.value(QStringLiteral("NBK_FLOW_VERSION")), QString());
    QCOMPARE(set.value(QStringLiteral("NBK_CONFIG")), QStringLiteral("Custom"));
}

void tst_AppProjectDataSet::typeQueries_data()
{
    QTest::addColumn<QString>("type"); // "<none>": no NBK_TYPE
    QTest::addColumn<bool>("hasType");
    QTest::addColumn<bool>("isApplication");
    QTest::addColumn<bool>("isProjectType");
    QTest::addColumn<bool>("hasValidType");

    // A set with no NBK_TYPE counts as validly typed; lower case "application" and an empty type
    // count as invalid. COMBINED counts as a project type without being an application.
    QTest::newRow("untyped") << "<none>" << false << false << false << true;
    QTest::newRow("application") << "APPLICATION" << true << true << false << true;
    QTest::newRow("project") << "PROJECT" << true << false << true << true;
    QTest::newRow("combined") << "COMBINED" << true << false << true << true;
    QTest::newRow("lower case") << "application" << true << false << false << false;
    QTest::newRow("empty") << "" << true << false << false << false;
}

void tst_AppProjectDataSet::typeQueries()
{
    QFETCH(QString, type);
    AppProjectDataSet set;
    if (type != QLatin1String("<none>"))
        set.setType(type);
    QTEST(set.hasType(), "hasType");
    QTEST(set.isApplication(), "isApplication");
    QTEST(set.isProjectType(), "isProjectType");
    QTEST(set.hasValidType(), "hasValidType");
}

void tst_AppProjectDataSet::hasComponentData_data()
{
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<bool>("defaults");
    QTest::addColumn<bool>("expected");

    // For typed sets, NBK_TOOLS_MAKE must read FALSE without regard to case: "False" passes, while
    // "TRUE", an empty value or no value fail. applyDefaults supplies "FALSE", which turns the
    // missing case true.
    QTest::newRow("typed, False") << QStringList {"NBK_TYPE=PROJECT", "NBK_TOOLS_MAKE=False"} << false << true;
    QTest::newRow("typed, TRUE") << QStringList {"NBK_TYPE=PROJECT", "NBK_TOOLS_MAKE=TRUE"} << false << false;
    QTest::newRow("typed, empty") << QStringList {"NBK_TYPE=PROJECT", "NBK_TOOLS_MAKE="} << false << false;
    QTest::newRow("typed, missing") << QStringList {"NBK_TYPE=PROJECT"} << false << false;
    QTest::newRow("typed, missing, defaults") << QStringList {"NBK_TYPE=PROJECT"} << true << true;
    // Untyped sets are judged by COMPONENTS being present, even with an empty value;
    // NBK_TOOLS_MAKE alone does not count.
    QTest::newRow("untyped, no components") << QStringList {"NBK_TOOLS_MAKE=false"} << false << false;
    QTest::newRow("untyped, empty components") << QStringList {"COMPONENTS="} << false << true;
}

void tst_AppProjectDataSet::hasComponentData()
{
    QFETCH(QStringList, assignments);
    QFETCH(bool, defaults);
    AppProjectDataSet set;
    for (const QString& a : assignments)
        set.set(a.section('=', 0, 0), a.section('=', 1));
    if (defaults)
        set.applyDefaults();
    QTEST(set.hasComponentData(), "expected");
}

void tst_AppProjectDataSet::missingNames()
{
    AppProjectDataSet set;
    set.set(QStringLiteral("NBK_DEVICE"), QStringLiteral("dev"));
    set.set(QStringLiteral("NBK_TARGET"), QStringLiteral("kit"));
    set.applyDefaults();
    // The names come back in this fixed order, not sorted. NBK_TOOLS_DIR is required for both
    // projects and applications, so it appears in both lists.
    QCOMPARE(set.missingProjectNames(),
             (QStringList {"NBK_SEARCH", "NBK_APP_NAME", "NBK_LIBS", "NBK_DEPS", "NBK_WKS_SHARED_NAME",
                           "NBK_WKS_SHARED_DIR", "NBK_TOOLS_DIR"}));
    QVERIFY(!set.hasAllProjectNames());
    QCOMPARE(set.missingApplicationNames(), (QStringList {"NBK_TYPE", "NBK_PROJECTS", "NBK_QUERY", "NBK_TOOLS_DIR"}));

    // Presence alone satisfies the check: empty values for every missing project name make
    // hasAllProjectNames true, while the application list stays incomplete.
    for (const QString& name : set.missingProjectNames())
        set.set(name, QString());
    QVERIFY(set.hasAllProjectNames());
    QVERIFY(!set.hasAllApplicationNames());
}

void tst_AppProjectDataSet::intValue_data()
{
    QTest::addColumn<QString>("value"); // "<none>": absent
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("ok");

    QTest::newRow("integer") << "2" << 2 << true;
    QTest::newRow("negative") << "-7" << -7 << true;
    QTest::newRow("absent") << "<none>" << 0 << false;
    QTest::newRow("empty") << "" << 0 << false;
    // Only base-10 text counts, so "0x10" and "2b" both give 0 with ok false, the same as an
    // absent or empty value.
    QTest::newRow("hex is not base 10") << "0x10" << 0 << false;
    QTest::newRow("trailing text") << "2b" << 0 << false;
}

void tst_AppProjectDataSet::intValue()
{
    QFETCH(QString, value);
    AppProjectDataSet set;
    if (value != QLatin1String("<none>"))
        set.set(QStringLiteral("NBK_QUERY"), value);
    QFETCH(bool, ok);
    // The flag starts at the opposite of the expected result, so the comparison below proves that
    // intValue wrote it.
    bool flag = !ok;
    QTEST(set.intValue(QStringLiteral("NBK_QUERY"), &flag), "expected");
    QCOMPARE(flag, ok);
}

void tst_AppProjectDataSet::cacheRoundTrip()
{
    AppProjectDataSet set;
    set.setType(QStringLiteral("APPLICATION"));
    set.set(QStringLiteral("NBK_PROJECTS"), QStringLiteral("proj_cm0p proj_cm4"));
    set.set(QStringLiteral("NBK_SEARCH"), QStringLiteral("a=b"));
    set.set(QStringLiteral("NBK_APP_NAME"), QString());
    // A non-ASCII value and an empty value must both survive the write and the read back
    // unchanged.
    set.set(QStringLiteral("NBK_DEVICE"), QStringLiteral("d\u00e9vice"));
    const QString path = m_dir.filePath(QStringLiteral("round/.nbkqueryapi"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("round"))));
    QVERIFY(set.writeToFile(path));

    AppProjectDataSet back;
    QVERIFY(back.readFromFile(path));
    QCOMPARE(back.variables(), set.variables());

    // Rewriting replaces the file as a whole.
    AppProjectDataSet smaller;
    smaller.setType(QStringLiteral("PROJECT"));
    QVERIFY(smaller.writeToFile(path));
    AppProjectDataSet again;
    QVERIFY(again.readFromFile(path));
    QCOMPARE(again.variables(), smaller.variables());
}

void tst_AppProjectDataSet::cacheWriteFailsOnFullDisk()
{
    const QString path = m_dir.filePath(QStringLiteral("full/.nbkqueryapi"));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("full"))));
    AppProjectDataSet old;
    old.setType(QStringLiteral("PROJECT"));
    QVERIFY(old.writeToFile(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    AppProjectDataSet bigger;
    bigger.setType(QStringLiteral("APPLICATION"));
    // 200 characters push the new content beyond before.size() + 16 bytes, so the write cannot
    // complete while the size limit is in scope.
    bigger.set(QStringLiteral("NBK_PROJECTS"), QString(200, QLatin1Char('p')));
    {
        FileSizeLimit limit(before.size() + 16);
        QVERIFY(!bigger.writeToFile(path));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The failed write leaves the old bytes in place, and the folder check shows that no other
    // file is left beside the cache.
    QCOMPARE(file.readAll(), before);
    QCOMPARE(QDir(m_dir.filePath(QStringLiteral("full"))).entryList(QDir::Files | QDir::Hidden),
             QStringList {QStringLiteral(".nbkqueryapi")});
}

void tst_AppProjectDataSet::cacheRecordsItsOwnPath()
{
    AppProjectDataSet set;
    set.setType(QStringLiteral("APPLICATION"));
    set.set(QStringLiteral("NBK_QUERY"), QStringLiteral("1"));
    set.set(QStringLiteral("NBK_BUILD_SUPPORT"), QStringLiteral("UNKNOWN"));
    // A relative path is recorded in its absolute form.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const bool written = set.writeToFile(QStringLiteral(".nbkqueryapi"));
    // The current folder is restored before any check, since a failing QVERIFY would return and
    // leave it changed for later tests.
    QDir::setCurrent(previous);
    QVERIFY(written);
    const QString absolute = QDir(m_dir.path()).absoluteFilePath(QStringLiteral(".nbkqueryapi"));
    // The self-path line comes first, followed by the variables in key order: BUILD_SUPPORT, then
    // QUERY, then TYPE.
    QCOMPARE(readFileBytes(absolute),
             QByteArray("NBK_CACHE_FULLPATH=" + absolute.toLocal8Bit()
                        + "\n"
                          "NBK_BUILD_SUPPORT=UNKNOWN\n"
                          "NBK_QUERY=1\n"
                          "NBK_TYPE=APPLICATION\n"));
}

void tst_AppProjectDataSet::cacheFromAnotherPathIsRefused()
{
    AppProjectDataSet set;
    set.setType(QStringLiteral("PROJECT"));
    const QString path = m_dir.filePath(QStringLiteral("a.cache"));
    QVERIFY(set.writeToFile(path));
    const QString copied = m_dir.filePath(QStringLiteral("b.cache"));
    QVERIFY(QFile::copy(path, copied));
    AppProjectDataSet back;
    // The copy's self-path line still names a.cache, so reading b.cache reports false. The values
    // are loaded all the same, as the next check shows.
    QVERIFY(!back.readFromFile(copied));
    QCOMPARE(back.value(QStringLiteral("NBK_TYPE")), QStringLiteral("PROJECT")); // read all the same
}

void tst_AppProjectDataSet::cacheLines_data()
{
    // Each row is written to disk after %P is replaced, and then read back as a cache file.
    QTest::addColumn<QByteArray>("content"); // "%P" stands for the file's own path
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("search"); // NBK_SEARCH read back

    QTest::newRow("LF") << QByteArray("NBK_CACHE_FULLPATH=%P\nNBK_SEARCH=a=b\n") << true << "a=b";
    QTest::newRow("CRLF") << QByteArray("NBK_CACHE_FULLPATH=%P\r\nNBK_SEARCH=x\r\n") << true << "x";
    QTest::newRow("values not trimmed") << QByteArray("NBK_CACHE_FULLPATH=%P\nNBK_SEARCH= x \n") << true << " x ";
    QTest::newRow("older name translated") << QByteArray("NBK_CACHE_FULLPATH=%P\nSEARCH=old\n") << true << "old";
    QTest::newRow("line without = skipped") << QByteArray("junk\nNBK_CACHE_FULLPATH=%P\nNBK_SEARCH=s\n") << true << "s";
    // Of two self-path lines the later one is used; "/elsewhere" does not match the file, so the
    // read is invalid and nothing is kept.
    QTest::newRow("later self path wins")
        << QByteArray("NBK_CACHE_FULLPATH=%P\nNBK_CACHE_FULLPATH=/elsewhere\n") << false << "";
    QTest::newRow("no self path") << QByteArray("NBK_SEARCH=s\n") << false << "s";
    QTest::newRow("empty self path") << QByteArray("NBK_CACHE_FULLPATH=\nNBK_SEARCH=s\n") << false << "s";
    QTest::newRow("empty file") << QByteArray() << false << "";
    // A self-path line whose path differs from the file's own makes the read invalid even though
    // the line is complete.
    QTest::newRow("cut inside the path") << QByteArray("NBK_CACHE_FULLPATH=/t\n") << false << "";
    // The self-path line counts only when ended by a newline. Without one the read is invalid.
    QTest::newRow("first line unterminated") << QByteArray("NBK_CACHE_FULLPATH=%P") << false << "";
    // An unterminated last line makes the whole read invalid, though the complete NBK_SEARCH line
    // before it is still read.
    QTest::newRow("truncated last line") << QByteArray("NBK_CACHE_FULLPATH=%P\nNBK_SEARCH=s\nNBK_TYPE=APPLIC") << false
                                         << "s";
}

void tst_AppProjectDataSet::cacheLines()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(QStringLiteral("lines.cache"));
    // %P becomes the absolute path in local 8-bit encoding, the same form that writeToFile
    // records.
    content.replace("%P", QFileInfo(path).absoluteFilePath().toLocal8Bit());
    writeAll(path, content);
    AppProjectDataSet set;
    QTEST(set.readFromFile(path), "valid");
    QTEST(set.value(QStringLiteral("NBK_SEARCH")), "search");
}

void tst_AppProjectDataSet::cacheWriteFailsWhereNoFileCanBe()
{
    const QString blocker = m_dir.filePath(QStringLiteral("plainfile"));
    writeAll(blocker, "x");
    AppProjectDataSet set;
    set.setType(QStringLiteral("PROJECT"));
    // No file can exist below a plain file, so this write fails. The read of a file that is not
    // there fails as well.
    QVERIFY(!set.writeToFile(blocker + QStringLiteral("/.nbkqueryapi")));
    QVERIFY(!set.readFromFile(m_dir.filePath(QStringLiteral("missing/.nbkqueryapi"))));
}

void tst_AppProjectDataSet::writeToDevice()
{
    AppProjectDataSet set;
    set.set(QStringLiteral("NBK_DEVICE"), QStringLiteral("dev"));
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    // The given path is written into the self-path line without any check against the device, and
    // write() closes the device afterwards.
    QVERIFY(set.write(QStringLiteral("/tmp/NBKQUERYAPI_x"), buffer));
    QVERIFY(!buffer.isOpen());
    QCOMPARE(buffer.data(), QByteArray("NBK_CACHE_FULLPATH=/tmp/NBKQUERYAPI_x\nNBK_DEVICE=dev\n"));

    // A device that takes nothing reports the failure.
    QBuffer readOnly;
    QVERIFY(readOnly.open(QIODevice::ReadOnly));
    // QTest fails the test if the expected warning is not printed, so this also proves that
    // write() actually tried to write to the read-only buffer.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
    QVERIFY(!set.write(QStringLiteral("/x"), readOnly));
}

QTEST_GUILESS_MAIN(tst_AppProjectDataSet)
#include "tst_appprojectdataset.moc"
