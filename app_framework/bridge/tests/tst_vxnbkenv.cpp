/*
 * Tests VxNbkEnv, the bridge between a VxApplication and the environment: its static lookups of
 * programs, tool folders and package texts, loading on first demand with user input blocked,
 * logging and relaying of environment errors and signals, and replacement of the environment,
 * including while a load runs. main builds two fixtures, a standard one and one with a truncated
 * props.json, then starts a VxApplication whose only argument is "@" plus a response file.
 * useInstallation rewrites that file, and createEnvironment makes the bridge read it again, so
 * init gives every test a fresh environment on the standard fixture. MessageCapture records Qt
 * messages, and cleanup restores what tests change.
 */
#include "app_framework/bridge/vxnbkenv.h"
#include "app_framework/vxapplication.h"
#include "configurator_core/values/vxtoolspackagetext.h"
#include "environment/installation/inimbarraenv.h"
#include "environment/packs_and_tools/itooldb.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QtTest>

using namespace nimbar::config_toolkit;
using tessaro::nbk::nbkqueryapi::FixtureInstallation;
using tessaro::nbk::nbkqueryapi::IToolDb;
using tessaro::nbk::nbkqueryapi::LoadFlags;
using tessaro::nbk::nbkqueryapi::QueryAPIError;
using tessaro::nbk::nbkqueryapi::QueryAPIErrorList;

namespace {

// One captured Qt message. File, line and the presence of a function name let a test check the
// context the bridge logs with.
struct Message
{
    QtMsgType type;
    QString category;
    QString file;
    int line;
    bool hasFunction;
    QString text;
};

// Shared by captureMessage and MessageCapture because a Qt message handler is a plain function
// with no user data.
QVector<Message> g_messages;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Only whether a function name was present is kept, because the test checks only that none is
    // given.
    g_messages.append({type, QString::fromLatin1(context.category), QString::fromLatin1(context.file), context.line,
                       context.function != nullptr, text});
}

// Collects every Qt message while it lives.
class MessageCapture
{
public:
    MessageCapture()
    {
        g_messages.clear();
        // The constructor clears the shared list and the destructor reinstalls the handler saved
        // here, so only one capture may live at a time; a nested one would lose the outer
        // capture's messages.
        g_previousHandler = qInstallMessageHandler(captureMessage);
    }
    ~MessageCapture() { qInstallMessageHandler(g_previousHandler); }

    QStringList texts(QtMsgType type) const
    {
        QStringList result;
        // Only category "LOCAL" counts, so Qt's own messages in other categories do not disturb
        // the expected lists.
        for (const Message& message : qAsConst(g_messages)) {
            if (message.type == type && message.category == QLatin1String("LOCAL"))
                result << message.text;
        }
        return result;
    }
};

// Counts the user input that reaches it.
class InputCounter : public QWidget
{
public:
    // Key and mouse presses share one counter; sendUserInput sends one of each, so each unblocked
    // call adds 2.
    int inputs = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++inputs; }
    void mousePressEvent(QMouseEvent*) override { ++inputs; }
};

void sendUserInput(QWidget* widget)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(widget, &key);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &click);
}

Qt::CursorShape overrideShape()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::BitmapCursor; // no override: a shape never set here
}

// The first lookup loads packs and then tools, so after it isDataLoaded must be true for both
// flags together.
const LoadFlags kPacksAndTools = LoadFlags::NBK_PACKS | LoadFlags::TOOLS;

} // namespace

// Runs in a VxApplication whose command line names a response file; each
// test points that file at one fixture installation and recreates the
// environment, so no test sees the developer's real folders.
class TstVxNbkEnv : public QObject
{
    Q_OBJECT

public:
    // The two fixtures live in subfolders of root, and nothing is built until buildInstallations
    // runs.
    explicit TstVxNbkEnv(const QString& root)
        : m_root(root)
        , m_standard(root + QStringLiteral("/standard"))
        , m_broken(root + QStringLiteral("/broken"))
    { }

    // main passes this same path after "@", so the application reads this file.
    QString responseFile() const { return m_root + QStringLiteral("/env.rsp"); }

