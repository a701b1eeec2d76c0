/*
 * Tests the manifest-loading step of the environment against a fixture installation on disk. init
 * builds a fresh temporary installation and writes a tech pack whose super-manifest names a
 * middleware manifest. It also points the remote super-manifest override at a local empty file.
 * Each test then writes that middleware manifest, creates an environment through the factory,
 * loads with the synchronous manifest flags, and checks the manifest database, the typed error
 * texts and the dataReady/dataLoadError signal counts. createEnv reads the fixture's folders, so
 * it only works after init has run, and cleanup resets the variables and pack-folder overrides a
 * test may have changed. One test swaps the local super-manifest for a fake HTTP server so it can
 * cancel a download mid-load, and the last pair calls the static tech-pack URI parser directly.
 */
#include "environment/installation/environmentfactory.h"
#include "environment/installation/inimbarraenv.h"
#include "environment/installation/nimbarraenv.h"
#include "environment/installation/wellknownfolders.h"
#include "manifests/manifestdb.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/environment/httpfakeserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Lets unique_ptr hand an environment back through the factory's destroy function instead of
// delete, pairing with the factory call in createEnv.
struct EnvDeleter
{
    void operator()(INimbarraEnv* env) const { destroyNimbarraEnv(env); }
};
using EnvPtr = std::unique_ptr<INimbarraEnv, EnvDeleter>;

// Keeps, in their original order, the errors whose type is at or above the given severity; the
// result is empty when none qualify, which techPackGroupTakesThePackFile relies on to assert that
// nothing of warning level or worse was reported.
QueryAPIErrorList errorsOfAtLeast(const QueryAPIErrorList& errors, int severity)
{
    QueryAPIErrorList found;
    for (const QueryAPIError& error : errors) {
        if (error.type() >= severity)
            found.append(error, true);
    }
    return found;
}

// Asks only for manifest data, loaded synchronously; the dataReady check in techPackUris shows
// that pack data is loaded along with it.
const LoadFlags kManifests = LoadFlags::SYNCHRONOUS | LoadFlags::MANIFEST_DATA;

// A super-manifest with no lists, used as the remote super-manifest so a load reads a local file
// and needs no server.
const QByteArray kEmptySuperManifest = "<super-manifest version=\"2.0\"/>\n";

// The pack's super-manifest names one middleware manifest beside it.
const QByteArray kPackSuperManifest = "<super-manifest version=\"2.0\"><middleware-manifest-list><middleware-manifest>"
                                      "<uri>middleware-manifest.xml</uri></middleware-manifest>"
                                      "</middleware-manifest-list></super-manifest>\n";

// Emits one middleware entry per URI, numbered from 1: for two URIs the first becomes id lib-1
// named 'Lib 1' and the second lib-2 named 'Lib 2'. Every entry gets the same single version 1 and
// commit, so the tests differ only in their URIs.
QByteArray middleware(const QStringList& uris)
{
    QByteArray text = "<middleware version=\"2.0\">\n";
    int n = 0;
    for (const QString& uri : uris) {
        ++n;
        text += "<middleware><name>Lib " + QByteArray::number(n) + "</name><id>lib-" + QByteArray::number(n)
            + "</id><uri>" + uri.toUtf8()
            + "</uri><versions><version flow_version=\"2.0\"><num>1</num><commit>release-v1.0.0</commit>"
              "</version></versions></middleware>\n";
    }
    return text + "</middleware>\n";
}

} // namespace

class tst_ManifestDataStep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void techPackUris_data();
    void techPackUris();
    void techPackGroupTakesThePackFile();
    void offlineModeIsRefused();
    void cancelMidLoadEndsInAnError();
    void parseTechPackUri_data();
    void parseTechPackUri();

private:
    EnvPtr createEnv();
    // The fixture folder of pack 'techpack-a'; the expected warnings in techPackUris_data use
    // '<pack>' in its place.
    QString packDir() const { return m_fixture->packDir(QStringLiteral("techpack-a")); }

    // Replaced in every init, which destroys the previous temporary folder along with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FixtureInstallation> m_fixture;
};

