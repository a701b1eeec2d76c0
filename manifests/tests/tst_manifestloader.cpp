/*
 * Tests the manifest loader against fake HTTP servers, local files, named pipes and a temporary
 * home folder, checking the database it builds, the error texts it reports and its completion
 * signal. Each test builds a Load, which wires one loader to its own download manager, error list
 * and database maker and spies on the completion signal. The test then starts the load, waits for
 * exactly one completion and compares the outcome. init gives every test a fresh temporary folder
 * as HOME, holding copies of the pack and local fixture trees, and init and cleanup both clear the
 * two override variables so no test's settings reach the next. The data-driven tests list a server
 * scenario or a pipe path with the texts that must appear, and normalized turns the temporary path
 * and server ports into placeholders so those texts stay stable between runs.
 */
#include "manifests/manifestloader.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/errors_and_log/queryapiresources.h"
#include "environment/packs_and_tools/nimbarrapack.h"
#include "environment/packs_and_tools/nimbarrapackdb.h"
#include "manifests/downloadmanager.h"
#include "manifests/manifestdbmaker.h"
#include "manifests/manifestwriter.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/environment/goldenfile.h"
#include "testsupport/environment/httpfakeserver.h"
#include "testsupport/environment/manifestdump.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QSet>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Fixture root: the build supplies the data folder as a string literal, and "/loader" is appended
// to it at compile time.
const QString kData = QStringLiteral(SENTREL_TEST_DATA_DIR "/loader");

// Copies every file below from to the same relative path below to. Any failed copy ends the whole
// run through qFatal, because the later comparisons would be meaningless. QFile::copy does not
// overwrite an existing target, so the destination must not already hold these files; init's fresh
// temporary folder ensures this.
void copyTree(const QString& from, const QString& to)
{
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        // The relative part is whatever follows from: from ".../loader/pack" and source
        // ".../loader/pack/sub/a.xml" give to + "/sub/a.xml".
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target))
            qFatal("cannot copy %s", qPrintable(source));
    }
}

// Creates missing parent folders and replaces any existing content. A failed open or a short write
// ends the run.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Wraps a single response in a one-element array, the shape each path in these scenarios maps to.
QJsonArray answer(const QJsonObject& one)
{
    return QJsonArray {one};
}

// One load with everything a test looks at afterwards.
struct Load
{
    // Members are built in declaration order: downloads, errors, maker, loader, complete. The
    // loader therefore receives pointers to a download manager and error list that already exist,
    // and the spy attaches only once the loader does. Reordering the fields would break this.
    Load(int mode, const QDir& contentDir, std::shared_ptr<NimbarraPackDb> packs = nullptr)
        : maker(std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1"))))
        , loader(nullptr, &downloads, &errors, std::move(packs), maker, mode, contentDir)
        , complete(&loader, &ManifestLoader::manifestLoadComplete)
    { }

    // Waits for the outcome, then a retry delay more: nothing may follow it.
    bool finished(int timeoutMs = 30000)
    {
        // When the signal has already been counted there is no wait. Otherwise the wait lasts at
        // most timeoutMs.
        const bool arrived = complete.count() > 0 || complete.wait(timeoutMs);
        QTest::qWait(1200);
        // True only for exactly one emission, so a second completion arriving during the extra
        // wait fails the test.
        return arrived && complete.count() == 1;
    }
    // The first argument of the first emission. Call it only after finished() returns true,
    // because with no emission the empty QVariant reads as false.
    bool success() const { return complete.value(0).value(0).toBool(); }
    // The tests compare these as "LEVEL:message" strings, for example "WARNING:…" or "FATAL:…".
    QStringList texts() const { return typedErrorTexts(errors); }

    // The test owns the download manager, which has no parent; serverKilledMidLoad listens to its
    // downloadComplete signal.
    DownloadManager downloads {nullptr};
    QueryAPIErrorList errors;
    std::shared_ptr<ManifestDbMaker> maker;
    ManifestLoader loader;
    QSignalSpy complete;
};

} // namespace

