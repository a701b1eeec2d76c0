/*
 * Tests the policy lookup functions. They remember the last chosen policy file per folder in
 * QSettings, and define the key and "time;name" text of such an entry. They recognise a policy
 * file by its size and JSON content, pick a project's policy file by folder order, companion
 * default and remembered name, and stamp a target into every policy file of a folder. init gives
 * each case a fresh temporary directory with an INI settings file inside it, so no case sees
 * another case's files or keys. makeTree builds project layouts from short "path=content" strings.
 * One case runs again in a child process because the purge it checks happens only once per
 * process.
 */
#include "policy_model/vxpolicylookup.h"
#include "policy_model/vxrememberedpolicy.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/filesizelimit.h"
#include "testsupport/environment/unprivileged.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace nimbar::config_toolkit;
using namespace nimbar::security;

namespace {

// The smallest document the tests treat as a policy: a top-level object with a "boot_upgrade"
// member, which the isPolicyFile rows show is the deciding member.
const QByteArray kPolicy = R"({"boot_upgrade":{"firmware":[]},"policy":{"version":1}})";

// Each entry "relative/path=content"; a path ending in '/' is a folder.
// Content "@policy" stands for a small policy file.
void makeTree(const QString& root, const QStringList& entries)
{
    for (const QString& entry : entries) {
        // Only the first '=' splits the entry, so content may hold further '=' characters; an
        // entry without '=' becomes an empty file.
        const int eq = entry.indexOf(QLatin1Char('='));
        const QString path = eq < 0 ? entry : entry.left(eq);
        QByteArray content = eq < 0 ? QByteArray() : entry.mid(eq + 1).toUtf8();
        if (content == "@policy")
            content = kPolicy;
        // A folder entry is created with all missing parents, and nothing is written for it.
        if (path.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(root).mkpath(path));
            continue;
        }
        // Parents are made first, so a nested entry like "secure/policy/a.json" needs no folder
        // entry of its own; a failing QVERIFY here returns from makeTree only, while the calling
        // case goes on with the failure recorded.
        QVERIFY(QDir(root).mkpath(QFileInfo(path).path()));
        QFile file(QDir(root).filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The QFile closes when it goes out of scope at the end of each iteration, so the content
        // is on disk before the next entry or the lookup reads it.
        file.write(content);
    }
}

// Gives an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A document of exactly size bytes, padded with trailing white space.
QByteArray paddedJson(const QByteArray& json, int size)
{
    // Trailing spaces keep the JSON valid while reaching an exact byte count: size 1048576 gives
    // kPolicy followed by 1048576 minus its length in spaces, a file of exactly 1 MiB.
    return json + QByteArray(size - json.size(), ' ');
}

} // namespace

// Each slot is one case; the _data slots feed rows to the slot of the same name through QFETCH.
class TestPolicyLookup : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void rememberPurgesExpiredOnFirstCallOnly();
    void rememberAndRemove();

    void settingsKey_data();
    void settingsKey();
    void rememberedText_data();
    void rememberedText();

    void isPolicyFile_data();
    void isPolicyFile();

    void findPolicyFile_data();
    void findPolicyFile();
    void findRememberedPolicy_data();
    void findRememberedPolicy();
    void companionMustBeARegularFile_data();
    void companionMustBeARegularFile();

    void setTargetWritesOnlyPolicies();
    void setTargetReportsReadOnlyFile();
    void setTargetReportsTooBigFile_data();
    void setTargetReportsTooBigFile();
    void setTargetReportsFailedWrite();

private:
    // Recreated by init before every case; its destruction removes the folder and everything the
    // case wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Settings stored in settings.ini inside m_dir, so remembered policies never reach the user's
    // real settings.
    std::unique_ptr<QSettings> m_settings;
};

void TestPolicyLookup::init()
{
    // The old settings object goes first, because QSettings may write its file when destroyed; it
    // must not do so after its temporary folder is removed on the next line.
    m_settings.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settings = std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
}