void tst_ManifestDataStep::initTestCase()
{
    // Cleared once for the whole run so the request to the local fake server in
    // cancelMidLoadEndsInAnError goes straight to it and not through a proxy from the environment.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void tst_ManifestDataStep::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_fixture = std::make_unique<FixtureInstallation>(m_dir->path());
    m_fixture->buildStandard();
    // No manifest.loc: the home folder is the test's own.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("home"))));
    // HOME points at a fresh folder per test, so whatever the environment reads from home starts
    // empty each time.
    qputenv("HOME", m_dir->filePath(QStringLiteral("home")).toLocal8Bit());
    qunsetenv("VxManifestLocOverride");
    // With the location override cleared and the remote super-manifest set to a local file, a test
    // stays off the network unless it sets its own server URL.
    qputenv("VxRemoteManifestOverride",
            m_fixture->writeFile(QStringLiteral("system/super.xml"), kEmptySuperManifest).toUtf8());
    // The pack's top manifest names middleware-manifest.xml beside it, which each test writes with
    // its own URIs before creating the environment.
    m_fixture->writeFile(packDir() + QStringLiteral("/manifest.xml"), kPackSuperManifest);
    // Gives the pack a real file under content/lib, so a URI for content/lib resolves to an
    // existing location while content/gone does not.
    m_fixture->writeFile(packDir() + QStringLiteral("/content/lib/README.md"), "lib\n");
}

void tst_ManifestDataStep::cleanup()
{
    // VxRemoteManifestOverride is unset here even though init sets it again, because
    // cancelMidLoadEndsInAnError replaces it with a server URL.
    for (const char* name : {"VX_TOOLS_PATHS", "VxRemoteManifestOverride"})
        qunsetenv(name);
    // Empty strings reset the process-wide pack folder overrides that the @TEST_CVN_* arguments of
    // createEnv apply.
    setAllUsersPackDirOverride(QString());
    setUserPackDirOverride(QString());
}