    // Points the response file at `fixture`.
    void useInstallation(const FixtureInstallation& fixture) const
    {
        // One NAME=value line per folder. The environment reads the file only on the next
        // createEnvironment, so rewriting it alone changes nothing.
        const QString lines = QStringLiteral("TEST_TOOLS_DIR=%1\nTEST_CVN_USER_DIR=%2\nTEST_CVN_ALL_DIR=%3\n")
                                  .arg(fixture.toolsDir(), fixture.userRegistryDir(), fixture.allUsersRegistryDir());
        fixture.writeFile(responseFile(), lines.toLocal8Bit());
    }

    void buildInstallations() const
    {
        m_standard.buildStandard();
        m_broken.buildStandard();
        // Truncated JSON in one props file of a tool folder named "broken" is the only difference
        // from the standard fixture.
        m_broken.writeFile(m_broken.toolsDir() + QStringLiteral("/broken/props.json"), "{ \"core\": ");
        // The response file must name the standard fixture before the application exists, because
        // its bridge creates the environment at construction.
        useInstallation(m_standard);
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructionLoadsNothing();
    void lookups_data();
    void lookups();
    void firstLookupLoadsOnceWithInputBlocked_data();
    void firstLookupLoadsOnceWithInputBlocked();
    void brokenPropsFileStillFindsTheTool();
    void failedLoadLoggedOncePerEnvironment_data();
    void failedLoadLoggedOncePerEnvironment();
    void lookupDuringTheLoadKeepsItsErrors();
    void recreationDuringALoadWaitsForItsEnd_data();
    void recreationDuringALoadWaitsForItsEnd();
    void stepOutsideALoadEndsWithIt();
    void noEnvironmentFailsSoftly();
    void logsErrorsBySeverity_data();
    void logsErrorsBySeverity();
    void relaysEnvironmentSignals();
    void openFileResolvesAgainstStartDir();

private:
    VxNbkEnv* bridge() const { return VxNbkEnv::instance(); }

    QString m_root;
    QByteArray m_home;
    FixtureInstallation m_standard;
    FixtureInstallation m_broken;
};

void TstVxNbkEnv::initTestCase()
{
    QVERIFY(bridge());
    QCOMPARE(bridge(), static_cast<VxApplication*>(qApp)->nbkEnv());
    // Saved so failedLoadLoggedOncePerEnvironment can point HOME at an empty folder and cleanup
    // can put it back.
    m_home = qgetenv("HOME");
    // A tool whose program has the test program's name, as the
    // configuration-file manager asks for the running program.
    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    // Added after the application's first environment but before init recreates it, so every
    // test's environment sees this tool; the "provider" row depends on it.
    m_standard.addTool(m_standard.toolsDir() + QStringLiteral("/self"),
                       FixtureInstallation::toolJson(
                           QStringLiteral("self"), QStringLiteral("self"), QStringLiteral("1.0.0"),
                           {FixtureInstallation::programJson(exeName, exeName, QStringLiteral("bin/self"))}));
}

void TstVxNbkEnv::init()
{
    useInstallation(m_standard);
    // Each test gets a fresh environment, so loaded data, errors and timeout markers from one test
    // never reach the next.
    bridge()->createEnvironment();
    QVERIFY(VxNbkEnv::environment());
}

void TstVxNbkEnv::cleanup()
{
    // Undoes what tests may set: the log-file variable, tool paths, HOME, and any override cursors
    // a failed test left.
    qunsetenv("NBK_QUERY_API_LOG_FILE");
    qunsetenv("VX_TOOLS_PATHS");
    qputenv("HOME", m_home);
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void TstVxNbkEnv::constructionLoadsNothing()
{
    // Every load step must still be unloaded after createEnvironment: creating an environment
    // loads nothing.
    for (LoadFlags step : {LoadFlags::APP_INFO, LoadFlags::MANIFEST_DATA, LoadFlags::NBK_PACKS, LoadFlags::TOOLS,
                           LoadFlags::DEVICE_DB, LoadFlags::ASSET_REFS}) {
        QVERIFY(!VxNbkEnv::environment()->isDataLoaded(step));
    }
    // The answer is -1, so toolsVersion reads what is loaded rather than starting a load.
    QCOMPARE(VxNbkEnv::toolsVersion().major, -1);
}

void TstVxNbkEnv::lookups_data()
{
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error");

    // Expected folders are absolute paths under the standard fixture's root.
    const QString base = m_standard.root();
    QTest::newRow("exe by short name") << "programExecutable"
                                       << "keltrove"
                                       << "Scripts/keltrove.exe"
                                       << "";
    // Programs are found by short name only; the program id keltrove-cli is rejected with this
    // message.
    QTest::newRow("exe not by program id") << "programExecutable"
                                           << "keltrove-cli"
                                           << ""
                                           << "Tool 'EXE' not found for: keltrove-cli.";
    QTest::newRow("tool dir") << "toolDirectory"
                              << "python" << base + "/tools_3.1/python"
                              << "";
    // For dravik the tool in the pack's folder is expected, not a copy in the tools folder.
    QTest::newRow("tool dir of the pack's newer tool") << "toolDirectory"
                                                       << "dravik" << base + "/packs/techpack-a/tools/dravik"
                                                       << "";
    QTest::newRow("tool dir by name, not id") << "toolDirectory"
                                              << "Ext A" << base + "/ext/ext-a"
                                              << "";
    // A tool is found by its name ("Ext A"), never by its id.
    QTest::newRow("tool id is not a name") << "toolDirectory"
                                           << "ext-a"
                                           << ""
                                           << "Tool not found: ext-a.";
    // Names are compared with letter case: "Python" fails although "python" is found.
    QTest::newRow("tool name letter case") << "toolDirectory"
                                           << "Python"
                                           << ""
                                           << "Tool not found: Python.";
    QTest::newRow("program's tool dir") << "programToolDirectory"
                                        << "keltrove" << base + "/tools_3.1/python"
                                        << "";
    QTest::newRow("unknown program's tool dir") << "programToolDirectory"
                                                << "nothing"
                                                << ""
                                                << "Program not found: nothing.";
    QTest::newRow("package text, tools folder") << "toolsPackageText"
                                                << "keltrove"
                                                << "Nimbarra 3.1.0"
                                                << "";
    QTest::newRow("package text, pack") << "toolsPackageText"
                                        << "dravik-cli"
                                        << "Tech Pack A 1.2.0"
                                        << "";
    QTest::newRow("package text, external") << "toolsPackageText"
                                            << "ext-a"
                                            << "Nimbarra 0.0"
                                            << "";
    // An unknown program gives an empty text and no error; this lookup returns a plain QString, so
    // its error column is always empty.
    QTest::newRow("package text, unknown") << "toolsPackageText"
                                           << "nothing"
                                           << ""
                                           << "";
    // The free toolsPackageText is given the test program's name and is answered through the
    // "self" tool added in initTestCase.
    QTest::newRow("saved-with text of the running program")
        << "provider" << QFileInfo(QCoreApplication::applicationFilePath()).baseName() << "Nimbarra 3.1.0"
        << "";
}

void TstVxNbkEnv::lookups()
{
    QFETCH(QString, lookup);
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    QFETCH(QString, error);

    QString value;
    QString message;
    if (lookup == QLatin1String("programExecutable")) {
        const VxResult<QString> result = VxNbkEnv::programExecutable(argument);
        // Value and message are exclusive: success leaves message empty and failure leaves value
        // empty, so each row checks both.
        value = result.isSuccess() ? result.value() : QString();
        message = result.isSuccess() ? QString() : result.error().message();
    } else if (lookup == QLatin1String("toolDirectory") || lookup == QLatin1String("programToolDirectory")) {
        const VxResult<QDir> result = lookup == QLatin1String("toolDirectory")
            ? VxNbkEnv::toolDirectory(argument)
            : VxNbkEnv::programToolDirectory(argument);
        value = result.isSuccess() ? result.value().absolutePath() : QString();
        message = result.isSuccess() ? QString() : result.error().message();
    } else if (lookup == QLatin1String("toolsPackageText")) {
        value = VxNbkEnv::toolsPackageText(argument);
    } else {
        value = toolsPackageText(argument); // the configuration-file manager's seam
    }
    QCOMPARE(value, expected);
    QCOMPARE(message, error);
}

void TstVxNbkEnv::firstLookupLoadsOnceWithInputBlocked_data()
{
    QTest::addColumn<bool>("cursorBefore");
    QTest::newRow("no cursor before") << false;
    QTest::newRow("someone else's cursor") << true;
}

void TstVxNbkEnv::firstLookupLoadsOnceWithInputBlocked()
{
    QFETCH(bool, cursorBefore);
    if (cursorBefore)
        QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    // With no prior override, the wait cursor shows during the load and none after; with a foreign
    // cross cursor, the cross stays throughout.
    const Qt::CursorShape during = cursorBefore ? Qt::CrossCursor : Qt::WaitCursor;
    const Qt::CursorShape after = cursorBefore ? Qt::CrossCursor : Qt::BitmapCursor;

    InputCounter widget;
    QVector<Qt::CursorShape> cursors;
    // This slot runs inside the load at each step start. It samples the cursor and sends input
    // that the blocker must swallow.
    connect(bridge(), &VxNbkEnv::startStep, &widget, [&] {
        cursors << overrideShape();
        sendUserInput(&widget);
    });

    QVERIFY_VX(VxNbkEnv::programExecutable(QStringLiteral("keltrove")));

    // Two samples, one for each step the first load runs.
    QCOMPARE(cursors, (QVector<Qt::CursorShape> {during, during})); // the packs step and the tools step
    // All four inputs (two keys, two clicks) sent during the load were swallowed.
    QCOMPARE(widget.inputs, 0);
    QCOMPARE(overrideShape(), after);
    QVERIFY(VxNbkEnv::environment()->isDataLoaded(kPacksAndTools));
    // After the load the blocker is gone, so one key and one click now count 2.
    sendUserInput(&widget);
    QCOMPARE(widget.inputs, 2);

    // Loaded once: further lookups answer without a load.
    QVERIFY_VX(VxNbkEnv::toolDirectory(QStringLiteral("python")));
    QCOMPARE(VxNbkEnv::toolsPackageText(QStringLiteral("keltrove")), QStringLiteral("Nimbarra 3.1.0"));
    // No new startStep, so the further lookups started no load.
    QCOMPARE(cursors.size(), 2);
}

void TstVxNbkEnv::brokenPropsFileStillFindsTheTool()
{
    useInstallation(m_broken);
    bridge()->createEnvironment();
    // The spy must stay empty: a broken props file is a reported error, not a failed load.
    QSignalSpy failed(bridge(), &VxNbkEnv::dataLoadError);

    MessageCapture capture;
    const VxResult<QString> exe = VxNbkEnv::programExecutable(QStringLiteral("keltrove"));

    QVERIFY_VX(exe);
    QCOMPARE(exe.value(), QStringLiteral("Scripts/keltrove.exe"));
    QCOMPARE(VxNbkEnv::toolDirectory(QStringLiteral("python")).value().absolutePath(),
             m_broken.toolsDir() + QStringLiteral("/python"));
    QCOMPARE(failed.count(), 0);
    // The broken file's own error is in the list and in the log, as critical.
    const QStringList critical = capture.texts(QtCriticalMsg);
    // Exactly one critical message; the rest of the installation still loads.
    QCOMPARE(critical.size(), 1);
    QVERIFY2(critical.first().contains(QStringLiteral("broken/props.json")), qPrintable(critical.first()));
    QCOMPARE(VxNbkEnv::environmentErrors().errorCount(), 1);
}

void TstVxNbkEnv::failedLoadLoggedOncePerEnvironment_data()
{
    QTest::addColumn<QString>("toolsDir"); // empty: none named, searched in the home folder
    QTest::addColumn<QStringList>("critical");
    const QString base = QStringLiteral("Could not find the base tools directory");
    // With no tools folder named and an empty HOME, nothing is found and three critical messages
    // follow; a named but missing folder gives two.
    QTest::newRow("no installation anywhere") << QString()
                                              << QStringList {"Unable to find a tools directory in any location.",
                                                              "A suitable tools directory could not be found.", base};
    const QString missing = m_root + QStringLiteral("/missing/tools_3.1");
    QTest::newRow("named tools folder missing")
        << missing
        << QStringList {QStringLiteral("The tools directory was resolved to '%1' which does not exist").arg(missing),
                        base};
}

void TstVxNbkEnv::failedLoadLoggedOncePerEnvironment()
{
    QFETCH(QString, toolsDir);
    QFETCH(QStringList, critical);
    // An empty home folder makes the search there find nothing.
    const QString home = m_root + QStringLiteral("/empty-home");
    QVERIFY(QDir().mkpath(home));
    qputenv("HOME", home.toLocal8Bit());
    QString lines = QStringLiteral("TEST_CVN_USER_DIR=%1\nTEST_CVN_ALL_DIR=%2\n")
                        .arg(m_standard.userRegistryDir(), m_standard.allUsersRegistryDir());
    if (!toolsDir.isEmpty())
        lines += QStringLiteral("TEST_TOOLS_DIR=%1\n").arg(toolsDir);
    // Written directly rather than through useInstallation, because the tools line may be left
    // out.
    m_standard.writeFile(responseFile(), lines.toLocal8Bit());
    bridge()->createEnvironment();
    QSignalSpy failed(bridge(), &VxNbkEnv::dataLoadError);
    MessageCapture capture;

    // What a start without an installation asks: the folder of Keltrove's
    // tool, then the "last saved with" text of an open policy.
    QCOMPARE(VxNbkEnv::toolDirectory(QStringLiteral("python")).error().message(),
             QStringLiteral("Tool not found: python."));
    QCOMPARE(VxNbkEnv::programExecutable(QStringLiteral("keltrove")).error().message(),
             QStringLiteral("Tool not found: keltrove."));
    QCOMPARE(toolsPackageText(QFileInfo(QCoreApplication::applicationFilePath()).baseName()), QString());
    QCOMPARE(failed.count(), 3); // each lookup tried the load again
    // The list holds one load's messages, not three: a failure is logged once per environment
    // although dataLoadError fires on each try.
    QCOMPARE(capture.texts(QtCriticalMsg), critical);

    // A new environment reports its own failure, once again.
    bridge()->createEnvironment();
    // toolDatabase also retries the load: two calls add two signals (3 to 5), yet the new
    // environment's messages are logged only once more.
    QVERIFY(!VxNbkEnv::toolDatabase());
    QVERIFY(!VxNbkEnv::toolDatabase());
    QCOMPARE(failed.count(), 5);
    QCOMPARE(capture.texts(QtCriticalMsg), critical + critical);
}

void TstVxNbkEnv::lookupDuringTheLoadKeepsItsErrors()
{
    // A client reacting to the load's progress asks for a tool before the
    // load has ended: it gets no answer yet, and the load keeps its errors.
    QStringList nestedAnswers;
    // Both flags start true and are ANDed in each nested call, so one bad call turns them false.
    bool errorsKept = true;
    bool nestedLoadRefused = true;
    auto lookUp = [&] {
        // Taken before the nested lookup and compared after it, to check that the nested call
        // neither cleared nor added errors.
        const QueryAPIErrorList before = VxNbkEnv::environmentErrors();
        const VxResult<QString> exe = VxNbkEnv::programExecutable(QStringLiteral("keltrove"));
        nestedAnswers << (exe.isSuccess() ? exe.value() : exe.error().message());
        // A synchronous load asked for while the load runs must be refused, so loadData returns
        // false.
        nestedLoadRefused &= !VxNbkEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::TOOLS);
        errorsKept &= typedErrorTexts(VxNbkEnv::environmentErrors()) == typedErrorTexts(before);
    };
    // Connected to both step signals, so the nested lookup runs at every step boundary: two steps
    // give four calls.
    connect(bridge(), &VxNbkEnv::startStep, this, lookUp);
    connect(bridge(), &VxNbkEnv::finishStep, this, lookUp);

    const VxResult<QString> exe = VxNbkEnv::programExecutable(QStringLiteral("keltrove"));
    // Disconnected before the checks so later lookups in this test do not run the lambda again.
    disconnect(bridge(), nullptr, this, nullptr);

    QVERIFY_VX(exe);
    // Before the tools are in there is no answer; once the environment has
    // marked them loaded (its last step signal may come after that) there is.
    QCOMPARE(nestedAnswers.size(), 4);
    // The first call, at the start of the packs step, comes before any tool is loaded.
    QCOMPARE(nestedAnswers.first(), QStringLiteral("Tool not found: keltrove."));
    for (const QString& answer : qAsConst(nestedAnswers)) {
        QVERIFY2(answer == QLatin1String("Tool not found: keltrove.")
                     || answer == QLatin1String("Scripts/keltrove.exe"),
                 qPrintable(answer));
    }
    QVERIFY(errorsKept);
    QVERIFY(nestedLoadRefused);
    const QStringList errors = typedErrorTexts(VxNbkEnv::environmentErrors());
    // The load's list ends with exactly its own two entries, the pack found and the tools folder
    // used; the nested calls added nothing.
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors.at(0).startsWith(QStringLiteral("INFO:found pack guid='guid-a'")), qPrintable(errors.join('\n')));
    QVERIFY2(errors.at(1).startsWith(QStringLiteral("DEBUG:Using the TEST_TOOLS_DIR variable")),
             qPrintable(errors.join('\n')));
}

