/*
 * Tests Settings, which serves values by integer id from a JSON file, lets environment variables
 * fix some of them, and writes changes back under a lock file. init clears the variables that fix
 * values and points TEST_SETTINGS_FILE at a file in a nested folder of a fresh temporary directory
 * that does not exist yet; cleanup clears them again. Each test writes the file it needs, builds a
 * Settings with an error list, and checks values, errors and the file's bytes after reads and
 * writes. The cases cover defaults, value types, unknown members, unchanged writes, failed writes,
 * unreadable files, locks, and two processes writing at the same time. main starts either the
 * tests or, given "--settings-writer", the child process of the concurrency test.
 */
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/settings.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/environment/filesizelimit.h"
#include "testsupport/environment/unprivileged.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// These variables can fix the operating mode or the LCS path; clearing them in init and cleanup
// keeps the shell running the tests from changing results.
const char* const kFixingVariables[] = {"NBK_USE_LOCAL_CONTENT", "TEST_LCS_DIR", "NBK_LOCAL_CONTENT_PATH"};

// A failing QVERIFY here returns only from this helper, not from the calling test, though the
// failure is still recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that does not parse, or whose top level is not an object, gives an empty object.
QJsonObject readJson(const QString& path)
{
    return QJsonDocument::fromJson(readFileBytes(path)).object();
}

void setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    // setFileTime needs an open file, so the file is opened for reading and writing without
    // changing its bytes.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

bool hasErrorStartingWith(const QueryAPIErrorList& errors, const QString& text)
{
    for (const QueryAPIError& error : errors) {
        // Matches a prefix and only entries of error severity, so INFO or warning entries with the
        // same text do not count.
        if (QString::fromUtf8(error.what()).startsWith(text) && error.type() == QueryAPIError::SeverityError)
            return true;
    }
    return false;
}

// Second process of the concurrency test: sets one id `count` times once the
// parent says "go", so both processes write at the same time.
int runWriter(int id, const QString& prefix, int count)
{
    QueryAPIErrorList errors;
    Settings settings(&errors, nullptr);
    // "ready" is flushed so the parent's waitForReadyRead sees it before this process blocks on
    // stdin waiting for "go".
    std::printf("ready\n");
    std::fflush(stdout);
    QTextStream(stdin).readLine();
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        if (!settings.setValue(id, prefix + QString::number(i)))
            ++failures;
    }
    // Errors go to stderr, which the parent forwards to its own output.
    for (const QueryAPIError& error : errors)
        std::fprintf(stderr, "%s\n", error.what());
    // The exit code is 0 only if every one of the count writes succeeded.
    return failures == 0 ? 0 : 1;
}

} // namespace

class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missingFile();
    void defaultLocation();
    void environmentFixes_data();
    void environmentFixes();
    void fixedValuesAreNotWritten();
    void fileValueTypes();
    void wrongTypeTakesNothing();
    void foreignMembersSurvive();
    void equalValueLeavesFileAlone();
    void failedWriteLeavesFileWhole();
    void readOnlyFileReportedAtOpen();
    void externalChangeSeenAtNextQuery();
    void unreadableFileLeftUntouched_data();
    void unreadableFileLeftUntouched();
    void lockHeldElsewhereTimesOut();
    void lockPathNotRegular_data();
    void lockPathNotRegular();
    void twoProcessesKeepBothValues();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The "nested" folder does not exist until a test makes it or Settings writes, so missingFile
    // also shows that a write creates the folder.
    QString m_path;
};

void tst_Settings::init()
{
    for (const char* variable : kFixingVariables)
        qunsetenv(variable);
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("nested/settings.json"));
    qputenv("TEST_SETTINGS_FILE", m_path.toLocal8Bit());
}

void tst_Settings::cleanup()
{
    for (const char* variable : kFixingVariables)
        qunsetenv(variable);
    qunsetenv("TEST_SETTINGS_FILE");
}

