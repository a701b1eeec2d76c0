// The application step end to end, through the real GNU make: the standard
// two-project application, its caches, make's command line and child
// environment, the faults of a make run (protocol errors, hangs, floods,
// cancels) and the environment's services built on the step.

#include "apptestsupport.h"

#include "environment/applications/appenvironment.h"
#include "environment/applications/apploader.h"
#include "environment/installation/nimbarraenv.h"
#include "environment/platform/processgroup.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/goldenfile.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace tessaro::nbk::nbkqueryapi;
using namespace apptest;

namespace {

// Synchronous application loads: the tests read appInfo() and errors() right after
// loadEnvironmentData returns.
const LoadFlags kSyncApp = LoadFlags::SYNCHRONOUS | LoadFlags::APP_INFO;

// Processes whose working folder lies in `folder`: what a make run there may
// have left behind.
QList<qint64> processesIn(const QString& folder)
{
    QList<qint64> found;
    // /proc/<pid>/cwd resolves to a canonical path, so the folder is canonicalized too; a
    // temporary folder reached through a symlink would otherwise never match.
    const QString canonical = QDir(folder).canonicalPath();
    // Non-numeric entries such as "self" fail toLongLong and are skipped.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        // The link target is empty when it cannot be read, for example for a process that has just
        // ended; the isEmpty check below drops such entries.
        const QString cwd = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget();
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // The state letter follows the command name's closing parenthesis in /proc/<pid>/stat.
        // Zombies have already exited, so they do not count as left behind.
        const bool zombie = stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
        // The '/' suffix keeps "/tmp/app2" from matching a folder "/tmp/app", while
        // "/tmp/app/proj_a" still matches.
        if (!zombie && !cwd.isEmpty() && (cwd == canonical || cwd.startsWith(canonical + QLatin1Char('/'))))
            found << pid;
    }
    return found;
}

} // namespace

// init() builds a fresh temporary root with the standard application before each test and
// cleanup() deletes it, so no caches or run logs carry over between tests.
class tst_AppEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void standardApplicationEndToEnd();
    void makeRuns_data();
    void makeRuns();
    void oneLoadOneOutcome();
    void eachQueryReadsItsOwnRun_data();
    void eachQueryReadsItsOwnRun();
    void boundedMake_data();
    void boundedMake();
    void cancelStopsMakeAtOnce();
    void findApplicationDir();
    void flushAppInfoResolvesToolsAgain();
    void toolsFolderFromTheApplication();
    void missingToolsFolderOfTheApplication();
    void emptyToolsFolderRunsNothing();
    void evaluateMacrosPicksTheProject();

private:
    QString root() const { return m_dir->path(); }
    EnvPtr createWithTools() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_AppEnvironment::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    buildStandardApplication(root());
}

void tst_AppEnvironment::cleanup()
{
    // make's environment carries VX_TOOLS_PATHS, as the expected runs show. Removing it from this
    // process keeps any value left behind from reaching the next test.
    qunsetenv("VX_TOOLS_PATHS");
    m_dir.reset();
}

EnvPtr tst_AppEnvironment::createWithTools() const
{
    // @TEST_TOOLS_DIR points the environment at the tools_3.1 that buildStandardApplication lays
    // out with the system's make.
    return createEnvironment({QStringLiteral("@TEST_TOOLS_DIR=") + root() + QStringLiteral("/tools_3.1")});
}