// Each private slot is one test. Qt Test runs init before each test and cleanup after it, and each
// _data function supplies the rows for the test of the same name.
class tst_ManifestLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void endToEnd();
    void faults_data();
    void faults();
    void namedPipes_data();
    void namedPipes();
    void noSourcesNoSignal();
    void cancelDuringARetryWait();
    void serverKilledMidLoad();
    void sameUrlFromTwoSourcesKeepsTheFirstPrecedence();
    void localContentPackRules();
    void localContentSkipsRemotePackManifests();
    void localContentRoundTrip();
    void localContentWithoutASet();

private:
    // Gives the canonical temporary path, or a path below it. Every path the tests build therefore
    // has symlinks resolved, matching the form that normalized replaces with "<tmp>".
    QString tmp(const QString& relative = QString()) const;
    // A pack database holding a single pack, located at the copied "pack" fixture folder.
    std::shared_ptr<NimbarraPackDb> packDb() const;
    QString normalized(QString text, const QList<const HttpFakeServer*>& servers) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ManifestLoader::initTestCase()
{
    // Drops every proxy setting so requests to the local fake servers go straight to 127.0.0.1.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    registerQueryApiResources();
}

void tst_ManifestLoader::init()
{
    // Replacing the pointer destroys the previous test's QTemporaryDir and removes its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(tmp("home")));
    // HOME points into the temporary folder, so the loader finds only the manifest.loc files a
    // test writes itself.
    qputenv("HOME", tmp("home").toLocal8Bit());
    qunsetenv("VxManifestLocOverride");
    qunsetenv("VxRemoteManifestOverride");
    // The copies are made fresh for each test, so a test may overwrite pack/manifest.xml or other
    // fixture files without affecting the next one.
    copyTree(kData + QStringLiteral("/pack"), tmp("pack"));
    copyTree(kData + QStringLiteral("/local"), tmp("local"));
    copyTree(kData + QStringLiteral("/local2"), tmp("local2"));
}

void tst_ManifestLoader::cleanup()
{
    qunsetenv("VxManifestLocOverride");
    qunsetenv("VxRemoteManifestOverride");
}

QString tst_ManifestLoader::tmp(const QString& relative) const
{
    return relative.isEmpty() ? QDir(m_dir->path()).canonicalPath()
                              : QDir(m_dir->path()).canonicalPath() + QLatin1Char('/') + relative;
}

std::shared_ptr<NimbarraPackDb> tst_ManifestLoader::packDb() const
{
    auto packs = std::make_shared<NimbarraPackDb>();
    NimbarraPack pack;
    pack.guid = QStringLiteral("guid-a");
    pack.featureId = QStringLiteral("techpack-a");
    pack.location = QDir(tmp("pack"));
    packs->addPack(pack);
    return packs;
}

QString tst_ManifestLoader::normalized(QString text, const QList<const HttpFakeServer*>& servers) const
{
    text.replace(tmp(), QStringLiteral("<tmp>"));
    for (int i = 0; i < servers.size(); ++i)
        text.replace(QStringLiteral("127.0.0.1:%1").arg(servers.at(i)->port()), QStringLiteral("<server%1>").arg(i));
    return text;
}