void tst_Settings::missingFile()
{
    QueryAPIErrorList errors;
    Settings settings(&errors, nullptr);
    QCOMPARE(settings.filePath(), m_path);
    // With no file, the operating mode defaults to "direct", ids 1 to 3 have no value, and all
    // four ids are known and writable.
    QCOMPARE(settings.value(OperatingModeSetting), QVariant(QStringLiteral("direct")));
    for (int id : {0, 1, 2, 3}) {
        QVERIFY(settings.hasValue(id));
        QVERIFY(!settings.setting(id).isReadOnly());
    }
    QCOMPARE(settings.setting(3).name(), QStringLiteral("Local Content Storage Location"));
    for (int id : {1, 2, 3})
        QVERIFY(!settings.value(id).isValid());
    QVERIFY(errors.isEmpty());

    // Id 7 is unknown: it has no value, its name is empty, and setting it fails with an error.
    QVERIFY(!settings.hasValue(7));
    QVERIFY(settings.setting(7).name().isEmpty());
    QVERIFY(!settings.setValue(7, QStringLiteral("x")));
    QVERIFY(hasErrorStartingWith(errors, QStringLiteral("Attempting to set an unknown setting.")));

    QVERIFY(settings.setValue(ProxyModeSetting, QStringLiteral("manual")));
    // The first write also stores the default operating mode, so the new file holds both members
    // under "nbk".
    QCOMPARE(readJson(m_path),
             QJsonObject({{"nbk", QJsonObject({{"operating_mode", "direct"}, {"proxy_mode", "manual"}})}}));
    QCOMPARE(settings.value(ProxyModeSetting), QVariant(QStringLiteral("manual")));
    // No lock file is left behind after a successful write.
    QVERIFY(!QFileInfo::exists(m_path + QStringLiteral(".lock")));
}

void tst_Settings::defaultLocation()
{
    qunsetenv("TEST_SETTINGS_FILE");
    Settings settings(nullptr, nullptr);
    QCOMPARE(settings.filePath(), QDir::homePath() + QStringLiteral("/.nimbarra/settings.json"));
}

void tst_Settings::environmentFixes_data()
{
    // A null QByteArray leaves the variable unset; an empty one sets it to "", which the "empty is
    // unset" row shows is treated as unset.
    QTest::addColumn<QByteArray>("useLocal"); // null: unset
    QTest::addColumn<QByteArray>("testLcs");
    QTest::addColumn<QByteArray>("lcsPath");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("modeFixed");
    QTest::addColumn<QVariant>("lcs");
    QTest::addColumn<bool>("lcsFixed");

    // Any nonempty NBK_USE_LOCAL_CONTENT fixes the mode, but "TRUE" gives "local" while "yes"
    // gives "direct". TEST_LCS_DIR wins over NBK_LOCAL_CONTENT_PATH, and an empty TEST_LCS_DIR
    // falls through to NBK_LOCAL_CONTENT_PATH.
    QTest::newRow("TRUE") << QByteArray("TRUE") << QByteArray() << QByteArray() << "local" << true
                          << QVariant("/file/lcs") << false;
    QTest::newRow("yes") << QByteArray("yes") << QByteArray() << QByteArray() << "direct" << true
                         << QVariant("/file/lcs") << false;
    QTest::newRow("empty is unset") << QByteArray("") << QByteArray("") << QByteArray("") << "local" << false
                                    << QVariant("/file/lcs") << false;
    QTest::newRow("TEST_LCS_DIR first") << QByteArray() << QByteArray("/test/lcs") << QByteArray("/env/lcs") << "local"
                                        << false << QVariant("/test/lcs") << true;
    QTest::newRow("NBK_LOCAL_CONTENT_PATH")
        << QByteArray() << QByteArray("") << QByteArray("/env/lcs") << "local" << false << QVariant("/env/lcs") << true;
}