void TstVxNbkEnv::recreationDuringALoadWaitsForItsEnd_data()
{
    QTest::addColumn<QString>("signal");
    QTest::newRow("a step starts") << "startStep";
    QTest::newRow("a step finishes") << "finishStep";
    QTest::newRow("the load ends") << "dataReady";
}

void TstVxNbkEnv::recreationDuringALoadWaitsForItsEnd()
{
    // As the settings menu or a proxy change does while a load runs: the
    // environment that runs the load must not be freed under it.
    QFETCH(QString, signal);
    const int32_t marker = 4711; // set on the first environment only
    // The timeout marks the environment: a new one does not carry it, so the check below shows
    // that no replacement happened during the load.
    VxNbkEnv::environment()->setTimeout(marker);
    QVector<bool> answers;
    // createEnvironment returns whether it replaced the environment at once; during a load it must
    // answer false and defer the replacement.
    const auto recreate = [&] { answers << bridge()->createEnvironment(); };
    if (signal == QLatin1String("startStep"))
        connect(bridge(), &VxNbkEnv::startStep, this, recreate);
    else if (signal == QLatin1String("finishStep"))
        connect(bridge(), &VxNbkEnv::finishStep, this, recreate);
    else
        connect(bridge(), &VxNbkEnv::dataReady, this, recreate);

    // toolDatabase starts the load, and the recreate slot runs from inside it at the chosen
    // signal.
    const std::shared_ptr<const IToolDb> tools = VxNbkEnv::toolDatabase();
    disconnect(bridge(), nullptr, this, nullptr);

    // The load ran to its end on the environment it started on.
    QVERIFY(tools);
    QVERIFY(tools->toolByName(QStringLiteral("python")));
    QVERIFY(!answers.isEmpty());
    // Every request made during the load was deferred.
    QVERIFY(!answers.contains(true));
    QCOMPARE(VxNbkEnv::environment()->timeout(), marker);
    // Then, from the event loop, the new environment: nothing loaded yet.
    QTRY_VERIFY(VxNbkEnv::environment() && VxNbkEnv::environment()->timeout() != marker);
    QVERIFY(!VxNbkEnv::environment()->isDataLoaded(kPacksAndTools));
    // The new environment loads on demand, like the first.
    QVERIFY_VX(VxNbkEnv::programExecutable(QStringLiteral("keltrove")));
    // Without a load the replacement is immediate.
    QVERIFY(bridge()->createEnvironment());
    QVERIFY(!VxNbkEnv::environment()->isDataLoaded(kPacksAndTools));
}