void tst_ManifestLoader::endToEnd()
{
    // The plain server serves the system fixture folder. The TLS server set up below serves the
    // copied local folder using a self-signed certificate generated in the temporary folder.
    HttpFakeServer system(kData + QStringLiteral("/system"));
    QVERIFY2(system.start(), qPrintable(system.errorText()));
    QString certificate;
    QString key;
    QString error;
    QVERIFY2(HttpFakeServer::makeSelfSignedCertificate(tmp(), &certificate, &key, &error), qPrintable(error));
    HttpFakeServer secure(tmp("local"));
    secure.setTls(certificate, key);
    QVERIFY2(secure.start(), qPrintable(secure.errorText()));

    qputenv("VxRemoteManifestOverride", system.url("/super.xml").toString().toUtf8());
    // A comment, a blank line, a " #" entry, https, a relative path and file:.
    writeFile(tmp("home/.nimbarra/manifest.loc"),
              "# my own content\n\n #not a comment\n" + secure.url("/super.xml").toString().toUtf8()
                  + "\n../../local/super.xml\r\nfile://" + tmp("local2/super.xml").toUtf8() + "\n");

    // Mode 1 with the pack database, so the pack's manifest is also read alongside the system and
    // user sources.
    Load load(1, QDir(tmp("lcs")), packDb());
    QStringList verbose;
    // Records each progress line as "<level> <text>" for the checks below.
    connect(&load.loader, &ManifestLoader::verboseOutput, this,
            [&](int level, const QString& text) { verbose << QStringLiteral("%1 %2").arg(level).arg(text); });
    QVERIFY(load.loader.load(nullptr));
    QVERIFY(load.finished());
    QVERIFY2(load.success(), qPrintable(load.texts().join('\n')));

    // The maker keeps the same URL lists as the loader.
    QCOMPARE(load.maker->superManifestUrls(), load.loader.parsedSuperManifests());
    QCOMPARE(load.maker->manifestUrls(), load.loader.receivedManifests());
    // The URL lists are appended to the dump, so the golden file also fixes the order of the
    // super-manifests and manifest pairs.
    QString dump = dumpDatabase(*load.maker, load.errors);
    for (const QUrl& url : load.maker->superManifestUrls())
        dump += QStringLiteral("super-manifest %1\n").arg(url.toString());
    for (const auto& pair : load.maker->manifestUrls())
        dump += QStringLiteral("manifest %1 -> %2\n").arg(pair.first.toString(), pair.second.toString());
    QVERIFY(matchesGolden(kData + QStringLiteral("/expected-endtoend.txt"), normalized(dump, {&system, &secure})));

    // What the list named, as the progress reports it.
    QVERIFY(verbose.contains(QStringLiteral("3 Found user super-manifest(s):")));
    QVERIFY(verbose.contains(
        QStringLiteral("3 Processing manifest loc file '%1'").arg(tmp("home/.nimbarra/manifest.loc"))));
    // A count of one per file shows that no system manifest was fetched twice, even though several
    // sources are read.
    QCOMPARE(system.hits("/super.xml"), 1);
    QCOMPARE(system.hits("/dependencies-manifest.xml"), 1);
    QCOMPARE(system.hits("/capabilities-manifest.json"), 1);
}