void TestPolicyLookup::rememberPurgesExpiredOnFirstCallOnly()
{
    // The purge runs once per process, so the case runs in a fresh process
    // of its own, whichever cases ran before it here.
    static const char* const freshProcess = "SENTREL_POLICYLOOKUP_FRESH_PROCESS";
    // In the parent run, the case only starts the test binary again with the variable set and this
    // case's name as argument. It then judges the child by its exit and output.
    if (!qEnvironmentVariableIsSet(freshProcess)) {
        // A remember here, as an earlier case might have made, does not matter.
        rememberLastPolicyFile(*m_settings, m_dir->filePath(QStringLiteral("warm-up.json")));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(freshProcess), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Giving the current function name as the argument makes QtTest run only this case in the
        // child.
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(QTest::currentTestFunction())});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // Exit code 0 alone is not taken as a pass; the child's output must also hold this case's
        // PASS line.
        QVERIFY2(output.contains("PASS   : TestPolicyLookup::rememberPurgesExpiredOnFirstCallOnly()"),
                 output.constData());
        return;
    }

    // From here on the code runs in the child, where the first remember of the process has not
    // happened yet.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 day = 24 * 60 * 60;
    QSettings& s = *m_settings;
    // Entries 31 and 29 days old lie on both sides of the expiry age, which these checks place
    // between 29 and 31 days.
    s.setValue(QStringLiteral("last-policy-file/|old"), QStringLiteral("%1;a.json").arg(now - 31 * day));
    s.setValue(QStringLiteral("last-policy-file/|recent"), QStringLiteral("%1;b.json").arg(now - 29 * day));
    // An entry without a time, or with a time that is not a number, is purged as well.
    s.setValue(QStringLiteral("last-policy-file/|no-time"), QStringLiteral("c.json"));
    s.setValue(QStringLiteral("last-policy-file/|bad-time"), QStringLiteral("x;d.json"));
    // A key outside the "last-policy-file" group must survive even when its value looks expired.
    s.setValue(QStringLiteral("other/|old"), QStringLiteral("%1;a.json").arg(now - 31 * day));

    // The first remember in this process both purges and stores an entry for the folder of p.json,
    // which is m_dir itself, as the last check confirms.
    rememberLastPolicyFile(s, m_dir->filePath(QStringLiteral("p.json")));

    QVERIFY(!s.contains(QStringLiteral("last-policy-file/|old")));
    QVERIFY(!s.contains(QStringLiteral("last-policy-file/|no-time")));
    QVERIFY(!s.contains(QStringLiteral("last-policy-file/|bad-time")));
    QVERIFY(s.contains(QStringLiteral("last-policy-file/|recent")));
    QVERIFY(s.contains(QStringLiteral("other/|old")));
    QVERIFY(s.contains(lastPolicyFileKey(m_dir->path())));

    // The same expired entry added again must survive a second remember, which shows the purge
    // does not run twice in one process.
    s.setValue(QStringLiteral("last-policy-file/|old"), QStringLiteral("%1;a.json").arg(now - 31 * day));
    rememberLastPolicyFile(s, m_dir->filePath(QStringLiteral("q.json")));
    QVERIFY(s.contains(QStringLiteral("last-policy-file/|old")));
}