void TstVxNbkEnv::stepOutsideALoadEndsWithIt()
{
    // A code generator run announces itself as a level-0 step, as a load's
    // steps are, but no load outcome follows: once it has finished, the
    // tools load and the environment is replaced at once.
    const auto runGenerator = [] {
        // Emitted on the environment directly, as a generator run would be; the bridge sees a
        // level-0 start just as it sees a load's step.
        auto* env = VxNbkEnv::environment();
        emit env->startStep(0, QStringLiteral("Starting code generator 'gen '"));
        emit env->finishStep(0, QStringLiteral("Code generator 'gen' finished"), true);
    };
    runGenerator();
    // After the level-0 finish the bridge no longer counts a load as running, so the tools load
    // goes ahead.
    QVERIFY(VxNbkEnv::toolDatabase());
    runGenerator();
    // No load is pending, so the replacement happens at once and the call returns true.
    QVERIFY(bridge()->createEnvironment());
}

void TstVxNbkEnv::noEnvironmentFailsSoftly()
{
    const QString log = m_root + QStringLiteral("/env.log");
    // The environment logs its creation failure to the file this variable names.
    qputenv("NBK_QUERY_API_LOG_FILE", log.toLocal8Bit());
    // Without the response file the environment cannot be created, and the bridge is left with
    // none.
    QVERIFY(QFile::remove(responseFile()));
    bridge()->createEnvironment();
    QVERIFY(!VxNbkEnv::environment());

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("Failed to create the INimbarraEnv object."));

    // With no environment, each lookup fails softly with the same messages as a failed load.
    QCOMPARE(VxNbkEnv::programExecutable(QStringLiteral("keltrove")).error().message(),
             QStringLiteral("Tool not found: keltrove."));
    QCOMPARE(VxNbkEnv::toolDirectory(QStringLiteral("python")).error().message(),
             QStringLiteral("Tool not found: python."));
    QCOMPARE(VxNbkEnv::programToolDirectory(QStringLiteral("keltrove")).error().message(),
             QStringLiteral("Program not found: keltrove."));
    QCOMPARE(VxNbkEnv::toolsPackageText(QStringLiteral("keltrove")), QString());
    QCOMPARE(toolsPackageText(QStringLiteral("keltrove")), QString());
    QVERIFY(!VxNbkEnv::toolDatabase());
    QVERIFY(!VxNbkEnv::manifestDb());
    QVERIFY(!VxNbkEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::TOOLS));
    // No environment means no errors to report.
    QVERIFY(VxNbkEnv::environmentErrors().isEmpty());
    const auto version = VxNbkEnv::toolsVersion();
    // All four version parts are -1.
    QCOMPARE(QVector<qint64>({version.major, version.minor, version.patch, version.build}), QVector<qint64>(4, -1));
    // clearErrors must also be callable with no environment.
    VxNbkEnv::clearErrors();

    // A later environment works again.
    useInstallation(m_standard);
    bridge()->createEnvironment();
    QVERIFY_VX(VxNbkEnv::programExecutable(QStringLiteral("keltrove")));
}