void tst_AppEnvironment::standardApplicationEndToEnd()
{
    const AppFixture app = standardFixture(root());
    EnvPtr env = createWithTools();
    // The spy keeps every finishStep signal, so the step's closing timing line can be found after
    // the load.
    QSignalSpy finished(env.get(), &INimbarraEnv::finishStep);

    // On failure the collected error texts are printed as the message.
    QVERIFY2(env->loadEnvironmentData(kSyncApp, QDir(app.appDir())), qPrintable(typedErrorTexts(env->errors()).join('\n')));

    const std::shared_ptr<const AppInfo> info = env->appInfo();
    const QString dump = dumpApplication(*info, root());
    QVERIFY(matchesGolden(QStringLiteral(SENTREL_TEST_DATA_DIR "/standard-application.txt"), dump));

    const QString tools = root() + QStringLiteral("/tools_3.1");
    const QString tail = QStringLiteral(" | goals=get_app_info | values=VX_PROTOCOL=2 NBK_QUERY=1 | PATH=%1/nimbar-shell/bin"
                                        " | VX_TOOLS_PATHS=%1")
                             .arg(tools);
    // Three make runs in this order: the application first, then its projects in the order the
    // Makefile lists them (proj_b before proj_a). Each run asks for get_app_info with the same
    // values and environment.
    QCOMPARE(app.runs(), (QStringList {"run " + app.appDir() + tail, "run " + app.appDir() + "/proj_b" + tail,
                                       "run " + app.appDir() + "/proj_a" + tail}));

    const QRegularExpression stepEnd(QStringLiteral("^Finished loading the application data \\((\\d+) ms total, (\\d+) make\\)$"));
    QRegularExpressionMatch match;
    // The last line with code 0 that matches is kept. For "(120 ms total, 95 make)", captured(1)
    // is 120 and captured(2) is 95, and the checks below need 0 < 95 <= 120.
    for (const QList<QVariant>& arguments : finished) {
        if (arguments.at(0).toInt() == 0 && stepEnd.match(arguments.at(1).toString()).hasMatch())
            match = stepEnd.match(arguments.at(1).toString());
    }
    QVERIFY(match.hasMatch());
    QVERIFY(match.captured(2).toInt() > 0);
    QVERIFY(match.captured(2).toInt() <= match.captured(1).toInt());

    // With the caches written, a new environment learns the same without make.
    QVERIFY(info->writeCache());
    // Every project's data set is written as .nbkqueryapi in its own folder, next to the
    // application's cache.
    for (const auto& project : info->projects())
        QVERIFY(project->dataSet()->writeToFile(project->projectDir().filePath(".nbkqueryapi")));
    EnvPtr second = createWithTools();
    QVERIFY(second->loadEnvironmentData(kSyncApp, QDir(app.appDir())));
    QCOMPARE(dumpApplication(*second->appInfo(), root()), dump);
    // Still three runs: the second environment learned everything from the caches and never
    // started make.
    QCOMPARE(app.runs().size(), 3);
}

void tst_AppEnvironment::makeRuns_data()
{
    QTest::addColumn<QVariantMap>("overrides");
    QTest::addColumn<QString>("projects");
    QTest::addColumn<int>("fault"); // of the application's answer
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("values"); // of the application's run; "-" no run
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("projectSets");

    // projectSets() keys come back sorted, so the listed order "proj_b proj_a" still gives proj_a
    // then proj_b.
    const QStringList both {"proj_a", "proj_b"};
    QTest::newRow("plain") << QVariantMap() << "proj_b proj_a" << int(AppFixture::NoFault) << true
                           << "VX_PROTOCOL=2 NBK_QUERY=1" << QStringList() << both;
    // The NBK_TOOLCHAIN override reaches make's command line as TOOLCHAIN=GCC_ARM, after the two
    // fixed values.
    QTest::newRow("toolchain override") << QVariantMap {{"NBK_TOOLCHAIN", "GCC_ARM"}} << "proj_b proj_a"
                                        << int(AppFixture::NoFault) << true
                                        << "VX_PROTOCOL=2 NBK_QUERY=1 TOOLCHAIN=GCC_ARM" << QStringList() << both;
    // The NBK_TOOLS_DIR override puts nothing extra on make's command line.
    QTest::newRow("tools folder override adds nothing")
        << QVariantMap {{"NBK_TOOLS_DIR", "/t"}} << "proj_b proj_a" << int(AppFixture::NoFault) << true
        << "VX_PROTOCOL=2 NBK_QUERY=1" << QStringList() << both;
    // Data, not shell text: the value reaches make whole and runs nothing.
    QTest::newRow("target with shell text")
        << QVariantMap {{"NBK_TARGET", "x; touch pwned; : >pwned"}} << "proj_b proj_a" << int(AppFixture::NoFault)
        << true << "VX_PROTOCOL=2 NBK_QUERY=1 TARGET=x; touch pwned; : >pwned" << QStringList() << both;
    // make expands $(shell …) in a command-line value: refused before make runs.
    QTest::newRow("dollar refused") << QVariantMap {{"NBK_TARGET", "$(shell : >pwned)"}} << "proj_b proj_a"
                                    << int(AppFixture::NoFault) << false << "-"
                                    << QStringList {"ERROR:the value of 'NBK_TARGET' holds a '$', which make would "
                                                    "expand; 'make get_app_info' was not run"}
                                    << QStringList();
    // Blanks before, between and after the project names are ignored.
    QTest::newRow("project list with blanks") << QVariantMap() << "  proj_a   proj_b  " << int(AppFixture::NoFault)
                                              << true << "VX_PROTOCOL=2 NBK_QUERY=1" << QStringList() << both;
    // An empty NBK_PROJECTS is not an error: the load is ready, and only the application's make
    // runs.
    QTest::newRow("empty project list") << QVariantMap() << "" << int(AppFixture::NoFault) << true
                                        << "VX_PROTOCOL=2 NBK_QUERY=1" << QStringList() << QStringList();
    // In these two rows make runs and answers, but the answer's content is refused, so the load
    // ends without dataReady.
    QTest::newRow("query version 2") << QVariantMap() << "proj_b proj_a" << int(AppFixture::QueryTwo) << false
                                     << "VX_PROTOCOL=2 NBK_QUERY=1"
                                     << QStringList {"ERROR:project data set includes NBK_QUERY version 2 which is "
                                                     "not supported"}
                                     << QStringList();
    QTest::newRow("bad type") << QVariantMap() << "proj_b proj_a" << int(AppFixture::BadType) << false
                              << "VX_PROTOCOL=2 NBK_QUERY=1"
                              << QStringList {"ERROR:The NBK_TYPE is included with the project data but it is set "
                                              "to an invalid value: BOGUS."}
                              << QStringList();
    // The make-error row expects the error's text just as make printed it, including the trailing
    // blank lines.
    QTest::newRow("make error") << QVariantMap() << "proj_b proj_a" << int(AppFixture::MakeError) << false << "-"
                                << QStringList {"ERROR:Makefile:2: *** broken make file.  Stop.\n\n"} << QStringList();
}