void TestPolicyLookup::rememberAndRemove()
{
    // The name holds ';', the separator of the stored text, so reading it back must split only at
    // the first ';'.
    const QString file = m_dir->filePath(QStringLiteral("sub/my;policy.json"));
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    rememberLastPolicyFile(*m_settings, file);

    // The key is derived from the file's folder; the stored value keeps only the file name.
    const QString key = lastPolicyFileKey(m_dir->filePath(QStringLiteral("sub")));
    const VxRememberedPolicy stored = VxRememberedPolicy::fromText(m_settings->value(key).toString());
    QCOMPARE(stored.fileName, QStringLiteral("my;policy.json"));
    // The stored time is the current time in seconds, so it falls between before and now.
    QVERIFY(stored.time >= before && stored.time <= QDateTime::currentSecsSinceEpoch());

    // Remembered again within the day: the stored value (and so the
    // settings file) stays as it is; a day later the time moves.
    const qint64 hourAgo = QDateTime::currentSecsSinceEpoch() - 60 * 60;
    const QString recent = VxRememberedPolicy {hourAgo, QStringLiteral("my;policy.json")}.toText();
    m_settings->setValue(key, recent);
    rememberLastPolicyFile(*m_settings, file);
    QCOMPARE(m_settings->value(key).toString(), recent);
    // A time 25 hours old is beyond a day, so this remember rewrites the entry with the current
    // time.
    m_settings->setValue(key, VxRememberedPolicy {hourAgo - 24 * 60 * 60, QStringLiteral("my;policy.json")}.toText());
    rememberLastPolicyFile(*m_settings, file);
    QVERIFY(VxRememberedPolicy::fromText(m_settings->value(key).toString()).time >= before);

    // Any file in the same folder removes the entry, because the key depends on the folder alone.
    removeLastPolicyFile(*m_settings, m_dir->filePath(QStringLiteral("sub/other.json")));
    QVERIFY(!m_settings->contains(key));
}

// Keys are lowercase, '/' and '\\' become '|', and only one trailing separator is cut: "/a//"
// becomes "/a/" and so "last-policy-file/|a|".
void TestPolicyLookup::settingsKey_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("key");
    QTest::newRow("windows") << "C:\\Work\\Proj\\"
                             << "last-policy-file/c:|work|proj";
    QTest::newRow("case and trailing slash") << "/Home/U/Proj/"
                                             << "last-policy-file/|home|u|proj";
    QTest::newRow("plain") << "/home/u/proj"
                           << "last-policy-file/|home|u|proj";
    QTest::newRow("only one separator cut") << "/a//"
                                            << "last-policy-file/|a|";
}

void TestPolicyLookup::settingsKey()
{
    QFETCH(QString, folder);
    QFETCH(QString, key);
    QCOMPARE(lastPolicyFileKey(folder), key);
}

// Text splits at the first ';' into time and name. A time that is empty or not a number reads as
// 0. Text without ';' gives time 0 and an empty name, as the last row shows.
void TestPolicyLookup::rememberedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("normal") << "1700000000;policy.json" << qint64(1700000000) << "policy.json";
    QTest::newRow("semicolon in name") << "12;a;b.json" << qint64(12) << "a;b.json";
    QTest::newRow("no number") << "abc;p.json" << qint64(0) << "p.json";
    QTest::newRow("empty time") << ";p.json" << qint64(0) << "p.json";
    QTest::newRow("no semicolon") << "1700000000" << qint64(0) << "";
}

void TestPolicyLookup::rememberedText()
{
    QFETCH(QString, text);
    QFETCH(qint64, time);
    QFETCH(QString, fileName);
    const VxRememberedPolicy remembered = VxRememberedPolicy::fromText(text);
    QCOMPARE(remembered.time, time);
    QCOMPARE(remembered.fileName, fileName);
    // Writing the parsed value back and parsing again keeps the name, including one that contains
    // ';'.
    QCOMPARE(VxRememberedPolicy::fromText(remembered.toText()).fileName, fileName);
}