void tst_Settings::environmentFixes()
{
    QFETCH(QByteArray, useLocal);
    QFETCH(QByteArray, testLcs);
    QFETCH(QByteArray, lcsPath);
    QFETCH(bool, modeFixed);

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    writeFile(m_path, R"({"nbk": {"operating_mode": "local", "lcs_path": "/file/lcs"}})");
    if (!useLocal.isNull())
        qputenv("NBK_USE_LOCAL_CONTENT", useLocal);
    if (!testLcs.isNull())
        qputenv("TEST_LCS_DIR", testLcs);
    if (!lcsPath.isNull())
        qputenv("NBK_LOCAL_CONTENT_PATH", lcsPath);

    QueryAPIErrorList errors;
    Settings settings(&errors, nullptr);
    // QTEST compares against the column of that name in the current row.
    QTEST(settings.value(OperatingModeSetting).toString(), "mode");
    QCOMPARE(settings.setting(OperatingModeSetting).isReadOnly(), modeFixed);
    QTEST(settings.value(LcsPathSetting), "lcs");
    QTEST(settings.setting(LcsPathSetting).isReadOnly(), "lcsFixed");

    const QByteArray before = readFileBytes(m_path);
    // Setting the mode succeeds exactly when it is not fixed; a fixed mode also leaves the file's
    // bytes unchanged.
    QCOMPARE(settings.setValue(OperatingModeSetting, QStringLiteral("offline")), !modeFixed);
    if (modeFixed) {
        QVERIFY(hasErrorStartingWith(
            errors,
            QStringLiteral("Failed to set the value for setting 'Operating Mode (operating_mode)': It is readonly")));
        QCOMPARE(readFileBytes(m_path), before);
    }
}

void tst_Settings::fixedValuesAreNotWritten()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    writeFile(m_path, R"({"nbk": {"lcs_path": "/mine"}})");
    qputenv("NBK_USE_LOCAL_CONTENT", "true");
    qputenv("TEST_LCS_DIR", "/temporary/lcs");

    Settings settings(nullptr, nullptr);
    // Unlike missingFile, where the default "direct" is written, the fixed mode is not written,
    // and the file keeps "/mine" rather than the TEST_LCS_DIR path.
    QVERIFY(settings.setValue(ProxyServerSetting, QStringLiteral("proxy:8080")));
    // The overrides belong to this run only; the user's file keeps its own.
    QCOMPARE(readJson(m_path).value("nbk").toObject(),
             QJsonObject({{"lcs_path", "/mine"}, {"proxy_server", "proxy:8080"}}));
}

void tst_Settings::fileValueTypes()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // The boolean operating_mode reads back as the string "true", the number 2 as a double 2.0,
    // and the boolean lcs_path stays a bool.
    writeFile(m_path, R"({"nbk": {"operating_mode": true, "proxy_mode": 2, "proxy_server": "s", "lcs_path": false}})");
    Settings settings(nullptr, nullptr);
    QCOMPARE(settings.value(OperatingModeSetting), QVariant(QStringLiteral("true")));
    QCOMPARE(settings.value(ProxyModeSetting), QVariant(2.0));
    QCOMPARE(settings.value(ProxyModeSetting).type(), QVariant::Double);
    QCOMPARE(settings.value(ProxyServerSetting), QVariant(QStringLiteral("s")));
    QCOMPARE(settings.value(LcsPathSetting), QVariant(false));
}

void tst_Settings::wrongTypeTakesNothing()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // One member of a type not allowed (null) voids every value, including the valid proxy_server
    // "s".
    writeFile(m_path, R"({"nbk": {"proxy_mode": null, "proxy_server": "s"}})");
    QueryAPIErrorList errors;
    Settings settings(&errors, nullptr);
    QVERIFY(hasErrorStartingWith(
        errors,
        QStringLiteral("Invalid settings type for setting 'proxy_mode'. It must be a string, double, or boolean.")));
    for (int id : {0, 1, 2, 3})
        QVERIFY(!settings.value(id).isValid());
}