void tst_AppEnvironment::makeRuns()
{
    QFETCH(QVariantMap, overrides);
    QFETCH(QString, projects);
    QFETCH(int, fault);
    QFETCH(bool, ready);
    QFETCH(QString, values);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, projectSets);

    const AppFixture app = standardFixture(root());
    // The application's Makefile is rewritten with this row's project list and fault.
    app.writeApplication(projects, AppFixture::Fault(fault));
    QMap<QString, QString> overrideMap;
    // load() takes string values, so the row's QVariantMap is converted entry by entry.
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        overrideMap.insert(it.key(), it.value().toString());

    QueryAPIErrorList list;
    Logger logger;
    AppEnvironment environment(&logger, &list, 600000, false, nullptr, QDir(root() + "/tools_3.1"));
    QSignalSpy readySpy(&environment, &AppEnvironment::dataReady);
    QSignalSpy errorSpy(&environment, &AppEnvironment::errorOccurred);
    const bool started = environment.load(QDir(app.appDir()), overrideMap);
    // A load that ends without waiting has already emitted its signal, and a load that returns
    // false never starts. Only a started load with no signal yet needs the wait.
    if (started && readySpy.isEmpty() && errorSpy.isEmpty())
        QVERIFY(QTest::qWaitFor([&] { return !readySpy.isEmpty() || !errorSpy.isEmpty(); }, 30000));

    QCOMPARE(readySpy.count(), ready ? 1 : 0);
    // errorOccurred is expected once only for a load that started and then failed. A load refused
    // before starting, as in the dollar row, reports only through the error list.
    QCOMPARE(errorSpy.count(), ready || !started ? 0 : 1);
    QCOMPARE(typedErrorTexts(list), errors);
    QCOMPARE(environment.projectSets().keys(), projectSets);
    const QStringList runs = app.runs();
    // "-" rows expect no logged run. The make-error row is accepted whatever the log holds.
    if (values == QLatin1String("-"))
        QVERIFY(runs.isEmpty() || fault == AppFixture::MakeError);
    else
        QVERIFY2(runs.value(0).contains(" | values=" + values + " | "), qPrintable(runs.value(0)));
    // Neither shell-text row may have created the file its value names, which shows the value
    // never ran as a command.
    QVERIFY(!QFileInfo::exists(app.appDir() + "/pwned"));
    // The detail checks apply only to ready loads with projects. The target defaults to KIT1
    // unless it was overridden, and proj_a answers GCC_ARM even when no toolchain was overridden.
    if (ready && !projectSets.isEmpty()) {
        QCOMPARE(environment.appDir().absolutePath(), app.appDir());
        QCOMPARE(environment.dataVersion(), 2);
        QCOMPARE(environment.flowVersion(), 2);
        const QString target = overrideMap.value("NBK_TARGET", "KIT1");
        QCOMPARE(environment.projectValue("proj_a", "NBK_TARGET"), target);
        QCOMPARE(environment.projectValue("proj_a", "NBK_TOOLCHAIN"), QStringLiteral("GCC_ARM"));
    }
}