void tst_ManifestLoader::faults_data()
{
    // Each row gives the system server's scenario, the expected success flag, the texts that must
    // appear and the groups that must be missing.
    QTest::addColumn<QJsonObject>("scenario"); // for the system server, beside its files
    QTest::addColumn<bool>("success");
    QTest::addColumn<QStringList>("expected"); // error texts that must be there ("<server0>" for the server)
    QTest::addColumn<QStringList>("absentGroups");

    // Builds a scenario body for a super-manifest whose middleware list holds the given entries.
    const auto super = [](const QString& middlewareEntry) {
        return QJsonObject {{"body",
                             "<super-manifest><middleware-manifest-list>" + middlewareEntry
                                 + "</middleware-manifest-list></super-manifest>"}};
    };
    // TMPDIR stands for the test's folder in the scenario, <tmp> in the texts.
    const QString secret = QStringLiteral("TMPDIR/local/local-apps.xml");

    // A remote super-manifest may not name local files: the file: entry only produces a warning,
    // and app-local, defined by that local file, stays absent.
    QTest::newRow("remote super-manifest naming file: URLs")
        << QJsonObject {{"/super.xml",
                         answer(
                             super("<middleware-manifest capability-url=\"file://" + secret + "\"><uri>file://" + secret
                                   + "</uri></middleware-manifest>"
                                   + "<middleware-manifest><uri>middleware-manifest.xml</uri></middleware-manifest>"))}}
        << true
        << QStringList {"WARNING:The URL 'file://<tmp>/local/local-apps.xml' named by the remote super-manifest "
                        "'http://<server0>/super.xml' is not an http or https "
                        "URL. This URL will be ignored."}
        << QStringList {"app-local"};
    // A missing capabilities file only warns, so no group is expected to be absent.
    QTest::newRow("capabilities 404 still completes")
        << QJsonObject {{"/super.xml",
                         answer(super("<middleware-manifest capability-url=\"missing.json\">"
                                      "<uri>middleware-manifest.xml</uri></middleware-manifest>"))}}
        << true
        << QStringList {"WARNING:Error downloading 'http://<server0>/missing.json' -- Error transferring "
                        "http://<server0>/missing.json - server replied: Not Found"}
        << QStringList();
    // When the only super-manifest cannot be parsed, the load fails: the parse error comes first,
    // then the FATAL text, and no group is loaded.
    QTest::newRow("only invalid XML")
        << QJsonObject {{"/super.xml", answer({{"body", "<super-manifest><oops></super-manifest>"}})}} << false
        << QStringList {"ERROR:Error parsing super-manifest -- ERROR:XML error parsing 'http://<server0>/super.xml'. "
                        "Location 1,39. Error: Opening and ending tag mismatch.",
                        "FATAL:all super manifests were invalid, no data loaded"}
        << QStringList {"core-lib"};
    QTest::newRow("manifest cut four times")
        << QJsonObject {{"/middleware-manifest.xml",
                         answer({{"body", "<middleware version=\"2.0\"/>"}, {"cutAfter", 5}})}}
        << true
        << QStringList {"WARNING:Error downloading 'http://<server0>/middleware-manifest.xml' -- Connection closed"}
        << QStringList {"core-lib"};
    // The stall reaches the 300 ms transfer timeout that faults sets, which is why the message
    // names 300 ms.
    QTest::newRow("manifest stalled past the time-out")
        << QJsonObject {{"/middleware-manifest.xml",
                         answer({{"body", "<middleware version=\"2.0\"/>"}, {"stallAfter", 5}})}}
        << true
        << QStringList {"WARNING:Error downloading 'http://<server0>/middleware-manifest.xml' -- Download timed out: "
                        "no "
                        "data for 300 ms"}
        << QStringList {"core-lib"};
    // A redirect whose Location cannot be parsed ends that download with a warning, and its group
    // is missing.
    QTest::newRow("garbage Location")
        << QJsonObject {{"/middleware-manifest.xml",
                         answer({{"status", 302}, {"headers", QJsonObject {{"Location", "http://[zz"}}}})}}
        << true
        << QStringList {"WARNING:Error downloading 'http://<server0>/middleware-manifest.xml' -- Redirect URL is not "
                        "valid"}
        << QStringList {"core-lib"};
    QTest::newRow("closed without an answer")
        << QJsonObject {{"/app-manifest.xml", answer({{"close", true}})}} << true
        << QStringList {"WARNING:Error downloading 'http://<server0>/app-manifest.xml' -- Connection closed"}
        << QStringList {"app-hello"};
    // Qt gives no sign of a chunk size it cannot read and ends the body
    // there: the manifest so cut ends in the reader's error.
    QTest::newRow("malformed chunk size")
        << QJsonObject {{"/middleware-manifest.xml",
                         answer(
                             {{"chunked", "1a\r\n<middleware version=\"2.0\">\r\nzz\r\n</middleware>\r\n0\r\n\r\n"}})}}
        << true
        << QStringList {"WARNING:XML error parsing 'http://<server0>/middleware-manifest.xml'. Location 1,26. Error: "
                        "Premature end of document. [url: http://<server0>/middleware-manifest.xml, line: 1]"}
        << QStringList {"core-lib"};
}