void TstVxNbkEnv::logsErrorsBySeverity_data()
{
    QTest::addColumn<int>("severity");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    // Severity to level: NONE, INFO and the unknown 9 go to info, DEBUG to debug, WARNING to
    // warning, ERROR and FATAL to critical; FATAL also gets a fixed prefix.
    QTest::newRow("NONE") << 0 << int(QtInfoMsg) << "text";
    QTest::newRow("DEBUG") << 1 << int(QtDebugMsg) << "text";
    QTest::newRow("INFO") << 2 << int(QtInfoMsg) << "text";
    QTest::newRow("WARNING") << 3 << int(QtWarningMsg) << "text";
    QTest::newRow("ERROR") << 4 << int(QtCriticalMsg) << "text";
    QTest::newRow("FATAL") << 5 << int(QtCriticalMsg)
                           << "A fatal internal error has occurred that cannot be recovered from. text";
    QTest::newRow("unknown") << 9 << int(QtInfoMsg) << "text";
}

void TstVxNbkEnv::logsErrorsBySeverity()
{
    QFETCH(int, severity);
    QFETCH(int, level);
    QFETCH(QString, text);

    QueryAPIErrorList errors;
    errors.append(QueryAPIError(severity, QStringLiteral("text")), false);
    // The second entry has a non-ASCII letter, to check that its text reaches the log unchanged.
    errors.append(QueryAPIError(QueryAPIError::SeverityInfo, QStringLiteral("second é")), false);
    {
        // Scoped so the previous handler is back before the checks run.
        MessageCapture capture;
        VxNbkEnv::logQueryErrors(errors);
    }
    QCOMPARE(g_messages.size(), 2);
    const Message& first = g_messages.first();
    QCOMPARE(int(first.type), level);
    QCOMPARE(first.category, QStringLiteral("LOCAL"));
    QCOMPARE(first.text, text);
    QCOMPARE(first.file, QStringLiteral("unknown"));
    QCOMPARE(first.line, 0);
    QVERIFY(!first.hasFunction);
    QCOMPARE(g_messages.at(1).text, QStringLiteral("second é"));
}