void tst_AppEnvironment::oneLoadOneOutcome()
{
    // An answer with two problems reports both, and ends its load once: a
    // second end would stop the next synchronous load early.
    const AppFixture app = standardFixture(root());
    // proj_b answers NBK_QUERY=2 and lacks NBK_DEVICE, which are two independent problems in one
    // answer.
    app.writeProject(QStringLiteral("proj_b"), {{"NBK_QUERY", "2"}}, AppFixture::MissingName);
    EnvPtr env = createWithTools();
    QSignalSpy failed(env.get(), &INimbarraEnv::dataLoadError);

    QVERIFY(!env->loadEnvironmentData(kSyncApp, QDir(app.appDir())));
    const QStringList texts = typedErrorTexts(env->errors());
    QVERIFY(texts.contains("ERROR:project data set includes NBK_QUERY version 2 which is not supported"));
    QVERIFY(texts.contains("ERROR:project data set is not complete, Directory '" + app.appDir()
                           + "/proj_b' - application, missing: NBK_DEVICE"));
    // Anything posted to the event loop is delivered before the count, so a second dataLoadError
    // would be seen here.
    QCoreApplication::processEvents();
    QCOMPARE(failed.count(), 1);

    app.writeProject(QStringLiteral("proj_b"));
    env->clearErrors();
    QVERIFY2(env->loadEnvironmentData(kSyncApp, QDir(app.appDir())), qPrintable(typedErrorTexts(env->errors()).join('\n')));
    // The repaired second load succeeds without adding another failure signal.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(env->appInfo()->projectNames(), (QStringList {"proj_a", "proj_b"}));
}

void tst_AppEnvironment::eachQueryReadsItsOwnRun_data()
{
    QTest::addColumn<bool>("secondFails");
    QTest::newRow("answer") << false;
    QTest::newRow("error output") << true;
}

void tst_AppEnvironment::eachQueryReadsItsOwnRun()
{
    // "first" answers every optional name and warns on its error output;
    // "second", asked after it, answers the required names only, or fails.
    QFETCH(bool, secondFails);
    const AppFixture app = standardFixture(root());
    app.writeApplication(QStringLiteral("first second"));
    const QStringList optional {"NBK_TOOLCHAIN", "NBK_COMPONENTS", "NBK_CONFIG", "NBK_DISABLED_COMPONENTS",
                                "NBK_IGNORE", "NBK_GIT_CLONE_EXTRA_ARGS", "NBK_DEVICESUPPORT_SEARCH_PATH",
                                "NBK_MPN_LIST"};
    // Each project's Makefile logs its run in the recipe and then prints one NAME=value line for
    // each answered variable.
    const auto makefile = [&](const QString& name, bool first) {
        QByteArray text = first ? "$(warning only the first project warns)\n" : "";
        // For the failing case, $(error) sits on the Makefile's first line, so make stops before
        // the recipe logs a run; the expected text therefore names Makefile:1.
        if (!first && secondFails)
            text += "$(error broken make file)\n";
        text += "TARGET ?= KIT1\ninclude ../common.mk\n.PHONY: get_app_info\nget_app_info:\n\t$(nbk_log_run)\n";
        QMap<QString, QString> answer = app.projectVariables(name);
        // first answers every optional name with a "first-only-" value and second answers none of
        // them, so a value carried over from first's run into second's would show.
        for (const QString& variable : optional) {
            if (first)
                answer.insert(variable, "first-only-" + variable);
            else
                answer.remove(variable);
        }
        for (auto it = answer.constBegin(); it != answer.constEnd(); ++it)
            text += "\t$(info " + it.key().toUtf8() + '=' + it.value().toUtf8() + ")\n";
        app.writeFile(name + "/Makefile", text);
    };
    makefile(QStringLiteral("first"), true);
    makefile(QStringLiteral("second"), false);

    QueryAPIErrorList list;
    Logger logger;
    AppEnvironment environment(&logger, &list, 600000, false, nullptr, QDir(root() + "/tools_3.1"));
    QSignalSpy readySpy(&environment, &AppEnvironment::dataReady);
    QSignalSpy errorSpy(&environment, &AppEnvironment::errorOccurred);
    QVERIFY(environment.load(QDir(app.appDir()), {}));
    QVERIFY(QTest::qWaitFor([&] { return !readySpy.isEmpty() || !errorSpy.isEmpty(); }, 60000));
    // The failing make stops before its run is logged.
    QCOMPARE(app.runs().size(), secondFails ? 2 : 3);

    if (secondFails) {
        QCOMPARE(errorSpy.count(), 1);
        QCOMPARE(typedErrorTexts(list), QStringList {"ERROR:Makefile:1: *** broken make file.  Stop.\n\n"});
        return;
    }
    QCOMPARE(readySpy.count(), 1);
    QVERIFY2(list.isEmpty(), qPrintable(typedErrorTexts(list).join('\n')));
    // first's own optional answers are kept, so the per-run check below is not passing merely
    // because nothing was stored.
    QCOMPARE(environment.projectValue("first", "NBK_MPN_LIST"), QStringLiteral("first-only-NBK_MPN_LIST"));
    for (const QString& variable : optional)
        QVERIFY2(!environment.projectValue("second", variable).startsWith("first-only-"), qPrintable(variable));
    // The application's own answer belongs to neither project.
    QVERIFY(!environment.projectHasValue("first", "NBK_PROJECTS"));
    QVERIFY(!environment.projectHasValue("second", "NBK_PROJECTS"));
}