void tst_Settings::foreignMembersSurvive()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Members outside "nbk", and unknown members inside it, must survive the rewrite unchanged.
    writeFile(m_path, R"({"other_tool": {"k": [1, 2]}, "version": 3,
                          "nbk": {"extra": {"x": null}, "proxy_server": "s"}})");
    QueryAPIErrorList errors;
    Settings settings(&errors, nullptr);
    QVERIFY(settings.setValue(ProxyModeSetting, QStringLiteral("manual")));
    QVERIFY(errors.isEmpty());
    const QJsonObject root = readJson(m_path);
    QCOMPARE(root.value("other_tool").toObject(), QJsonObject({{"k", QJsonArray({1, 2})}}));
    QCOMPARE(root.value("version").toInt(), 3);
    QCOMPARE(root.value("nbk").toObject(),
             QJsonObject({{"extra", QJsonObject({{"x", QJsonValue()}})},
                          {"proxy_server", "s"},
                          {"operating_mode", "direct"},
                          {"proxy_mode", "manual"}}));
    // A newline followed by four spaces shows that the rewritten file is indented.
    QVERIFY(readFileBytes(m_path).contains("\n    ")); // indented
}

void tst_Settings::equalValueLeavesFileAlone()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    writeFile(m_path, R"({"nbk": {"proxy_mode": "manual"}})");
    // The file's time is set an hour back; writing the value it already holds must not rewrite the
    // file, so the time stays the same.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    setModified(m_path, old);
    Settings settings(nullptr, nullptr);
    QVERIFY(settings.setValue(ProxyModeSetting, QStringLiteral("manual")));
    QCOMPARE(QFileInfo(m_path).lastModified(), old);
}

void tst_Settings::failedWriteLeavesFileWhole()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Large enough that the lock file still fits under the limit; the
    // rewritten (indented) document does not.
    const QByteArray before = R"({"other": ")" + QByteArray(300, 'x') + R"(", "nbk": {"proxy_mode": "manual"}})";
    writeFile(m_path, before);
    QueryAPIErrorList errors;
    Settings settings(&errors, nullptr);
    {
        // Inside this block, writes are expected to fail beyond before.size() + 8 bytes; the error
        // shows the new document goes to a temporary file first, so the original keeps its bytes.
        FileSizeLimit limit(before.size() + 8);
        QVERIFY(!settings.setValue(ProxyModeSetting, QStringLiteral("automatic")));
    }
    QVERIFY(hasErrorStartingWith(errors, QStringLiteral("Unable to write settings to temporary file: ")));
    QCOMPARE(readFileBytes(m_path), before);
}

void tst_Settings::readOnlyFileReportedAtOpen()
{
    // Read-only files are writable for root.
    SENTREL_RUN_UNPRIVILEGED();
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QByteArray before = R"({"nbk": {"proxy_mode": "manual"}})";
    writeFile(m_path, before);
    // Only the owner's read permission is left, so opening the file for writing fails.
    QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner));
    QueryAPIErrorList errors;
    Settings settings(&errors, nullptr);
    QVERIFY(!settings.setValue(ProxyModeSetting, QStringLiteral("automatic")));
    QVERIFY(hasErrorStartingWith(
        errors,
        QStringLiteral("Unable to open the settings file for writing ('%1'): Existing file %1 is not writable")
            .arg(m_path)));
    QCOMPARE(readFileBytes(m_path), before);
}

