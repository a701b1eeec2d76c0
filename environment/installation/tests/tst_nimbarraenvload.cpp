/*
 * Tests how the installation environment loads its data. The factory creates an environment either
 * from "@" test-variable arguments that name the fixture's folders or from environment variables
 * that point at relocated registries. Each test calls loadEnvironmentData with a flag word and
 * checks the emitted startStep, finishStep, dataReady and dataLoadError signals, the loaded and
 * requested flags, the tool and pack databases and the error list. init builds a fresh fixture
 * installation in a new temporary folder before every test function and data row. cleanup clears
 * the variables and pack-folder overrides that a load may leave behind, then drops the fixture
 * before its folder. Each test holds its environment in an EnvPtr, so destroyNimbarraEnv runs when
 * the test returns.
 */
#include "environment/installation/environmentfactory.h"
#include "environment/installation/nimbarraenv.h"
#include "environment/installation/wellknownfolders.h"
#include "environment/packs_and_tools/inimbarrapackdb.h"
#include "environment/packs_and_tools/itooldb.h"
#include "environment/packs_and_tools/nimbarrapack.h"
#include "environment/packs_and_tools/tool.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/fixtureinstallation.h"

#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Lets unique_ptr hand the environment back through destroyNimbarraEnv, pairing it with
// createNimbarraEnv, rather than using delete.
struct EnvDeleter
{
    void operator()(INimbarraEnv* env) const { destroyNimbarraEnv(env); }
};
using EnvPtr = std::unique_ptr<INimbarraEnv, EnvDeleter>;

// Runs the call and returns the text of a thrown std::runtime_error, or "<no exception>" if the
// call returns normally, so a test can compare the exact message with QCOMPARE. Exceptions of
// other types pass through to the test.
QString throwsText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no exception>");
}

// kSyncTools is what the tests request; kPacksAndTools is what loadsInstallation expects back in
// dataReady, because requesting TOOLS there also runs the packs step and SYNCHRONOUS is not
// reported.
const LoadFlags kSyncTools = LoadFlags::SYNCHRONOUS | LoadFlags::TOOLS;
const LoadFlags kPacksAndTools = LoadFlags::NBK_PACKS | LoadFlags::TOOLS;

} // namespace

class TstNimbarraEnvLoad : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadsInstallation_data();
    void loadsInstallation();
    void brokenPropsFileCostsOnlyItsTool();
    void missingToolsFolderFailsTheLoad();
    void canceledTokenRunsNoStep();
    void loadWhileLoadingIsRefused();
    void applicationDataNeedsAFolder();
    void contentStepsWithNothingToLoad_data();
    void contentStepsWithNothingToLoad();
    void unknownBitsAreNotSteps();

private:
    // Creates the environment through the factory, as the bridge does, with
    // the fixture's folders given as "@" test variables.
    EnvPtr createWithOverrides(const QString& toolsDir);

    // The fixture writes below the temporary folder's path, so cleanup resets m_fixture before
    // m_dir.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FixtureInstallation> m_fixture;
};

void TstNimbarraEnvLoad::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_fixture = std::make_unique<FixtureInstallation>(m_dir->path());
    m_fixture->buildStandard();
}

void TstNimbarraEnvLoad::cleanup()
{
    // VX_TOOLS_PATHS may be set by the load itself in the "@" row and by the test in the
    // environment-variable row; clearing it, together with the two application-data variables and
    // both pack-folder overrides (reset to an empty string), stops one test's setup from reaching
    // the next.
    for (const char* name : {"VX_TOOLS_PATHS", "LOCALAPPDATA", "ALLUSERSPROFILE"})
        qunsetenv(name);
    setAllUsersPackDirOverride(QString());
    setUserPackDirOverride(QString());
    m_fixture.reset();
    m_dir.reset();
}