void tst_AppEnvironment::boundedMake_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("limit");
    // The hang row ends by the 2000 ms limit. The flood row gets a long timeout, so only the
    // output limit of 16777216 bytes (16 MiB) can end it.
    QTest::newRow("hang") << int(AppFixture::Hang) << 2000 << "the time limit of 2000 ms was exceeded";
    QTest::newRow("flood") << int(AppFixture::Flood) << 600000 << "the output limit of 16777216 bytes was exceeded";
}

void tst_AppEnvironment::boundedMake()
{
    QFETCH(int, fault);
    QFETCH(int, timeout);
    QFETCH(QString, limit);

    const AppFixture app = standardFixture(root());
    app.writeProject(QStringLiteral("proj_a"), {}, AppFixture::Fault(fault));
    EnvPtr env = createWithTools();
    // The timeout is set before the load so that it applies to this load's make runs.
    env->setTimeout(timeout);
    QSignalSpy failed(env.get(), &INimbarraEnv::dataLoadError);

    // The faulty make sleeps 300 s or never ends: only the limit, named in
    // the error below, can have ended this load.
    QVERIFY(!env->loadEnvironmentData(kSyncApp, QDir(app.appDir())));
    QCOMPARE(failed.count(), 1);
    const QStringList texts = typedErrorTexts(env->errors());
    // Exactly one error names the limit that was hit; printing all texts helps when this fails.
    QVERIFY2(texts.filter(limit).size() == 1, qPrintable(texts.join('\n')));
    // QTRY_VERIFY polls until no process works inside the application folder, which shows make and
    // its children did not outlive the load.
    QTRY_VERIFY(processesIn(app.appDir()).isEmpty());
}

void tst_AppEnvironment::cancelStopsMakeAtOnce()
{
    const AppFixture app = standardFixture(root());
    // Projects are asked in the order proj_b then proj_a, so the hanging make runs second.
    app.writeProject(QStringLiteral("proj_a"), {}, AppFixture::Hang); // the second project asked
    EnvPtr env = createWithTools();
    env->setCancelMode(1);
    const auto token = std::make_shared<NbkCancelToken>();
    // The lambda captures by reference and runs during the load. Once proj_b's step has finished,
    // cancelling 300 ms later hits proj_a's running make.
    connect(env.get(), &INimbarraEnv::finishStep, this, [&](int, const QString& text) {
        // proj_b has answered; proj_a's make is now running.
        if (text.contains("directory '" + app.appDir() + "/proj_b'"))
            QTimer::singleShot(300, this, [&] { token->cancel(); });
    });
    QSignalSpy failed(env.get(), &INimbarraEnv::dataLoadError);

    // Without SYNCHRONOUS the call only starts the load, so the outcome arrives through
    // dataLoadError, which the test waits for.
    QVERIFY(env->loadEnvironmentData(LoadFlags::APP_INFO, QDir(app.appDir()), token));
    // Make sleeps 300 s: only the break and the group kill end it within the wait.
    QVERIFY(failed.wait(30000));
    QTRY_VERIFY(processesIn(app.appDir()).isEmpty());
    QCoreApplication::processEvents();
    // Cancelling ends the load once: exactly one failure signal, even after pending events are
    // delivered.
    QCOMPARE(failed.count(), 1);
}