void tst_ManifestLoader::namedPipes_data()
{
    // Each row makes one path a FIFO, optionally writes manifest.loc, and says which load call to
    // make, what it should return and which texts must appear.
    QTest::addColumn<QString>("pipe"); // below the test's folder
    QTest::addColumn<QByteArray>("loc"); // manifest.loc, TMPDIR for the test's folder
    QTest::addColumn<bool>("packs");
    QTest::addColumn<bool>("localContent"); // loadLocalContent in mode 2, else load in mode 1
    QTest::addColumn<bool>("loaded"); // what the call returns; false: no signal follows
    QTest::addColumn<QStringList>("expected"); // "<tmp>" for the test's folder

    // Builds the expected refusal text for a FIFO at path, opened in the given role.
    const auto refused = [](const QString& path, const QString& role) {
        return QStringLiteral(
                   "cannot download URL 'file://<tmp>/%1' as %2 - Error opening <tmp>/%1: not a regular file")
            .arg(path, role);
    };
    QTest::newRow("manifest.loc entry") << "fifo.xml" << QByteArray("TMPDIR/fifo.xml\n") << false << false << true
                                        << QStringList {"WARNING:" + refused("fifo.xml", "super manifest file")};
    QTest::newRow("pack manifest.xml") << "pack/manifest.xml" << QByteArray() << true << false << true
                                       << QStringList {"WARNING:"
                                                       + refused("pack/manifest.xml", "super manifest file")};
    // A FIFO as the only local content super-manifest makes loadLocalContent return false with a
    // FATAL text, and no signal follows.
    QTest::newRow("local content super-manifest")
        << "lcs/manifests-v2.X/super-manifest-fv2.xml" << QByteArray() << false << true << false
        << QStringList {"WARNING:" + refused("lcs/manifests-v2.X/super-manifest-fv2.xml", "super manifest file"),
                        "FATAL:error - no valid super manifest files were located"};
    // A FIFO named by a super-manifest counts as an ERROR for that manifest only; the load itself
    // still succeeds.
    QTest::newRow("manifest named by a local super-manifest")
        << "local2/boards.xml" << QByteArray() << false << false << true
        << QStringList {"ERROR:" + refused("local2/boards.xml", "manifest file")};
}

void tst_ManifestLoader::namedPipes()
{
    QFETCH(QString, pipe);
    QFETCH(QByteArray, loc);
    QFETCH(bool, packs);
    QFETCH(bool, localContent);
    QFETCH(bool, loaded);
    QFETCH(QStringList, expected);

    // Qt opens a local file blocking: a named pipe would hold the load, and
    // the window with it, until a writer came.
    QFile::remove(tmp(pipe));
    QVERIFY(QDir().mkpath(QFileInfo(tmp(pipe)).absolutePath()));
    // mkfifo fails if the path exists, so the file is removed just above; in the pack row, init
    // has already copied a pack/manifest.xml there. Mode 0600 lets only the owner read and write.
    QCOMPARE(::mkfifo(QFile::encodeName(tmp(pipe)).constData(), 0600), 0);
    if (!loc.isEmpty())
        writeFile(tmp("home/.nimbarra/manifest.loc"), loc.replace("TMPDIR", tmp().toUtf8()));
    // The remote override names a local file, so this test needs no server.
    qputenv("VxRemoteManifestOverride", tmp("local2/super.xml").toUtf8());
    const int mode = localContent ? 2 : 1;
    const auto start
        = [&](Load& load) { return localContent ? load.loader.loadLocalContent(nullptr) : load.loader.load(nullptr); };

    // First in a copy of the test: the load must end, not wait on the pipe.
    QVERIFY(sentreltest::returnsWithin(60000, [&] {
        // This first Load is destroyed when the lambda returns, before the second one is built
        // below.
        Load load(mode, QDir(tmp("lcs")), packs ? packDb() : nullptr);
        if (start(load))
            load.complete.wait(30000);
    }));
    Load load(mode, QDir(tmp("lcs")), packs ? packDb() : nullptr);
    QCOMPARE(start(load), loaded);
    if (loaded) {
        QVERIFY(load.finished());
        QVERIFY2(load.success(), qPrintable(load.texts().join('\n')));
    } else {
        // Gives a stray signal time to arrive before the test checks that none came.
        QTest::qWait(300);
        QCOMPARE(load.complete.count(), 0);
    }
    // Only the temporary path is replaced here, since these rows use no server.
    const QStringList texts = normalized(load.texts().join(QLatin1Char('\n')), {}).split(QLatin1Char('\n'));
    for (const QString& text : expected)
        QVERIFY2(texts.contains(text), qPrintable(texts.join('\n')));
}