// A file counts as a policy only when it has at most 1048576 bytes and parses as a JSON object
// with "boot_upgrade" at the top level; nested members, arrays, bare words and empty files do not.
void TestPolicyLookup::isPolicyFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("expected");
    QTest::newRow("policy") << kPolicy << true;
    QTest::newRow("exactly 1 MiB") << paddedJson(kPolicy, 1048576) << true;
    QTest::newRow("1 MiB + 1") << paddedJson(kPolicy, 1048577) << false;
    QTest::newRow("no boot_upgrade") << QByteArray(R"({"policy":{}})") << false;
    QTest::newRow("boot_upgrade nested") << QByteArray(R"({"x":{"boot_upgrade":1}})") << false;
    QTest::newRow("array") << QByteArray(R"([{"boot_upgrade":{}}])") << false;
    QTest::newRow("no JSON") << QByteArray("boot_upgrade") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestPolicyLookup::isPolicyFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, expected);
    const QString path = m_dir->filePath(QStringLiteral("f.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(nimbar::security::isPolicyFile(path), expected);
    // Missing files and directories are never policies, whatever the row.
    QVERIFY(!nimbar::security::isPolicyFile(m_dir->filePath(QStringLiteral("missing.json"))));
    QVERIFY(!nimbar::security::isPolicyFile(m_dir->path()));
}

// The rows fix the lookup order: secure/policy, then secure, then policy, then the project folder.
// A companion ".keltrove" whose default_policy names a policy file wins next. Then comes the
// preferred name, then the first valid policy by name; only .json files count.
void TestPolicyLookup::findPolicyFile_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("expected"); // relative to the project folder; empty for none

    QTest::newRow("secure/policy") << QStringList {"secure/policy/a.json=@policy", "policy/b.json=@policy",
                                                   "c.json=@policy"}
                                   << "secure/policy/a.json";
    QTest::newRow("policy") << QStringList {"policy/b.json=@policy", "c.json=@policy"} << "policy/b.json";
    QTest::newRow("secure without policy")
        << QStringList {"secure/a.json=@policy", "policy/b.json=@policy"} << "secure/a.json";
    // With none of the named folders present, the project folder itself is searched.
    QTest::newRow("neither") << QStringList {"c.json=@policy"} << "c.json";
    QTest::newRow("companion default") << QStringList {
        ".keltrove={\"user_settings\":{\"default_policy\":\"policy/b.json\"}}", "policy/a.json=@policy",
        "policy/b.json=@policy"} << "policy/b.json";
    // A default that names a folder, a missing file or a companion that does not parse is ignored,
    // and the usual choice by name follows.
    QTest::newRow("companion default is a folder")
        << QStringList {".keltrove={\"user_settings\":{\"default_policy\":\"policy/b.json\"}}", "policy/a.json=@policy",
                        "policy/b.json/"}
        << "policy/a.json";
    QTest::newRow("companion default missing")
        << QStringList {".keltrove={\"user_settings\":{\"default_policy\":\"policy/gone.json\"}}",
                        "policy/a.json=@policy"}
        << "policy/a.json";
    QTest::newRow("companion malformed") << QStringList {".keltrove={\"user_settings\":", "policy/a.json=@policy"}
                                         << "policy/a.json";
    // Read as written or not at all: the parser would keep one of the two
    // values (and leak the other object).
    QTest::newRow("companion with a repeated member")
        << QStringList {".keltrove={\"user_settings\":{\"default_policy\":\"policy/b.json\","
                        "\"default_policy\":\"policy/b.json\"}}",
                        "policy/a.json=@policy", "policy/b.json=@policy"}
        << "policy/a.json";
    QTest::newRow("companion with a repeated object")
        << QStringList {".keltrove={\"user_settings\":{\"default_policy\":\"policy/b.json\"},"
                        "\"user_settings\":{\"default_policy\":\"policy/b.json\"}}",
                        "policy/a.json=@policy", "policy/b.json=@policy"}
        << "policy/a.json";
    QTest::newRow("preferred name beats first by name")
        << QStringList {"policy/a.json=@policy", "policy/policy_single_CM0_CM4.json=@policy"}
        << "policy/policy_single_CM0_CM4.json";
    QTest::newRow("preferred name is a folder")
        << QStringList {"policy/policy_single_CM0_CM4.json/", "policy/z.json=@policy"} << "policy/z.json";
    // The first three files are not policies (no boot_upgrade, an array, no JSON), so d.json is
    // the first valid one by name.
    QTest::newRow("first policy by name")
        << QStringList {"policy/a.json={\"policy\":{}}", "policy/b.json=[1]", "policy/c.json=oops",
                        "policy/d.json=@policy", "policy/e.json=@policy"}
        << "policy/d.json";
    // b.txt is never picked although its content is a policy, because only .json names count.
    QTest::newRow("none") << QStringList {"policy/a.json={}", "policy/b.txt=@policy"} << "";
    QTest::newRow("empty folder") << QStringList {} << "";
}