void tst_Settings::externalChangeSeenAtNextQuery()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    writeFile(m_path, R"({"nbk": {"proxy_server": "first"}})");
    // The first version is dated a minute back, so the rewrite below gets a different modification
    // time from it.
    setModified(m_path, QDateTime::currentDateTime().addSecs(-60));
    Settings settings(nullptr, nullptr);
    QCOMPARE(settings.value(ProxyServerSetting), QVariant(QStringLiteral("first")));

    writeFile(m_path, R"({"nbk": {"proxy_server": "second"}})");
    QCOMPARE(settings.value(ProxyServerSetting), QVariant(QStringLiteral("second")));

    // Once the file is removed, the value reads as invalid again instead of the cached "second".
    QVERIFY(QFile::remove(m_path));
    QVERIFY(!settings.value(ProxyServerSetting).isValid());
}

void tst_Settings::unreadableFileLeftUntouched_data()
{
    QTest::addColumn<QByteArray>("content"); // null: the path is a folder
    QTest::addColumn<QString>("readError"); // the start of the error; <path> stands for the file's path

    QTest::newRow("syntax error") << QByteArray("{ \"other\": 1, \"nbk\": { ") << "Error parsing the settings file '";
    QTest::newRow("not an object") << QByteArray("[1, 2]") << "Error parsing the settings file '";
    QTest::newRow("empty") << QByteArray("") << "Error parsing the settings file '";
    QTest::newRow("wrong type") << QByteArray("{\"other\": 1, \"nbk\": {\"lcs_path\": []}}")
                                << "Invalid settings type for setting 'lcs_path'";
    // A null value makes the path a folder, which cannot be opened as a file.
    QTest::newRow("cannot be opened") << QByteArray() << "Can't open settings file '";
    // The parser would keep one of the two values, and the next write would
    // drop the other (and the parser leaks a dropped object).
    QTest::newRow("repeated member") << QByteArray(R"({"nbk": {"proxy_mode": "a", "proxy_mode": "b"}})")
                                     << "Error parsing the settings file '<path>' - duplicate member 'nbk.proxy_mode'";
    QTest::newRow("repeated foreign object") << QByteArray(R"({"other": {"k": [1]}, "other": {"k": [2]}, "nbk": {}})")
                                             << "Error parsing the settings file '<path>' - duplicate member 'other'";
    // A backslash followed by bytes above 0x7F inside a JSON string.
    QTest::newRow("escaped byte beyond ASCII") << QByteArray("{\"nbk\": {\"proxy_server\": \"\\\xc3\xa9\"}}")
                                               << "Error parsing the settings file '<path>' - illegal escape sequence";
}

void tst_Settings::unreadableFileLeftUntouched()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, readError);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (content.isNull())
        QVERIFY(QDir().mkpath(m_path));
    else
        writeFile(m_path, content);

    QueryAPIErrorList errors;
    Settings settings(&errors, nullptr);
    // "<path>" in the expected text is replaced by the actual file path before matching.
    QVERIFY(hasErrorStartingWith(errors, readError.replace(QLatin1String("<path>"), m_path)));
    // After a read error, Settings refuses to write, so the unreadable content or the folder stays
    // exactly as it was.
    QVERIFY(!settings.setValue(ProxyModeSetting, QStringLiteral("manual")));
    QVERIFY(hasErrorStartingWith(errors, QStringLiteral("Unable to write the settings file '") + m_path));
    if (content.isNull())
        QVERIFY(QFileInfo(m_path).isDir());
    else
        QCOMPARE(readFileBytes(m_path), content);
}

void tst_Settings::lockPathNotRegular_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
}