void tst_ManifestLoader::faults()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(bool, success);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absentGroups);

    HttpFakeServer system(kData + QStringLiteral("/system"));
    // The scenario is serialized, TMPDIR is replaced as text, and the result is parsed again, so
    // the placeholder is replaced at any depth of the JSON.
    const QByteArray json = QJsonDocument(scenario).toJson().replace("TMPDIR", tmp().toUtf8());
    system.setScenario(QJsonDocument::fromJson(json).object());
    QVERIFY2(system.start(), qPrintable(system.errorText()));
    qputenv("VxRemoteManifestOverride", system.url("/super.xml").toString().toUtf8());

    Load load(1, QDir(tmp("lcs")));
    // A short timeout keeps the stall row fast and fixes the "300 ms" in its expected text.
    load.loader.setTransferTimeout(300);
    QVERIFY(load.loader.load(nullptr));
    QVERIFY(load.finished());
    QCOMPARE(load.success(), success);
    const QStringList texts = normalized(load.texts().join(QLatin1Char('\n')), {&system}).split(QLatin1Char('\n'));
    for (const QString& text : expected)
        QVERIFY2(texts.contains(text), qPrintable(texts.join('\n')));
    // A manifest that failed in any way must contribute no group.
    for (const QString& id : absentGroups)
        QVERIFY2(!load.maker->findGroup(id), qPrintable(id));
}

void tst_ManifestLoader::noSourcesNoSignal()
{
    // A value that is not a URL leaves no super-manifest to load. load returns false and never
    // emits the completion signal.
    qputenv("VxRemoteManifestOverride", "%zz");
    Load load(1, QDir(tmp("lcs")));
    QVERIFY(!load.loader.load(nullptr));
    QTest::qWait(300);
    QCOMPARE(load.complete.count(), 0);
    QCOMPARE(load.texts(),
             QStringList(
                 {"ERROR:Invalid super manifest URI: []", "FATAL:error - no valid super manifest files were located"}));
}

void tst_ManifestLoader::cancelDuringARetryWait()
{
    HttpFakeServer system(kData + QStringLiteral("/system"));
    // Every request for the middleware manifest returns 503, which makes the loader wait before
    // retrying.
    system.setScenario({{"/middleware-manifest.xml", answer({{"status", 503}})}});
    QVERIFY2(system.start(), qPrintable(system.errorText()));
    qputenv("VxRemoteManifestOverride", system.url("/super.xml").toString().toUtf8());

    Load load(1, QDir(tmp("lcs")));
    const auto token = std::make_shared<NbkCancelToken>();
    QVERIFY(load.loader.load(token));
    // The first 503 has been served; the cancel below then falls inside the retry wait.
    QVERIFY(QTest::qWaitFor([&] { return system.hits("/middleware-manifest.xml") == 1; }, 10000));
    QTest::qWait(100);
    token->cancel();
    // A cancelled load is no success, whatever arrived before the cancel.
    QVERIFY(load.finished());
    QVERIFY(!load.success());
    QVERIFY2(load.texts().contains(QStringLiteral("FATAL:Operation canceled")), qPrintable(load.texts().join('\n')));
    // A single hit shows that the cancel stopped the retry and no second request was made.
    QCOMPARE(system.hits("/middleware-manifest.xml"), 1);
}

void tst_ManifestLoader::serverKilledMidLoad()
{
    HttpFakeServer system(kData + QStringLiteral("/system"));
    // The middleware manifest answers only after a delay, so its request is still open when the
    // server is killed.
    system.setScenario({{"/middleware-manifest.xml", answer({{"delay", 20000}})}});
    QVERIFY2(system.start(), qPrintable(system.errorText()));
    qputenv("VxRemoteManifestOverride", system.url("/super.xml").toString().toUtf8());

    Load load(1, QDir(tmp("lcs")));
    QSet<QString> received;
    connect(&load.downloads, &DownloadManager::downloadComplete, this,
            [&](int, const QUrl& orig) { received << orig.path(); });
    QVERIFY(load.loader.load(nullptr));
    // The server logs a request before it answers: kill it only once every
    // other answer has reached the loader and the middleware one is pending.
    const QSet<QString> answered {"/super.xml", "/capabilities-manifest.json", "/app-manifest.xml",
                                  "/dependencies-manifest.xml", "/boards/board-manifest.xml"};
    QVERIFY2(
        QTest::qWaitFor([&] { return received == answered && system.hits("/middleware-manifest.xml") == 1; }, 15000),
        qPrintable(system.requests().join(' ')));
    // Killing the server ends the pending middleware request, and that manifest's download fails
    // with "Connection refused".
    system.kill();
    QVERIFY(load.finished());
    // The load still succeeds: app-hello comes from a completed manifest, and core-lib, from the
    // failed one, is missing.
    QVERIFY(load.success());
    QVERIFY(load.maker->findGroup(QStringLiteral("app-hello")));
    QVERIFY(!load.maker->findGroup(QStringLiteral("core-lib")));
    QVERIFY2(load.texts().filter(QStringLiteral("middleware-manifest.xml' -- Connection refused")).size() == 1,
             qPrintable(load.texts().join('\n')));
    // The middleware download never completed, so nothing was added to the set of completed paths.
    QCOMPARE(received, answered);
}