void TestPolicyLookup::findPolicyFile()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, expected);
    const QString project = m_dir->filePath(QStringLiteral("Proj"));
    QVERIFY(QDir().mkpath(project));
    makeTree(project, tree);
    const QString found = nimbar::security::findPolicyFile(project, m_settings.get());
    // A hit is compared as an absolute path; an empty expected value means the lookup returns a
    // null QString.
    QCOMPARE(found, expected.isEmpty() ? QString() : QDir(project).absoluteFilePath(expected));
}

// The rows put a remembered name against a companion default that names a.json, with keyKept
// telling whether the settings entry must survive.
void TestPolicyLookup::findRememberedPolicy_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("rememberedName");
    QTest::addColumn<bool>("withSettings");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("keyKept");

    const QString companion = QStringLiteral(".keltrove={\"user_settings\":{\"default_policy\":\"policy/a.json\"}}");
    QTest::newRow("remembered wins") << QStringList {companion, "policy/a.json=@policy", "policy/b.json=@policy"}
                                     << "b.json" << true << "policy/b.json" << true;
    // A remembered name that no longer is a regular file is dropped from the settings, and the
    // companion default applies.
    QTest::newRow("remembered file deleted")
        << QStringList {companion, "policy/a.json=@policy"} << "b.json" << true << "policy/a.json" << false;
    QTest::newRow("remembered name now a folder") << QStringList {companion, "policy/a.json=@policy", "policy/b.json/"}
                                                  << "b.json" << true << "policy/a.json" << false;
    // Without settings the remembered name is not consulted, and the key is left untouched.
    QTest::newRow("no settings") << QStringList {companion, "policy/a.json=@policy", "policy/b.json=@policy"}
                                 << "b.json" << false << "policy/a.json" << true;
}

void TestPolicyLookup::findRememberedPolicy()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, rememberedName);
    QFETCH(bool, withSettings);
    QFETCH(QString, expected);
    QFETCH(bool, keyKept);

    const QString project = m_dir->filePath(QStringLiteral("Proj"));
    makeTree(project, tree);
    // Written as the same folder in another letter case and with a trailing separator.
    const QString key = lastPolicyFileKey(QDir(project).absoluteFilePath(QStringLiteral("POLICY/")));
    QCOMPARE(key, lastPolicyFileKey(QDir(project).absoluteFilePath(QStringLiteral("policy"))));
    // A time of 100 lies long in the past, so a renewal shows as any larger time.
    m_settings->setValue(key, VxRememberedPolicy {100, rememberedName}.toText());

    const QString found = nimbar::security::findPolicyFile(project, withSettings ? m_settings.get() : nullptr);
    // The expected value is never empty in these rows, so every row finds some file.
    QCOMPARE(found, QDir(project).absoluteFilePath(expected));
    QCOMPARE(m_settings->contains(key), keyKept);
    if (withSettings && keyKept) {
        // Using a remembered policy renews it.
        const VxRememberedPolicy renewed = VxRememberedPolicy::fromText(m_settings->value(key).toString());
        QVERIFY(renewed.time > 100);
        QCOMPARE(renewed.fileName, rememberedName);
    }
}

void TestPolicyLookup::companionMustBeARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/zero") << "device";
    QTest::newRow("link to a companion") << "link";
}