void tst_Settings::lockPathNotRegular()
{
    QFETCH(QString, kind);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    writeFile(m_path, R"({"nbk": {}})");
    const QString lockPath = m_path + QStringLiteral(".lock");
    if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(QFile::encodeName(lockPath).constData(), 0600) == 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), lockPath));

    // Before the check the change waited on the FIFO for ever (the time-out
    // does not cover reading the lock file) and read /dev/zero without end.
    QVERIFY2(sentreltest::returnsWithin(30000,
                                        [] {
                                            QueryAPIErrorList errors;
                                            Settings settings(&errors, nullptr);
                                            settings.setLockTimeout(300);
                                            settings.setValue(ProxyModeSetting, QStringLiteral("manual"));
                                        }),
             "Settings::setValue did not return within 30 s");
    // A second Settings with the default time-out must report that the lock file could not be
    // created and leave the settings file unchanged.
    QueryAPIErrorList errors;
    Settings settings(&errors, nullptr);
    QVERIFY(!settings.setValue(ProxyModeSetting, QStringLiteral("manual")));
    QVERIFY(hasErrorStartingWith(
        errors,
        QStringLiteral("Failed to set the value for setting 'Proxy Mode (proxy_mode)': Unable to create lock "
                       "file for the settings file for writing ('%1')")
            .arg(m_path)));
    QCOMPARE(readFileBytes(m_path), QByteArray(R"({"nbk": {}})"));
}

void tst_Settings::lockHeldElsewhereTimesOut()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    writeFile(m_path, R"({"nbk": {}})");
    // The lock is held by this same process, which is why the expected error names this process's
    // id.
    QLockFile holder(m_path + QStringLiteral(".lock"));
    QVERIFY(holder.tryLock(0));

    QueryAPIErrorList errors;
    Settings settings(&errors, nullptr);
    settings.setLockTimeout(300);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!settings.setValue(ProxyModeSetting, QStringLiteral("manual")));
    // With a 300 ms time-out the call must fail well inside 5 s, and the message reports the 300
    // ms.
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(hasErrorStartingWith(
        errors,
        QStringLiteral("Failed to set the value for setting 'Proxy Mode (proxy_mode)': Timed out after 300 ms "
                       "waiting for the lock file of the settings file ('%1') (held by process %2")
            .arg(m_path)
            .arg(QCoreApplication::applicationPid())));
    QCOMPARE(readFileBytes(m_path), QByteArray(R"({"nbk": {}})"));

    // Once the lock is released, the same Settings object writes successfully, so the time-out
    // left it usable.
    holder.unlock();
    QVERIFY(settings.setValue(ProxyModeSetting, QStringLiteral("manual")));
}

void tst_Settings::twoProcessesKeepBothValues()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    writeFile(m_path, R"({"other_tool": "kept"})");
    constexpr int count = 50;

    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same test executable as the writer; main sees the four extra arguments and runs
    // runWriter instead of the tests.
    writer.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--settings-writer"), QString::number(ProxyServerSetting), QStringLiteral("b"),
                  QString::number(count)});
    QVERIFY(writer.waitForStarted());
    QVERIFY(writer.waitForReadyRead(30000));
    // The child's Settings exists before this process builds its own and sends "go", so both loops
    // start together.
    QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));

    QueryAPIErrorList errors;
    Settings settings(&errors, nullptr);
    writer.write("go\n");
    QVERIFY(writer.waitForBytesWritten());
    int failures = 0;
    // Both processes write 50 times, so the last values are "a49" and "b49". A write that
    // overwrote the other process's latest change, or dropped other_tool, would fail the checks
    // below.
    for (int i = 0; i < count; ++i) {
        if (!settings.setValue(ProxyModeSetting, QStringLiteral("a%1").arg(i)))
            ++failures;
    }
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(failures, 0);
    QVERIFY(errors.isEmpty());

    const QJsonObject root = readJson(m_path);
    QCOMPARE(root.value("other_tool").toString(), QStringLiteral("kept"));
    QCOMPARE(root.value("nbk").toObject().value("proxy_mode").toString(), QStringLiteral("a49"));
    QCOMPARE(root.value("nbk").toObject().value("proxy_server").toString(), QStringLiteral("b49"));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Exactly five arguments are needed: the program, the flag, the setting id, the value prefix
    // and the count.
    if (argc == 5 && qstrcmp(argv[1], "--settings-writer") == 0)
        return runWriter(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt());
    tst_Settings test;
    // Records the source folder so that QFINDTESTDATA can locate files next to this source.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