void tst_ManifestLoader::sameUrlFromTwoSourcesKeepsTheFirstPrecedence()
{
    // The system super-manifest also listed in manifest.loc is read once, as local content.
    const QString super = tmp("local2/super.xml");
    // The same file serves as both the remote override and the single entry in
    // home/.Nimbarra/manifest.loc.
    qputenv("VxRemoteManifestOverride", super.toUtf8());
    writeFile(tmp("home/.Nimbarra/manifest.loc"), super.toUtf8() + "\n");
    Load load(1, QDir(tmp("lcs")));
    QVERIFY(load.loader.load(nullptr));
    QVERIFY(load.finished());
    QVERIFY(load.success());
    // Although two sources name this file, it appears only once among the parsed super-manifests.
    QCOMPARE(load.loader.parsedSuperManifests(), QList<QUrl> {QUrl::fromLocalFile(super)});
    QCOMPARE(load.maker->findGroup(QStringLiteral("KIT_LOCAL"))->precedence(), 2);
}

void tst_ManifestLoader::localContentPackRules()
{
    // The local content set is the system source in mode 2: the system
    // middleware manifest, written there as "middleware-manifest.xml".
    const QString set = tmp("lcs/manifests-v2.X");
    // The local content set is filled with the system fixture plus a copy of its super.xml, stored
    // under the file name that mode 2 reads.
    copyTree(kData + QStringLiteral("/system"), set);
    writeFile(set + QStringLiteral("/super-manifest-fv2.xml"),
              readFileBytes(kData + QStringLiteral("/system/super.xml")));

    // Pack first, system after: the system group replaces the pack's.
    {
        Load load(2, QDir(tmp("lcs")), packDb());
        QVERIFY(load.loader.load(nullptr));
        QVERIFY(load.finished());
        QVERIFY(load.success());
        QVERIFY(load.maker->findGroup(QStringLiteral("shared-sys")));
        QVERIFY(!load.maker->findGroup(QStringLiteral("shared-pack")));
        QVERIFY(load.maker->findGroup(QStringLiteral("pack-lib")));
    }
    // A system group already there: the pack's is dropped.
    {
        Load load(2, QDir(tmp("lcs")), packDb());
        // This group is stored in the maker before the load starts, so it is already present when
        // the pack's groups arrive.
        auto stored = std::make_shared<LibGroup>(nullptr, QStringLiteral("shared-early"), QStringLiteral("Early"),
                                                 QUrl(QStringLiteral("https://git.example.invalid/x/shared")),
                                                 QString(), QString(), QString(), QString(), QString(), QString(), 0, 1,
                                                 false, 0, QVector<CapabilityDef>());
        stored->addItem(QStringLiteral("1"), QStringLiteral("release-v1.0.0"), QString(), QString(), {FV2}, Version(),
                        Version(), QString(), QString(), QString(), QUrl(), false, 0, 1, false, 0);
        // addGroup returns an empty result here, meaning the group was accepted.
        QVERIFY(load.maker->addGroup(stored).isEmpty());
        QVERIFY(load.loader.load(nullptr));
        QVERIFY(load.finished());
        QVERIFY(!load.maker->findGroup(QStringLiteral("shared-pack")));
        QVERIFY(load.maker->findGroup(QStringLiteral("shared-early")));
    }
}