void TestPolicyLookup::companionMustBeARegularFile()
{
    // A FIFO would block the lookup until someone writes to it, /dev/zero
    // would be read without end; a link to a real companion is fine.
    QFETCH(QString, kind);
    const QString project = m_dir->filePath(QStringLiteral("Proj"));
    makeTree(project,
             {"policy/a.json=@policy", "policy/b.json=@policy",
              "real.keltrove={\"user_settings\":{\"default_policy\":\"policy/b.json\"}}"});
    // The companion is made with mkfifo or symlink, not makeTree, so it is not a regular file
    // itself.
    const QByteArray companion = QFile::encodeName(QDir(project).filePath(QStringLiteral(".keltrove")));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(companion.constData(), 0600), 0);
    else if (kind == QLatin1String("device"))
        QCOMPARE(::symlink("/dev/zero", companion.constData()), 0);
    else
        QCOMPARE(::symlink("real.keltrove", companion.constData()), 0);

    // The lookup must come back within 5000 ms, so a lookup stuck on the FIFO or reading /dev/zero
    // fails the case instead of hanging it.
    QVERIFY(sentreltest::returnsWithin(5000, [&] { nimbar::security::findPolicyFile(project, nullptr); }));
    // The relative link points at real.keltrove in the same folder, so its default b.json wins;
    // with a FIFO or device the companion is ignored and a.json, first by name, is found.
    QCOMPARE(nimbar::security::findPolicyFile(project, nullptr),
             QDir(project).absoluteFilePath(kind == QLatin1String("link") ? "policy/b.json" : "policy/a.json"));
}