void TstVxNbkEnv::relaysEnvironmentSignals()
{
    auto* env = VxNbkEnv::environment();
    QSignalSpy ready(bridge(), &VxNbkEnv::dataReady);
    QSignalSpy failed(bridge(), &VxNbkEnv::dataLoadError);
    QSignalSpy out(bridge(), &VxNbkEnv::streamStdout);
    QSignalSpy err(bridge(), &VxNbkEnv::streamStderr);
    QSignalSpy started(bridge(), &VxNbkEnv::startStep);
    QSignalSpy finished(bridge(), &VxNbkEnv::finishStep);
    QSignalSpy verbose(bridge(), &VxNbkEnv::verboseOutput);

    QueryAPIErrorList errors;
    errors.append(QueryAPIError(QueryAPIError::SeverityError, QStringLiteral("load failed")), false);
    MessageCapture capture;
    // Each signal emitted on the environment must come out of the bridge's signal of the same name
    // with the same arguments.
    emit env->dataReady(LoadFlags::TOOLS);
    emit env->dataLoadError(errors);
    emit env->streamStdout(QStringLiteral("out"));
    emit env->streamStderr(QStringLiteral("err"));
    emit env->startStep(1, QStringLiteral("step"));
    emit env->finishStep(1, QStringLiteral("step"), false);
    emit env->verboseOutput(2, QStringLiteral("more"));

    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).value<LoadFlags>(), LoadFlags::TOOLS);
    // The bridge's dataReady carries a second argument: the environment's current error list.
    QCOMPARE(typedErrorTexts(ready.at(0).at(1).value<QueryAPIErrorList>()), typedErrorTexts(env->errors()));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(typedErrorTexts(failed.at(0).at(0).value<QueryAPIErrorList>()), QStringList {"ERROR:load failed"});
    QCOMPARE(capture.texts(QtCriticalMsg), QStringList {"load failed"}); // logged as it is relayed
    QCOMPARE(out.at(0).at(0).toString(), QStringLiteral("out"));
    QCOMPARE(err.at(0).at(0).toString(), QStringLiteral("err"));
    QCOMPARE(started.at(0), (QVariantList {1, QStringLiteral("step")}));
    QCOMPARE(finished.at(0), (QVariantList {1, QStringLiteral("step"), false}));
    QCOMPARE(verbose.at(0), (QVariantList {2, QStringLiteral("more")}));
    // A failed step finish is also logged at debug as "level: finished text failed".
    QVERIFY(capture.texts(QtDebugMsg).contains(QStringLiteral("1: finished step failed")));
}