EnvPtr tst_ManifestDataStep::createEnv()
{
    // The @TEST_* arguments point the environment at the fixture's tools and registry folders. The
    // QByteArrays must outlive argv, since argv only holds pointers into their data.
    QList<QByteArray> arguments {"prog", "@TEST_TOOLS_DIR=" + m_fixture->toolsDir().toLocal8Bit(),
                                 "@TEST_CVN_USER_DIR=" + m_fixture->userRegistryDir().toLocal8Bit(),
                                 "@TEST_CVN_ALL_DIR=" + m_fixture->allUsersRegistryDir().toLocal8Bit()};
    QVector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.append(argument.data());
    // Three override warnings (one per @TEST_ argument) and two pack scanner notices are expected;
    // an ignored message that never arrives fails the test, so these counts must follow the
    // arguments.
    for (int i = 0; i < 3; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^TESTVAR OVERRIDE: ")));
    for (int i = 0; i < 2; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^PackScanner: using the ")));
    EnvPtr env(createNimbarraEnv(0, argv.size(), argv.data()));
    // Every test starts in Direct mode whatever the settings say; offlineModeIsRefused switches it
    // afterwards.
    env->setOperatingMode(Direct);
    return env;
}

void tst_ManifestDataStep::techPackUris_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("warning"); // "<pack>": the pack folder

    // guid-a is the fixture pack's id and content/lib exists, so the group is kept and nothing is
    // warned.
    QTest::newRow("present") << "techpack:guid-a/content/lib" << true << QString();
    QTest::newRow("pack not loaded")
        << "techpack:guid-zz/content/lib" << false
        << "WARNING:The manifest group 'Lib 1' referenced pack id 'guid-zz' which was not loaded, this manifest group "
           "was not included in the active set of content";
    QTest::newRow("file not there")
        << "techpack:guid-a/content/gone" << false
        << "WARNING:The manifest group 'Lib 1' referenced a location '<pack>/content/gone' in pack 'guid-a' that was "
           "not present, this manifest group was not included in the active set of content";
    // A manifest may name only files of the pack itself.
    QTest::newRow("outside the pack")
        << "techpack:guid-a/../../user-reg/techpack-a.json" << false
        << "WARNING:The manifest group 'Lib 1' referenced a location '<pack>/../../user-reg/techpack-a.json' in pack "
           "'guid-a' that was not present, this manifest group was not included in the active set of content";
}

void tst_ManifestDataStep::techPackUris()
{
    QFETCH(QString, uri);
    QFETCH(bool, kept);
    QFETCH(QString, warning);

    m_fixture->writeFile(packDir() + QStringLiteral("/middleware-manifest.xml"), middleware({uri}));
    EnvPtr env = createEnv();
    QSignalSpy ready(env.get(), &INimbarraEnv::dataReady);
    QSignalSpy failed(env.get(), &INimbarraEnv::dataLoadError);

    // The load is synchronous, so both signals have already fired when the call returns and the
    // spies can be read without waiting.
    QVERIFY(env->loadEnvironmentData(kManifests));
    QCOMPARE(ready.count(), 1);
    // The signal carries the flags actually loaded: NBK_PACKS comes along although only
    // SYNCHRONOUS and MANIFEST_DATA were requested.
    QCOMPARE(ready.at(0).at(0).value<LoadFlags>(), LoadFlags::NBK_PACKS | LoadFlags::MANIFEST_DATA);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(bool(env->manifestDb()->findGroup(QStringLiteral("lib-1"))), kept);
    // Only warnings are compared, so informational or debug texts from the load do not affect the
    // result.
    const QStringList texts = typedErrorTexts(env->errors()).filter(QStringLiteral("WARNING:"));
    // replace edits warning in place, putting the real pack folder where '<pack>' stands; an empty
    // warning means the load must produce no warning at all.
    QCOMPARE(texts, warning.isEmpty() ? QStringList() : QStringList {warning.replace("<pack>", packDir())});
}

void tst_ManifestDataStep::techPackGroupTakesThePackFile()
{
    // lib-1 has a tech-pack URI and lib-2 an ordinary remote git URI, so the test can contrast
    // what the load sets on each.
    m_fixture->writeFile(packDir() + QStringLiteral("/middleware-manifest.xml"),
                         middleware({QStringLiteral("techpack:guid-a/content/lib"),
                                     QStringLiteral("https://git.example.invalid/libs/plain.git")}));
    EnvPtr env = createEnv();
    QVERIFY(env->loadEnvironmentData(kManifests));
    QVERIFY2(errorsOfAtLeast(env->errors(), QueryAPIError::SeverityWarning).isEmpty(),
             qPrintable(typedErrorTexts(env->errors()).join('\n')));

    const auto group = env->manifestDb()->findGroup(QStringLiteral("lib-1"));
    QVERIFY(group);
    // A techpack URI is rewritten into a file URL inside the pack folder, both on the group and on
    // its single item, and both carry the pack id.
    const QUrl file = QUrl::fromLocalFile(packDir() + QStringLiteral("/content/lib"));
    QCOMPARE(group->uri(), file);
    QCOMPARE(group->packId(), QStringLiteral("guid-a"));
    QCOMPARE(group->itemStorage().size(), 1);
    QCOMPARE(group->itemStorage().first()->uri(), file);
    QCOMPARE(group->itemStorage().first()->packId(), QStringLiteral("guid-a"));
    const auto plain = env->manifestDb()->findGroup(QStringLiteral("lib-2"));
    QVERIFY(plain);
    // A group that does not come from a pack has an empty pack id and precedence 1.
    QCOMPARE(plain->packId(), QString());
    QCOMPARE(plain->precedence(), 1);
}

void tst_ManifestDataStep::offlineModeIsRefused()
{
    EnvPtr env = createEnv();
    env->setOperatingMode(Offline);
    QSignalSpy ready(env.get(), &INimbarraEnv::dataReady);
    QSignalSpy failed(env.get(), &INimbarraEnv::dataLoadError);
    // In Offline mode the load returns false and emits dataLoadError once, with no dataReady.
    QVERIFY(!env->loadEnvironmentData(kManifests));
    QCOMPARE(ready.count(), 0);
    QCOMPARE(failed.count(), 1);
    QVERIFY(typedErrorTexts(env->errors())
                .contains(QStringLiteral("ERROR:OFFLINE mode is no longer supported. Use Local Content instead.")));
    // Pack data still counts as loaded while manifest data does not, so the refusal affects only
    // the manifest step.
    QVERIFY(env->isDataLoaded(LoadFlags::NBK_PACKS));
    QVERIFY(!env->isDataLoaded(LoadFlags::MANIFEST_DATA));
}

void tst_ManifestDataStep::cancelMidLoadEndsInAnError()
{
    // The server's super-manifest names one app manifest, so the load has to fetch /apps.xml from
    // the server.
    m_fixture->writeFile(QStringLiteral("server/super.xml"),
                         "<super-manifest><app-manifest-list><app-manifest><uri>apps.xml</uri></app-manifest>"
                         "</app-manifest-list></super-manifest>");
    HttpFakeServer server(m_fixture->root() + QStringLiteral("/server"));
    // With stallAfter set, the /apps.xml download hangs partway and stays in progress until it is
    // cancelled.
    server.setScenario(
        {{"/apps.xml", QJsonArray {QJsonObject {{"body", "<apps version=\"2.0\"/>"}, {"stallAfter", 3}}}}});
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    qputenv("VxRemoteManifestOverride", server.url("/super.xml").toString().toUtf8());

    EnvPtr env = createEnv();
    QSignalSpy ready(env.get(), &INimbarraEnv::dataReady);
    QSignalSpy failed(env.get(), &INimbarraEnv::dataLoadError);
    const auto token = std::make_shared<NbkCancelToken>();
    // Without SYNCHRONOUS the call returns at once and the load goes on in the background; the
    // token is the only way for the test to stop it.
    QVERIFY(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA, token));
    // Cancelling only after the server has seen the request makes the cancel land mid-download
    // rather than before the download starts; the wait gives up after 10000 ms.
    QVERIFY(QTest::qWaitFor([&] { return server.hits("/apps.xml") == 1; }, 10000));
    token->cancel(); // aborts the stalled download at once
    // The signal may already have arrived during the earlier wait, so the count is checked before
    // waiting on it.
    QVERIFY(failed.count() == 1 || failed.wait(10000));
    // The extra pause shows that no second dataLoadError and no late dataReady follow the cancel.
    QTest::qWait(1200);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(ready.count(), 0);
    const QStringList texts = typedErrorTexts(env->errors());
    QVERIFY2(texts.contains(QStringLiteral("FATAL:Operation canceled"))
                 && texts.contains(QStringLiteral("ERROR:Manifest loading completed with error.")),
             qPrintable(texts.join('\n')));
    QVERIFY(!env->isDataLoaded(LoadFlags::MANIFEST_DATA));

    // The environment is free again for the next load.
    env->clearErrors();
    // Back to the local empty super-manifest: if this second load succeeds, the cancelled load
    // left nothing in progress.
    qputenv("VxRemoteManifestOverride", m_fixture->root().toUtf8() + "/system/super.xml");
    QVERIFY(env->loadEnvironmentData(kManifests));
}