void TestPolicyLookup::setTargetWritesOnlyPolicies()
{
    const QString folder = m_dir->filePath(QStringLiteral("policy"));
    // A policy with an old target and other members, which must all survive the stamping.
    const QByteArray policy
        = R"({"boot_upgrade":{"firmware":[]},"configurator":{"target":"old","keep":1},"extra":[1,2]})";
    const QByteArray notPolicy = R"({"name":"settings"})";
    const QByteArray array = R"([{"boot_upgrade":{}}])";
    const QByteArray broken = R"({"boot_upgrade":)";
    makeTree(folder,
             {"p.json=" + QString::fromUtf8(policy), "plain.json=" + QString::fromUtf8(notPolicy),
              "list.json=" + QString::fromUtf8(array), "notes.txt=@policy", "q.json={\"boot_upgrade\":{}}"});
    // Owner-only permissions, checked below to stay so after the file is rewritten.
    QFile::setPermissions(QDir(folder).filePath(QStringLiteral("p.json")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Stamps the target into configurator.target of each policy file in the folder and keeps the
    // file's other members.
    QVERIFY_VX(setPolicyFilesTarget(QStringLiteral("orlin64_new"), folder));

    const QJsonObject written
        = QJsonDocument::fromJson(readAll(QDir(folder).filePath(QStringLiteral("p.json")))).object();
    QCOMPARE(written.value("configurator").toObject().value("target").toString(), QStringLiteral("orlin64_new"));
    QCOMPARE(written.value("configurator").toObject().value("keep").toInt(), 1);
    QCOMPARE(written.value("extra").toArray().size(), 2);
    QVERIFY(written.contains("boot_upgrade"));
    // No group or other read bit is added by the rewrite.
    QCOMPARE(QFile::permissions(QDir(folder).filePath(QStringLiteral("p.json")))
                 & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    const QJsonObject second
        = QJsonDocument::fromJson(readAll(QDir(folder).filePath(QStringLiteral("q.json")))).object();
    // q.json had no configurator object, so the stamping creates one.
    QCOMPARE(second.value("configurator").toObject().value("target").toString(), QStringLiteral("orlin64_new"));

    // Files that are not policies are left byte for byte: an object without boot_upgrade, an array
    // and a .txt file.
    QCOMPARE(readAll(QDir(folder).filePath(QStringLiteral("plain.json"))), notPolicy);
    QCOMPARE(readAll(QDir(folder).filePath(QStringLiteral("list.json"))), array);
    QCOMPARE(readAll(QDir(folder).filePath(QStringLiteral("notes.txt"))), kPolicy);

    // A file that is no JSON is reported, and the others are still written.
    makeTree(folder, {"broken.json=" + QString::fromUtf8(broken)});
    const VxError error = setPolicyFilesTarget(QStringLiteral("other"), folder);
    // A failure gives code -1 and a message line "path: reason" ending in a newline.
    QCOMPARE(error.code(), -1);
    QVERIFY2(error.message().startsWith(QDir(folder).filePath(QStringLiteral("broken.json")) + ": "),
             qPrintable(error.message()));
    QVERIFY(error.message().endsWith(QLatin1Char('\n')));
    // The file that does not parse stays as it was, while p.json still gets the new target.
    QCOMPARE(readAll(QDir(folder).filePath(QStringLiteral("broken.json"))), broken);
    QVERIFY(readAll(QDir(folder).filePath(QStringLiteral("p.json"))).contains("\"other\""));
}

void TestPolicyLookup::setTargetReportsReadOnlyFile()
{
    // Read-only files are writable for root.
    SENTREL_RUN_UNPRIVILEGED();
    const QString folder = m_dir->filePath(QStringLiteral("policy"));
    makeTree(folder, {"locked.json=@policy", "p.json=@policy"});
    const QString locked = QDir(folder).filePath(QStringLiteral("locked.json"));
    // Owner read only, so an unprivileged write to it fails.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner));

    const VxError error = setPolicyFilesTarget(QStringLiteral("t"), folder);
    QCOMPARE(error.code(), -1);
    QVERIFY2(error.message().startsWith(locked + ": "), qPrintable(error.message()));
    QCOMPARE(readAll(locked), kPolicy);
    // The failing file stops nothing: the other policy is still stamped.
    QVERIFY(readAll(QDir(folder).filePath(QStringLiteral("p.json"))).contains("\"t\""));
}

// The same 1048576-byte limit as isPolicyFile, checked at the limit and one byte over.
void TestPolicyLookup::setTargetReportsTooBigFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("stamped");
    QTest::newRow("at the limit") << 1048576 << true;
    QTest::newRow("one byte over") << 1048577 << false;
}

void TestPolicyLookup::setTargetReportsTooBigFile()
{
    QFETCH(int, size);
    QFETCH(bool, stamped);
    const QString folder = m_dir->filePath(QStringLiteral("policy"));
    makeTree(folder, {"p.json=@policy"});
    const QString big = QDir(folder).filePath(QStringLiteral("big.json"));
    const QByteArray bytes = paddedJson(kPolicy, size);
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(size));
    }

    const VxError error = setPolicyFilesTarget(QStringLiteral("t"), folder);
    QVERIFY(readAll(QDir(folder).filePath(QStringLiteral("p.json"))).contains("\"t\""));
    // At the limit the big file is stamped with no error; one byte over it is reported with this
    // exact message and left unchanged, while p.json is stamped either way.
    if (stamped) {
        QVERIFY_VX(error);
        QVERIFY(readAll(big).contains("\"t\""));
    } else {
        QCOMPARE(error.code(), -1);
        QCOMPARE(error.message(),
                 big + QStringLiteral(": The file is larger than 1048576 bytes, the limit of a policy file"));
        QCOMPARE(readAll(big), bytes);
    }
}

void TestPolicyLookup::setTargetReportsFailedWrite()
{
#ifdef Q_OS_UNIX
    // A file size limit makes the write fail like a full disk, also for root.
    const QString folder = m_dir->filePath(QStringLiteral("policy"));
    makeTree(folder, {"p.json=@policy"});
    const QString path = QDir(folder).filePath(QStringLiteral("p.json"));

    VxError error;
    {
        // The block ends the limit object's life before the checks read the files back.
        FileSizeLimit limit(16);
        error = setPolicyFilesTarget(QStringLiteral("orlin64"), folder);
    }

    QCOMPARE(error.code(), -1);
    QVERIFY2(error.message().startsWith(path + ": "), qPrintable(error.message()));
    // The failed write leaves the original policy intact.
    QCOMPARE(readAll(path), kPolicy);
    // The folder holds only p.json afterwards, so the failed write leaves no other file behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {"p.json"});
#else
    QSKIP("Needs a file size limit.");
#endif
}

// Runs the cases with a QCoreApplication only, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestPolicyLookup)
#include "tst_policylookup.moc"