void tst_ManifestLoader::localContentSkipsRemotePackManifests()
{
    // Replaces the pack's manifest with one remote entry and one local entry.
    writeFile(tmp("pack/manifest.xml"),
              "<super-manifest><middleware-manifest-list>"
              "<middleware-manifest><uri>https://host.invalid/remote.xml</uri></middleware-manifest>"
              "<middleware-manifest><uri>middleware-manifest.xml</uri></middleware-manifest>"
              "</middleware-manifest-list></super-manifest>");
    Load load(2, QDir(tmp("lcs")), packDb());
    QVERIFY(load.loader.load(nullptr));
    QVERIFY(load.finished());
    // The remote entry is skipped with an INFO text, but the local entry still loads, so pack-lib
    // is present and the load succeeds.
    QVERIFY(load.success());
    QVERIFY(load.texts().contains(
        QStringLiteral("INFO:The manifest (https://host.invalid/remote.xml) from the supermanifest (%1) is a remote "
                       "resource. While in Local Content mode, remote resources referred to by Tech Packs are skipped. "
                       "If you want to include these resources in your Local Content, use the velmora to add these "
                       "resources.")
            .arg(QUrl::fromLocalFile(tmp("pack/manifest.xml")).toString())));
    QVERIFY(load.maker->findGroup(QStringLiteral("pack-lib")));
}

void tst_ManifestLoader::localContentRoundTrip()
{
    // Everything at one precedence, as a local-content load reads it back.
    HttpFakeServer system(kData + QStringLiteral("/system"));
    QVERIFY2(system.start(), qPrintable(system.errorText()));
    qputenv("VxRemoteManifestOverride", system.url("/super.xml").toString().toUtf8());
    // A mode 1 load from the system server supplies the database that is written out and then read
    // back.
    Load original(1, QDir(tmp("lcs")));
    QVERIFY(original.loader.load(nullptr));
    QVERIFY(original.finished());
    QVERIFY(original.success());

    const QString set = tmp("lcs/manifests-v2.X");
    QVERIFY(QDir().mkpath(set));
    QueryAPIErrorList writeErrors;
    // Writes the loaded database as a local content set into the folder that mode 2 reads.
    ManifestWriter().write(original.maker, {}, QDir(set), &writeErrors);
    QVERIFY(writeErrors.isEmpty());

    Load again(2, QDir(tmp("lcs")));
    QVERIFY(again.loader.loadLocalContent(nullptr));
    QVERIFY(again.finished());
    QVERIFY2(again.success(), qPrintable(again.texts().join('\n')));
    // Reading the written set back must produce an identical dump.
    QCOMPARE(dumpDatabase(*again.maker, {}), dumpDatabase(*original.maker, {}));
    QCOMPARE(again.loader.parsedSuperManifests(), QList<QUrl> {QUrl::fromLocalFile(set + "/super-manifest-fv2.xml")});
}

void tst_ManifestLoader::localContentWithoutASet()
{
    // The lcs folder holds no set at all in this test.
    Load load(2, QDir(tmp("lcs")));
    QVERIFY(load.loader.loadLocalContent(nullptr));
    QVERIFY(load.finished());
    QVERIFY(load.success());
    // With no set, the loader falls back to a built-in empty super-manifest. The call still
    // returns true, and the load succeeds.
    QCOMPARE(load.loader.parsedSuperManifests(),
             QList<QUrl> {QUrl(QStringLiteral("qrc:///manifests/empty-super-manifest.xml"))});
    // The only text is the warning about the missing set file.
    QCOMPARE(load.texts().size(), 1);
    QVERIFY2(load.texts().first().startsWith(QStringLiteral("WARNING:cannot download URL 'file://%1' as super manifest "
                                                            "file - ")
                                                 .arg(tmp("lcs/manifests-v2.X/super-manifest-fv2.xml"))),
             qPrintable(load.texts().first()));
}

// A Qt Test entry point without a GUI. Its event loop drives the network, timers and signal waits
// used above.
QTEST_GUILESS_MAIN(tst_ManifestLoader)
#include "tst_manifestloader.moc"