EnvPtr TstNimbarraEnvLoad::createWithOverrides(const QString& toolsDir)
{
    // argv holds pointers into these byte arrays, so arguments must stay alive until
    // createNimbarraEnv has returned.
    QList<QByteArray> arguments {"prog", "@TEST_TOOLS_DIR=" + toolsDir.toLocal8Bit(),
                                 "@TEST_CVN_USER_DIR=" + m_fixture->userRegistryDir().toLocal8Bit(),
                                 "@TEST_CVN_ALL_DIR=" + m_fixture->allUsersRegistryDir().toLocal8Bit()};
    QVector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.append(argument.data());
    // One expected warning for each of the three "@" arguments; QTest fails the test if an
    // expected message never arrives, so the argument count and this loop count must match.
    for (int i = 0; i < 3; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^TESTVAR OVERRIDE: ")));
    return EnvPtr(createNimbarraEnv(0, argv.size(), argv.data()));
}

void TstNimbarraEnvLoad::loadsInstallation_data()
{
    QTest::addColumn<bool>("commandLine");
    QTest::addColumn<QString>("source");
    QTest::newRow("@ test variables") << true << "TEST_TOOLS_DIR variable";
    QTest::newRow("environment variables") << false << "VX_TOOLS_PATHS variable";
}

void TstNimbarraEnvLoad::loadsInstallation()
{
    QFETCH(bool, commandLine);
    QFETCH(QString, source);

    const QString root = m_dir->path();
    EnvPtr env;
    if (commandLine) {
        env = createWithOverrides(m_fixture->toolsDir());
        // Expected at the first load: the registry folders come from overrides.
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^PackScanner: using the ")));
    } else {
        // The registries where the installer puts them, below the two
        // application-data folders; the tools folder on VX_TOOLS_PATHS.
        const QString sub = QStringLiteral("/Tessaro_Technologies_AG/Tessaro-Toolbox");
        // Makes the parent folders so that rename can move the fixture's two registry folders
        // below the local and common application-data roots.
        QVERIFY(QDir().mkpath(root + QStringLiteral("/local/Tessaro_Technologies_AG")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/common/Tessaro_Technologies_AG")));
        QVERIFY(QDir().rename(m_fixture->userRegistryDir(), root + QStringLiteral("/local") + sub));
        QVERIFY(QDir().rename(m_fixture->allUsersRegistryDir(), root + QStringLiteral("/common") + sub));
        qputenv("LOCALAPPDATA", (root + QStringLiteral("/local")).toLocal8Bit());
        qputenv("ALLUSERSPROFILE", (root + QStringLiteral("/common")).toLocal8Bit());
        // The value puts a folder that does not exist first, then a space, then the fixture's
        // tools folder; the load must still settle on the fixture folder, which the DEBUG entry
        // then credits to the "VX_TOOLS_PATHS variable".
        qputenv("VX_TOOLS_PATHS", (root + QStringLiteral("/missing ") + m_fixture->toolsDir()).toLocal8Bit());
        env.reset(createNimbarraEnv(0));
    }
    QVERIFY(env);
    // Before any load the tools database is refused with an exception, not returned empty.
    QCOMPARE(throwsText([&] { env->toolDb(); }),
             QStringLiteral("Retrieving the tools database, but it was not requested in the call to "
                            "loadEnvironmentData()"));

    QSignalSpy ready(env.get(), &INimbarraEnv::dataReady);
    QSignalSpy failed(env.get(), &INimbarraEnv::dataLoadError);
    QStringList steps;
    connect(env.get(), &INimbarraEnv::startStep, this,
            [&](int level, const QString& text) { steps << QStringLiteral("start %1 %2").arg(level).arg(text); });
    // Only the text before the first '(' is kept. That text ends in a space, so the recorded line
    // has two spaces before the success flag, for example "finish 0 Finished loading the tools
    // information  1".
    connect(env.get(), &INimbarraEnv::finishStep, this, [&](int level, const QString& text, bool success) {
        steps << QStringLiteral("finish %1 %2 %3").arg(level).arg(text.section(QLatin1Char('('), 0, 0)).arg(success);
    });

    // A SYNCHRONOUS load has emitted all its signals by the time it returns, so the spies and the
    // step list can be checked at once.
    QVERIFY(env->loadEnvironmentData(kSyncTools));

    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).value<LoadFlags>(), kPacksAndTools);
    QCOMPARE(failed.count(), 0);
    // The packs step runs before the tools step, both at level 0, and each is reported as
    // successful.
    QCOMPARE(steps,
             (QStringList {
                 "start 0 Loading the Nimbarra Technology Packs and Early Access Packs",
                 "finish 0 Finished loading the Nimbarra Technology Packs and Early Access Packs  1",
                 "start 0 Loading the tools information",
                 "finish 0 Finished loading the tools information  1",
             }));
    QVERIFY(env->isDataLoaded(kPacksAndTools));
    QVERIFY(env->isDataRequested(kPacksAndTools));
    // SYNCHRONOUS is no step: the flag word of the load answers the same.
    QVERIFY(env->isDataLoaded(kSyncTools));
    QVERIFY(env->isDataRequested(kSyncTools));
    QCOMPARE(env->toolsDirPath(), m_fixture->toolsDir());
    QCOMPARE(env->toolsVersion().text(true), QStringLiteral("3.1.0.0"));

    // id | name | version | origin kind, name, version | folder below the fixture root
    QStringList listing;
    // The origin kind prints as an integer: 0 for the tool from the tools folder, 1 for the tool
    // inside the pack (with the pack's name and version), and 2 for the two "ext" tools, whose
    // origin name is empty and whose version is "0.0".
    for (const auto& tool : env->toolDb()->tools()) {
        listing << QStringLiteral("%1|%2|%3|%4 %5 %6|%7")
                       .arg(tool->id(), tool->name(), tool->version().text(true))
                       .arg(tool->origin().kind)
                       .arg(tool->origin().name, tool->origin().version.text(true),
                            QDir(root).relativeFilePath(tool->directory().absolutePath()));
    }
    QCOMPARE(listing,
             (QStringList {
                 "python|python|3.9.0|0  3.1.0.0|tools_3.1/python",
                 "dravik|dravik|2.1.0|1 Tech Pack A 1.2.0|packs/techpack-a/tools/dravik",
                 "ext-a|Ext A|1.0|2  0.0|ext/ext-a",
                 "ext-b|Ext B|1.0|2  0.0|ext/ext-b",
             }));
    // The program is found by its short name across the loaded tools, and its exe is given
    // relative to its tool's folder.
    const auto program = env->toolDb()->programByShortName(QStringLiteral("keltrove"));
    QVERIFY(program);
    QCOMPARE(program->exe(), QStringLiteral("Scripts/keltrove.exe"));
    // The fixture holds the same pack in two locations, but only one is counted; the INFO entry
    // below names the first location as the one kept.
    QCOMPARE(env->packDb()->count(), 1);
    QCOMPARE(env->packDb()->packs().first()->location.absolutePath(), m_fixture->packDir("techpack-a"));

    // A successful load still fills the error list, with INFO and DEBUG entries; the DEBUG text
    // names the source given in the current data row.
    QCOMPARE(typedErrorTexts(env->errors()),
             (QStringList {
                 QStringLiteral("INFO:found pack guid='guid-a' featureid 'techpack-a' in two locations, pack "
                                "ignored, previous location '%1'")
                     .arg(m_fixture->packDir("techpack-a")),
                 QStringLiteral("DEBUG:Using the %1 for the tools directory: %2").arg(source, m_fixture->toolsDir()),
             }));
    if (commandLine) // child processes find the forced tools folder
        QCOMPARE(qEnvironmentVariable("VX_TOOLS_PATHS"), m_fixture->toolsDir());

    // Loaded steps are not run again: the same request answers at once.
    steps.clear();
    // The pointer is kept so the test can show that a second load reuses the same database object
    // instead of building a new one.
    const auto toolDb = env->toolDb();
    // A repeated request for loaded data still emits dataReady, now the second time, but starts no
    // step.
    QVERIFY(env->loadEnvironmentData(kSyncTools));
    QCOMPARE(ready.count(), 2);
    QVERIFY(steps.isEmpty());
    QCOMPARE(env->toolDb(), toolDb);
}

void TstNimbarraEnvLoad::brokenPropsFileCostsOnlyItsTool()
{
    // A props.json that stops in the middle of an object, placed in its own folder below the tools
    // folder.
    m_fixture->writeFile(m_fixture->toolsDir() + QStringLiteral("/broken/props.json"), "{ \"core\": ");
    EnvPtr env = createWithOverrides(m_fixture->toolsDir());
    for (int i = 0; i < 2; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^PackScanner: using the ")));
    QSignalSpy ready(env.get(), &INimbarraEnv::dataReady);
    QSignalSpy failed(env.get(), &INimbarraEnv::dataLoadError);

    QVERIFY(env->loadEnvironmentData(kSyncTools));

    QCOMPARE(ready.count(), 1);
    QCOMPARE(failed.count(), 0);
    QVERIFY(env->isDataLoaded(LoadFlags::TOOLS));
    QStringList ids;
    for (const auto& tool : env->toolDb()->tools())
        ids << tool->id();
    // The same four tools as in loadsInstallation: the unreadable file adds no tool and removes
    // none.
    QCOMPARE(ids, (QStringList {"python", "dravik", "ext-a", "ext-b"}));
    // The file's own problem is in the list.
    QCOMPARE(env->errors().errorCount(), 1);
    const QStringList texts = typedErrorTexts(env->errors());
    // The message printed on failure lists every error text, so a mismatch shows what was actually
    // reported.
    QVERIFY2(texts.filter(QStringLiteral("ERROR:")).first().contains(QStringLiteral("broken/props.json")),
             qPrintable(texts.join('\n')));
}

void TstNimbarraEnvLoad::missingToolsFolderFailsTheLoad()
{
    const QString missing = m_dir->path() + QStringLiteral("/tools_9.9");
    // The tools folder passed in does not exist.
    EnvPtr env = createWithOverrides(missing);
    for (int i = 0; i < 2; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^PackScanner: using the ")));
    QSignalSpy ready(env.get(), &INimbarraEnv::dataReady);
    QSignalSpy failed(env.get(), &INimbarraEnv::dataLoadError);

    // The load returns false and emits dataLoadError once and dataReady never, yet the packs step
    // that ran first stays loaded.
    QVERIFY(!env->loadEnvironmentData(kSyncTools));

    QCOMPARE(ready.count(), 0);
    QCOMPARE(failed.count(), 1);
    QVERIFY(env->isDataLoaded(LoadFlags::NBK_PACKS));
    QVERIFY(!env->isDataLoaded(LoadFlags::TOOLS));
    QCOMPARE(throwsText([&] { env->toolDb(); }), QStringLiteral("The tools database was not loaded sucessfully"));
    QCOMPARE(throwsText([&] { env->toolsDir(); }),
             QStringLiteral("the toolsDir() method is only valid after loading data"));
    // dataLoadError carries the error list as its argument; its first entry is left unchecked and
    // only the two entries after it are compared.
    const QStringList errors = typedErrorTexts(failed.at(0).at(0).value<QueryAPIErrorList>());
    QCOMPARE(errors.mid(1),
             (QStringList {
                 QStringLiteral("ERROR:The tools directory was resolved to '%1' which does not exist").arg(missing),
                 QStringLiteral("ERROR:Could not find the base tools directory"),
             }));
}

void TstNimbarraEnvLoad::canceledTokenRunsNoStep()
{
    EnvPtr env = createWithOverrides(m_fixture->toolsDir());
    QSignalSpy started(env.get(), &INimbarraEnv::startStep);
    QSignalSpy failed(env.get(), &INimbarraEnv::dataLoadError);
    // The token is canceled before the call, so the load must stop before its first step. That is
    // also why no PackScanner warnings are expected here.
    const auto token = std::make_shared<NbkCancelToken>();
    token->cancel();

    QVERIFY(!env->loadEnvironmentData(kSyncTools, token));

    QCOMPARE(started.count(), 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(typedErrorTexts(env->errors()), QStringList {"FATAL:Operation canceled"});
    // Nothing is loaded, not even the packs that a later step would need.
    QVERIFY(!env->isDataLoaded(LoadFlags::NBK_PACKS));
}

void TstNimbarraEnvLoad::loadWhileLoadingIsRefused()
{
    EnvPtr env = createWithOverrides(m_fixture->toolsDir());
    for (int i = 0; i < 2; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^PackScanner: using the ")));
    // A client reacting to progress asks for data while a step runs.
    int nested = 0;
    // The counter makes the nested request only at the first startStep; without it the outer
    // load's second step would ask again.
    bool nestedResult = true;
    connect(env.get(), &INimbarraEnv::startStep, this, [&] {
        if (nested++ == 0)
            nestedResult = env->loadEnvironmentData(LoadFlags::SYNCHRONOUS | LoadFlags::NBK_PACKS);
    });
    QSignalSpy ready(env.get(), &INimbarraEnv::dataReady);

    QVERIFY(env->loadEnvironmentData(kSyncTools));

    // The nested call is refused and returns false, while the outer load completes with one
    // dataReady and leaves an error entry behind.
    QVERIFY(!nestedResult);
    QCOMPARE(ready.count(), 1);
    QVERIFY(typedErrorTexts(env->errors())
                .contains(QStringLiteral("ERROR:Internal error: data loading is already in progress.")));
    QVERIFY(env->isDataLoaded(kPacksAndTools));
}

void TstNimbarraEnvLoad::applicationDataNeedsAFolder()
{
    EnvPtr env = createWithOverrides(m_fixture->toolsDir());
    QSignalSpy failed(env.get(), &INimbarraEnv::dataLoadError);

    // APP_INFO requested through the overload that takes no application folder fails, yet the flag
    // still counts as requested.
    QVERIFY(!env->loadEnvironmentData(LoadFlags::APP_INFO));

    QCOMPARE(failed.count(), 1);
    QVERIFY(env->isDataRequested(LoadFlags::APP_INFO));
    QCOMPARE(typedErrorTexts(env->errors()),
             QStringList {"ERROR:requested application data and used the incorrect API load call, must use one that "
                          "supplies an application path"});
    // After the failed load, appInfo throws rather than returning empty data.
    QCOMPARE(throwsText([&] { env->appInfo(); }),
             QStringLiteral("The Application Information was not loaded sucessfully"));
}

void TstNimbarraEnvLoad::contentStepsWithNothingToLoad_data()
{
    // message is an expected error text, where an empty string skips that check; finish is a
    // substring looked for among the finishStep texts.
    QTest::addColumn<LoadFlags>("flags");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("finish");
    // No manifest database and no application: there is no device database to fetch.
    QTest::newRow("DEVICE_DB") << LoadFlags::DEVICE_DB << "INFO:No device-db assets found in manifest"
                               << "Finished loading the device db (";
    QTest::newRow("ASSET_REFS after the tools") << (LoadFlags::ASSET_REFS | LoadFlags::TOOLS) << ""
                                                << "Finished loading asset repository references";
}

void TstNimbarraEnvLoad::contentStepsWithNothingToLoad()
{
    QFETCH(LoadFlags, flags);
    QFETCH(QString, message);
    QFETCH(QString, finish);

    EnvPtr env = createWithOverrides(m_fixture->toolsDir());
    // The PackScanner warnings are expected only when TOOLS is in the row's flags.
    if (hasAll(flags, LoadFlags::TOOLS)) {
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^PackScanner: using the ")));
    }
    QSignalSpy ready(env.get(), &INimbarraEnv::dataReady);
    QSignalSpy failed(env.get(), &INimbarraEnv::dataLoadError);
    QSignalSpy finished(env.get(), &INimbarraEnv::finishStep);

    // This overload passes the temporary folder as the application path.
    QVERIFY(env->loadEnvironmentData(LoadFlags::SYNCHRONOUS | flags, QDir(m_dir->path())));

    QCOMPARE(ready.count(), 1);
    QCOMPARE(failed.count(), 0);
    QVERIFY(env->isDataLoaded(flags));
    const QStringList texts = typedErrorTexts(env->errors());
    QVERIFY2(message.isEmpty() || texts.contains(message), qPrintable(texts.join('\n')));
    // Nothing to load must not produce any ERROR or FATAL entry.
    QCOMPARE(texts.filter(QRegularExpression(QStringLiteral("^(ERROR|FATAL):"))), QStringList());
    QStringList finishTexts;
    for (const QList<QVariant>& call : qAsConst(finished))
        finishTexts << call.at(1).toString();
    QVERIFY2(!finishTexts.filter(finish).isEmpty(), qPrintable(finishTexts.join('\n')));
}

void TstNimbarraEnvLoad::unknownBitsAreNotSteps()
{
    // A bit that names no step must not leave a synchronous caller waiting.
    EnvPtr env = createWithOverrides(m_fixture->toolsDir());
    QSignalSpy ready(env.get(), &INimbarraEnv::dataReady);
    // The raw bits 1 and 128 are added to SYNCHRONOUS; dataReady still arrives once, with NONE, so
    // bits that name no step are dropped from the reported flags.
    QVERIFY(env->loadEnvironmentData(static_cast<LoadFlags>(toInt(LoadFlags::SYNCHRONOUS) | 1 | 128)));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).value<LoadFlags>(), LoadFlags::NONE);
}

// Runs the test with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TstNimbarraEnvLoad)
#include "tst_nimbarraenvload.moc"