void TstVxNbkEnv::openFileResolvesAgainstStartDir()
{
    auto* app = static_cast<VxApplication*>(qApp);
    const QString start = QDir::currentPath();
    // startDir records the current folder at application start; relative file-open paths resolve
    // against it, not against the folder current when the event arrives.
    QCOMPARE(app->startDir().absolutePath(), start);
    QSignalSpy opened(app, &VxApplication::openFile);

    QVERIFY(QDir::setCurrent(m_root));
    QFileOpenEvent relative(QStringLiteral("policy.json"));
    QFileOpenEvent empty(QString {});
    QCoreApplication::sendEvent(app, &relative);
    // An empty path emits nothing, so only one openFile is expected.
    QCoreApplication::sendEvent(app, &empty);
    QVERIFY(QDir::setCurrent(start));

    QCOMPARE(opened.count(), 1);
    // Resolved against start, not m_root, although m_root was current when the event was sent.
    QCOMPARE(opened.at(0).at(0).toString(), start + QStringLiteral("/policy.json"));
}

int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid())
        qFatal("no temporary folder");
    // The installations exist before the application object: its bridge
    // creates the environment from the command line at once.
    TstVxNbkEnv tests(root.path());
    tests.buildInstallations();

    QByteArray program(argv[0]);
    QByteArray response = "@" + tests.responseFile().toLocal8Bit();
    // The count excludes the terminating nullptr. program and response outlive app, whose argv
    // points into them.
    int appArgc = 2;
    char* appArgv[] = {program.data(), response.data(), nullptr};
    VxApplication app(appArgc, appArgv);
    // qExec parses the real command line, while the application sees only the response file.
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_vxnbkenv.moc"