void tst_ManifestDataStep::parseTechPackUri_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("packId");
    QTest::addColumn<QString>("path");

    // The path keeps its leading slash. With an id only, the path output is not written, which the
    // 'unchanged' seed makes visible.
    QTest::newRow("id and path") << "techpack:G/manifests/x.xml" << true << "G"
                                 << "/manifests/x.xml";
    QTest::newRow("id only: the path is left alone") << "techpack:G" << true << "G"
                                                     << "unchanged";
    // The scheme must match in exact letter case: 'TechPack:' is rejected and neither output is
    // touched.
    QTest::newRow("letter case counts") << "TechPack:G/x" << false << "unchanged"
                                        << "unchanged";
    QTest::newRow("other scheme") << "https://h.invalid/x" << false << "unchanged"
                                  << "unchanged";
}

void tst_ManifestDataStep::parseTechPackUri()
{
    QFETCH(QString, uri);
    QFETCH(bool, parsed);
    QFETCH(QString, packId);
    QFETCH(QString, path);

    // Both outputs are seeded with 'unchanged' so each row can show exactly which outputs the
    // parser wrote.
    QString id = QStringLiteral("unchanged");
    QString rest = QStringLiteral("unchanged");
    QCOMPARE(NimbarraEnv::parseTechPackUri(uri, id, rest), parsed);
    QCOMPARE(id, packId);
    QCOMPARE(rest, path);
}

QTEST_GUILESS_MAIN(tst_ManifestDataStep)
#include "tst_manifestdatastep.moc"