void tst_AppEnvironment::findApplicationDir()
{
    const AppFixture app = standardFixture(root());
    EnvPtr env = createWithTools();
    QString found;
    // The search starts at a source file two folders deep in proj_a and ends at the application
    // folder; one make run is logged while doing so.
    QVERIFY(env->findApplicationDir(app.appDir() + "/proj_a/source/main.c", found));
    QCOMPARE(found, app.appDir());
    QCOMPARE(app.runs().size(), 1);

    // No make file up to the root: no application, and nothing runs.
    QTemporaryDir elsewhere;
    QDir().mkpath(elsewhere.path() + "/a/b");
    // found is preset so the check below shows that a failed search clears it.
    found = QStringLiteral("stale");
    QVERIFY(!env->findApplicationDir(elsewhere.path() + "/a/b/x.c", found));
    QVERIFY(found.isEmpty());
    // The failed search adds no make run to the log.
    QCOMPARE(app.runs().size(), 1);
}

void tst_AppEnvironment::flushAppInfoResolvesToolsAgain()
{
    // The application names its tools folder; without it the executable's
    // place decides again.
    const QString other = root() + "/other";
    // A second installation with its own make is laid out under "other".
    FixtureInstallation(other).createShellBin(FixtureInstallation::ShellMake::SystemMake);
    const AppFixture app = standardFixture(root());
    // The executable appears to run from other's tools_3.1/bin, while the application names root's
    // tools_3.1.
    EnvPtr env = createEnvironment({"@TEST_APP_DIR=" + other + "/tools_3.1/bin"});
    QVERIFY2(env->loadEnvironmentData(kSyncApp, QDir(app.appDir())), qPrintable(typedErrorTexts(env->errors()).join('\n')));
    // The application's own choice wins over the executable's place.
    QCOMPARE(env->toolsDirPath(), root() + "/tools_3.1");
    QVERIFY(env->isDataLoaded(LoadFlags::APP_INFO));

    QVERIFY(env->flushAppInfo());
    QVERIFY(!env->isDataLoaded(LoadFlags::APP_INFO));
    QVERIFY(!env->isDataLoaded(LoadFlags::ASSET_REFS));
    // Once the application data is dropped, the tools folder falls back to the one beside the
    // executable.
    QCOMPARE(env->toolsDirPath(), other + "/tools_3.1");
    // appInfo() throws once no application data is loaded.
    QVERIFY_EXCEPTION_THROWN(env->appInfo(), std::runtime_error);
    QVERIFY(env->flushAppInfo()); // nothing left to drop
}

void tst_AppEnvironment::toolsFolderFromTheApplication()
{
    const QString other = root() + "/other";
    FixtureInstallation(other).createShellBin(FixtureInstallation::ShellMake::SystemMake);
    const AppFixture app = standardFixture(root());
    EnvPtr env = createEnvironment({"@TEST_APP_DIR=" + other + "/tools_3.1/bin"});
    QVERIFY(env->loadEnvironmentData(kSyncApp, QDir(app.appDir())));

    const QString tools = root() + "/tools_3.1";
    QCOMPARE(env->toolsDirPath(), tools);
    const QStringList texts = typedErrorTexts(env->errors());
    QVERIFY(texts.contains("WARNING:The application requested the tool directory '" + tools
                           + "' but the executable was run from the '" + other
                           + "/tools_3.1' directory. Using the directory requested by the application."));
    QVERIFY(texts.contains("DEBUG:Using the application settings for the tools directory: " + tools));
}

void tst_AppEnvironment::missingToolsFolderOfTheApplication()
{
    // The application names a tools folder that is not there: every load
    // says so, and make runs with the executable's installation each time,
    // never from the current folder.
    const QString other = root() + "/other";
    FixtureInstallation(other).createShellBin(FixtureInstallation::ShellMake::SystemMake);
    const QString missing = root() + "/gone/tools_3.1";
    const AppFixture app = standardFixture(root());
    // Both projects name the same missing folder as their tools folder.
    for (const QString& project : {QStringLiteral("proj_a"), QStringLiteral("proj_b")})
        app.writeProject(project, {{"NBK_TOOLS_DIR", missing}});
    EnvPtr env = createEnvironment({"@TEST_APP_DIR=" + other + "/tools_3.1/bin"});
    const QString reason = "ERROR:The tools directory was resolved to '" + missing + "' which does not exist";

    // Two loads, to show that the missing folder is reported on every load and not just once.
    for (int load = 1; load <= 2; ++load) {
        env->clearErrors();
        QVERIFY(!env->loadEnvironmentData(kSyncApp, QDir(app.appDir())));
        const QStringList texts = typedErrorTexts(env->errors());
        QVERIFY2(texts.contains(reason), qPrintable(texts.join('\n')));
        QVERIFY2(texts.filter("make failed").isEmpty(), qPrintable(texts.join('\n')));
        const QStringList runs = app.runs();
        // Each load runs make three times (the application and both projects), and the log grows
        // across loads: 3, then 6.
        QCOMPARE(runs.size(), 3 * load);
        for (const QString& run : runs)
            QVERIFY2(run.contains(" | PATH=" + other + "/tools_3.1/nimbar-shell/bin | "), qPrintable(run));
    }
    // The missing folder is not kept as the tools folder.
    QVERIFY(env->toolsDirPath().isEmpty());
}

void tst_AppEnvironment::emptyToolsFolderRunsNothing()
{
    // "/" loses its trailing separator and names no folder at all; the
    // current folder holds a shell that would answer.
    FixtureInstallation(root() + "/cwd").createShellBin(FixtureInstallation::ShellMake::SystemMake);
    const QString before = QDir::currentPath();
    // The current folder now holds a working shell, so any fallback to the current folder would
    // run make and be logged.
    QVERIFY(QDir::setCurrent(root() + "/cwd/tools_3.1"));
    const AppFixture app = standardFixture(root());
    EnvPtr env = createEnvironment({QStringLiteral("@TEST_TOOLS_DIR=/")});
    const bool loaded = env->loadEnvironmentData(kSyncApp, QDir(app.appDir()));
    QString found;
    const bool foundApplication = env->findApplicationDir(app.appDir() + "/proj_a/source/main.c", found);
    // The current folder is restored before any check, since a failing QVERIFY would return and
    // leave it changed for later tests.
    QDir::setCurrent(before);

    QVERIFY(!loaded);
    QVERIFY(!foundApplication);
    const QStringList texts = typedErrorTexts(env->errors());
    QVERIFY2(texts.contains("ERROR:The tools directory was resolved to '' which does not exist"),
             qPrintable(texts.join('\n')));
    // No make ran, neither for the load nor for the application search.
    QVERIFY(app.runs().isEmpty());
}

void tst_AppEnvironment::evaluateMacrosPicksTheProject()
{
    const AppFixture app = standardFixture(root());
    EnvPtr env = createWithTools();
    QVERIFY(env->loadEnvironmentData(kSyncApp, QDir(app.appDir())));
    QueryAPIErrorList errors;
    // $$PROJECT_DIR$$ takes the folder of the named project, here proj_b.
    QCOMPARE(env->evaluateMacros(errors, nullptr, "-d $$PROJECT_DIR$$", "proj_b"), "-d " + app.appDir() + "/proj_b");
    QCOMPARE(env->evaluateMacros(errors, nullptr, "$$APP_DIR$$ $$DEVICE$$", "proj_a"),
             app.appDir() + " DEV1");
    QVERIFY(errors.isEmpty());
    // A name that matches no project evaluates without a project.
    QCOMPARE(env->evaluateMacros(errors, nullptr, "x $$PROJECT_DIR$$", "nope"), QString());
    QCOMPARE(typedErrorTexts(errors), QStringList {"ERROR:'PROJECT_DIR' must be used in the context of a project\n"});
}

// A core application without GUI suffices: the tests need only its event loop for signals, timers
// and make's processes.
QTEST_GUILESS_MAIN(tst_AppEnvironment)
#include "tst_appenvironment.moc"
