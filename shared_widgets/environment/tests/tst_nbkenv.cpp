// The shared environment singleton on a scripted environment: the error
// lists and their filter, reporting options, reload with its refusals and
// the carried-over mode, the signal relays and the load-flag tests. The
// change-wrapper cache is tested on a real environment (tst_nbkenvendtoend).

#include "shared_widgets/environment/appcreatorwrapper.h"
#include "shared_widgets/environment/envwrapper.h"
#include "shared_widgets/environment/nbkenv.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/fakeapplicationcreator.h"
#include "testsupport/environment/fakeenvironment.h"

#include <QMetaMethod>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <climits>

using namespace tessaro::nbk::nbkqueryapi;
using namespace tessaro::nbk::shared_toolkit;

namespace {

// Shorthand for the singleton, whose state outlives each test; init() and cleanup() reset it.
NbkEnv& shared()
{
    return NbkEnv::instance();
}

// The static_cast holds because the installed factory builds only FakeEnvironment objects; a null
// wrapper gives nullptr.
FakeEnvironment* fakeOf(const std::shared_ptr<EnvWrapper>& wrapper)
{
    return wrapper ? static_cast<FakeEnvironment*>(wrapper->env()) : nullptr;
}

} // namespace

// Tests NbkEnv through its singleton, with the fake environment factory installed once for the
// whole case.
class tst_NbkEnv : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void signalsInOrder();
    void reportErrors_data();
    void reportErrors();
    void errorLists();
    void reloadRefusals_data();
    void reloadRefusals();
    void reloadKeepsTheMode();
    void failedReload();
    void relays();
    void creatorErrorsAndNames();
    void loadFlagTests_data();
    void loadFlagTests();

private:
    bool m_factoryGives = true;
    QStringList m_envErrors;
};

// Installed once, not per test, and no pointer is kept; tests reach the fake through
// fakeOf(env()).
void tst_NbkEnv::initTestCase()
{
    EnvWrapper::setEnvironmentFactory(
        [this]() -> INimbarraEnv* {
            if (!m_factoryGives)
                return nullptr;
            auto* fake = new FakeEnvironment;
            fake->errorList() = errorsFromTexts(m_envErrors);
            return fake;
        },
        destroyFakeEnvironment);
}

// Every test starts on a freshly reloaded environment with default options, which requires that no
// earlier test still holds the wrapper (see reloadRefusals).
void tst_NbkEnv::init()
{
    m_factoryGives = true;
    m_envErrors.clear();
    // Logging level 3, under which DEBUG errors are dropped in the reportErrors rows.
    shared().setEnvironmentOptions(false, 3);
    shared().setReportOptions(NbkEnv::defaultReportOptions());
    shared().reload();
    QVERIFY(shared().env());
}

// Undoes what tests switch off or add, so the singleton's state does not leak into the next test.
void tst_NbkEnv::cleanup()
{
    shared().setReportOptions(NbkEnv::defaultReportOptions());
    shared().setReportEnvironmentErrors(true);
    shared().clearAllErrors();
}

void tst_NbkEnv::cleanupTestCase()
{
    EnvWrapper::resetEnvironmentFactory();
}

// Compares the declared signal order; starting at methodOffset skips QObject's own signals, and
// adding, removing or reordering any signal fails the test.
void tst_NbkEnv::signalsInOrder()
{
    const QStringList expected {
        "operatingModeChanged",  "envDataReady",     "envDataLoadError",     "envStreamStdout",
        "envStreamStderr",       "envStartStep",     "envFinishStep",        "envVerboseOutput",
        "acApplicationCreated",  "acStreamStdout",   "acStreamStderr",       "acStartStep",
        "acFinishStep",          "acVerboseOutput",  "acStartingGitCommand", "acFinishedGitCommand",
        "acAppStructureReady",   "pcmCommitDone",    "pcmStandardOutReady",  "pcmStandardErrorReady",
        "pcmStartStep",          "pcmFinishStep",    "pcmVerboseOutput",     "pcmStartingGitCommand",
        "pcmFinishedGitCommand", "pcmAssetComplete", "errorsOccurred"};
    const QMetaObject& meta = NbkEnv::staticMetaObject;
    QStringList found;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            found << QString::fromLatin1(meta.method(i).name());
    }
    QCOMPARE(found, expected);
}

void tst_NbkEnv::reportErrors_data()
{
    QTest::addColumn<int>("loggingLevel");
    QTest::addColumn<QStringList>("before"); // already among the new errors
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("name"); // "" reports without a name
    QTest::addColumn<bool>("installedReport");
    QTest::addColumn<bool>("optionsReport");
    QTest::addColumn<bool>("allowDuplicates");
    QTest::addColumn<QStringList>("stored"); // newErrors() afterwards
    QTest::addColumn<QStringList>("emitted"); // errorsOccurred, or empty for none
    QTest::addColumn<int>("errorCount");
    QTest::addColumn<int>("warningCount");

    const QStringList debug {"DEBUG:trace"};
    // At level 3 a DEBUG-only list is dropped entirely: nothing is stored and nothing is emitted.
    QTest::newRow("only DEBUG at 3: nothing")
        << 3 << QStringList() << debug << "" << true << false << false << QStringList() << QStringList() << 0 << 0;
    // At INT_MAX DEBUG is kept and announced, but it counts neither as an error nor as a warning.
    QTest::newRow("only DEBUG at INT_MAX: kept")
        << INT_MAX << QStringList() << debug << "" << true << false << false << debug << debug << 0 << 0;
    // DEBUG:trace is removed while both copies of ERROR:e stay, giving 2 errors and 1 warning.
    QTest::newRow("DEBUG dropped, duplicates within the list stay")
        << 3 << QStringList() << QStringList {"ERROR:e", "DEBUG:trace", "ERROR:e", "WARNING:w"} << "" << true << false
        << true << QStringList {"ERROR:e", "ERROR:e", "WARNING:w"} << QStringList {"ERROR:e", "ERROR:e", "WARNING:w"}
        << 2 << 1;
    // With reporting off the errors are still stored, and FATAL counts as an error: 2 errors, 1
    // warning.
    QTest::newRow("not reporting: stored and counted, nothing emitted")
        << 3 << QStringList() << QStringList {"FATAL:f", "ERROR:e", "WARNING:w"} << "" << false << false << false
        << QStringList {"FATAL:f", "ERROR:e", "WARNING:w"} << QStringList() << 2 << 1;
    // The caller's options turn announcing on even though the installed options do not.
    QTest::newRow("options that report, while not reporting")
        << 3 << QStringList() << QStringList {"ERROR:e"} << "" << false << true << false << QStringList {"ERROR:e"}
        << QStringList {"ERROR:e"} << 1 << 0;
    // The unnamed warning reported earlier stays listed ahead of the named error, while only the
    // new error is announced.
    QTest::newRow("named") << 3 << QStringList {"WARNING:unnamed"} << QStringList {"ERROR:e"} << "blinky" << true
                           << false << false << QStringList {"WARNING:unnamed", "ERROR:e"} << QStringList {"ERROR:e"}
                           << 1 << 1;
    // ERROR:e is already stored, so the list keeps one copy, but the error is still announced.
    QTest::newRow("a known error is not stored twice, but announced")
        << 3 << QStringList {"ERROR:e"} << QStringList {"ERROR:e"} << "" << true << false << false
        << QStringList {"ERROR:e"} << QStringList {"ERROR:e"} << 1 << 0;
    // With duplicates allowed the second copy is stored, so the error count reaches 2.
    QTest::newRow("duplicates allowed") << 3 << QStringList {"ERROR:e"} << QStringList {"ERROR:e"} << "" << true
                                        << false << true << QStringList {"ERROR:e", "ERROR:e"}
                                        << QStringList {"ERROR:e"} << 2 << 0;
}

void tst_NbkEnv::reportErrors()
{
    QFETCH(int, loggingLevel);
    QFETCH(QStringList, before);
    QFETCH(QStringList, errors);
    QFETCH(QString, name);
    QFETCH(bool, installedReport);
    QFETCH(bool, optionsReport);
    QFETCH(bool, allowDuplicates);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, emitted);
    QFETCH(int, errorCount);
    QFETCH(int, warningCount);

    shared().setEnvironmentOptions(false, loggingLevel);
    // Seeds the prior errors without announcing them, with duplicates allowed so every entry is
    // stored.
    shared().reportErrors(errorsFromTexts(before), {0, 0, false}, true);
    // The first two fields differ between the two sets, so the comparison in the slot tells which
    // set is in force.
    const ErrorReportOptions installed {1, 2, installedReport};
    const ErrorReportOptions options {8, 4, optionsReport};
    shared().setReportOptions(installed);

    int emissions = 0;
    const auto connection = connect(&shared(), &NbkEnv::errorsOccurred, this,
                                    [&](const QueryAPIErrorList& list, const std::optional<QString>& reported) {
                                        ++emissions;
                                        QCOMPARE(typedErrorTexts(list), emitted);
                                        QCOMPARE(reported.value_or(QString()), name);
                                        // The caller's options are in force while it is delivered.
                                        QCOMPARE(shared().reportOptions(), optionsReport ? options : installed);
                                    });
    // An empty name selects the overload without a name.
    if (name.isEmpty())
        shared().reportErrors(errorsFromTexts(errors), options, allowDuplicates);
    else
        shared().reportErrors(errorsFromTexts(errors), name, options, allowDuplicates);
    disconnect(connection);

    QCOMPARE(emissions, emitted.isEmpty() ? 0 : 1);
    // After the call the installed options are back in force.
    QCOMPARE(shared().reportOptions(), installed);
    QCOMPARE(typedErrorTexts(shared().newErrors()), stored);
    QCOMPARE(shared().newErrorCount(), errorCount);
    QCOMPARE(shared().newWarningCount(), warningCount);
}

void tst_NbkEnv::errorLists()
{
    NbkEnv& env = shared();
    // Names are reported b before a to show that the lists are ordered by name, not by arrival.
    env.reportError(QueryAPIError(QueryAPIError::SeverityWarning, "unnamed"));
    env.reportError(QueryAPIError(QueryAPIError::SeverityError, "in b"), QStringLiteral("b"));
    env.reportError(QueryAPIError(QueryAPIError::SeverityError, "in a"), QStringLiteral("a"));

    // Unnamed first, then every name in name order, or the one name asked for.
    QCOMPARE(typedErrorTexts(env.newErrors()), (QStringList {"WARNING:unnamed", "ERROR:in a", "ERROR:in b"}));
    // An empty name behaves like no name at all.
    QCOMPARE(typedErrorTexts(env.newErrors(QString())), typedErrorTexts(env.newErrors()));
    // Asking for a name yields the unnamed errors plus that name's errors only.
    QCOMPARE(typedErrorTexts(env.newErrors(QStringLiteral("b"))), (QStringList {"WARNING:unnamed", "ERROR:in b"}));
    QCOMPARE(typedErrorTexts(env.newErrors(QStringLiteral("none"))), QStringList {"WARNING:unnamed"});

    // Moves every new error into the seen lists.
    env.markErrorsSeen();
    QVERIFY(env.newErrors().isEmpty());
    QCOMPARE(env.newErrorCount(), 0);
    // The same error reported again after being seen is stored again, because duplicates are
    // checked only against the new errors; marking twice adds nothing more.
    env.reportError(QueryAPIError(QueryAPIError::SeverityError, "in a"), QStringLiteral("a"));
    env.markErrorsSeen();
    env.markErrorsSeen();
    // Unlike newErrors(), seenErrors() without a name returns only the unnamed errors.
    QCOMPARE(typedErrorTexts(env.seenErrors()), QStringList {"WARNING:unnamed"});
    QCOMPARE(typedErrorTexts(env.seenErrors(QStringLiteral("a"))), (QStringList {"ERROR:in a", "ERROR:in a"}));
    QCOMPARE(typedErrorTexts(env.seenErrors(QStringLiteral("b"))), QStringList {"ERROR:in b"});
    QVERIFY(env.seenErrors(QStringLiteral("none")).isEmpty());

    // A persistent error goes into three lists and survives a reload.
    const int persistentBefore = env.persistentErrors().size();
    env.reportPersistentError(QueryAPIError(QueryAPIError::SeverityFatal, "licence expired"));
    // Reporting the same persistent error twice adds it to the persistent list once.
    env.reportPersistentError(QueryAPIError(QueryAPIError::SeverityFatal, "licence expired"));
    QCOMPARE(env.persistentErrors().size(), persistentBefore + 1);
    // The persistent error is also stored among both the seen and the new unnamed errors.
    QCOMPARE(typedErrorTexts(env.seenErrors()), (QStringList {"WARNING:unnamed", "FATAL:licence expired"}));
    QCOMPARE(typedErrorTexts(env.newErrors()), QStringList {"FATAL:licence expired"});
    // Reload empties the new and seen lists but keeps the persistent one.
    env.reload();
    QVERIFY(env.newErrors().isEmpty());
    QVERIFY(env.seenErrors().isEmpty());
    QVERIFY(env.seenErrors(QStringLiteral("a")).isEmpty());
    QCOMPARE(typedErrorTexts(env.persistentErrors()).last(), QStringLiteral("FATAL:licence expired"));
}

void tst_NbkEnv::reloadRefusals_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("refusal");
    // In every row reload refuses with the same message, whichever holder keeps the wrapper alive.
    QTest::newRow("the environment wrapper") << "env"
                                             << "env.use_count() > 1";
    QTest::newRow("a copy of its holder") << "holder"
                                          << "env.use_count() > 1";
    // A creator wrapper holds the holder too, so the holder check answers first.
    QTest::newRow("a creator wrapper") << "creator"
                                       << "env.use_count() > 1";
}

void tst_NbkEnv::reloadRefusals()
{
    QFETCH(QString, held);
    QFETCH(QString, refusal);

    NbkEnv& env = shared();
    const EnvWrapper* before = env.env().get();
    std::shared_ptr<EnvWrapper> wrapper;
    // A copy of the wrapper's shared holder, which must also block reload.
    SharedEnvPtr holder;
    std::shared_ptr<AppCreatorWrapper> creator;
    if (held == QLatin1String("env"))
        wrapper = env.env();
    else if (held == QLatin1String("holder"))
        holder = env.env()->sharedEnv();
    else
        creator = env.createAppCreator(true, nullptr);
    // Shows that a refused reload leaves the stored errors untouched.
    env.reportError(QueryAPIError(QueryAPIError::SeverityError, "kept"));

    // Reload reports a refusal by throwing std::runtime_error, with the wrapper unchanged.
    try {
        env.reload();
        QFAIL("reload did not refuse");
    } catch (const std::runtime_error& error) {
        QCOMPARE(QString::fromUtf8(error.what()), refusal);
    }
    QCOMPARE(env.env().get(), before);
    QCOMPARE(env.newErrorCount(), 1);

    // Resetting the holders that are empty does nothing, so releasing all three covers every row.
    wrapper.reset();
    holder.reset();
    creator.reset();
    env.reload();
    QVERIFY(env.env());
    // A successful reload clears the new errors.
    QCOMPARE(env.newErrorCount(), 0);
}

void tst_NbkEnv::reloadKeepsTheMode()
{
    NbkEnv& env = shared();
    // The fake starts in direct mode.
    QVERIFY(!env.env()->isLocalContent());
    QSignalSpy modeChanges(&env, &NbkEnv::operatingModeChanged);
    // The wrapper's change is relayed by NbkEnv as {local, switchable}.
    env.env()->setOperatingMode(true, false);
    QCOMPARE(modeChanges.count(), 1);
    QCOMPARE(modeChanges.first(), (QVariantList {true, true}));

    // The new wrapper takes over local mode silently: no signal and no settings write.
    env.reload();
    QVERIFY(env.env()->isLocalContent());
    QCOMPARE(modeChanges.count(), 1);
    QVERIFY(fakeOf(env.env())->fakeSettings()->writes.isEmpty());
    // The new wrapper's own mode changes reach the receivers again.
    env.env()->setOperatingMode(false, false);
    QCOMPARE(modeChanges.count(), 2);
}

void tst_NbkEnv::failedReload()
{
    NbkEnv& env = shared();
    // Watches the old environment, which must be destroyed even though its replacement fails.
    QPointer<INimbarraEnv> old = env.env()->env();
    m_factoryGives = false;
    QSignalSpy errors(&env, &NbkEnv::errorsOccurred);
    // Turns reporting on so the failure is announced, not only stored.
    env.setReporting(true);
    env.reload();
    QVERIFY(!env.env());
    QVERIFY(old.isNull());
    QCOMPARE(typedErrorTexts(env.newErrors()), QStringList {"FATAL:Failed to load Nimbarra environment."});
    QCOMPARE(errors.count(), 1);
    // Without an environment no creator can be made.
    QVERIFY(!env.createAppCreator(true, nullptr));

    // The new environment's own errors are reported too.
    m_factoryGives = true;
    // The next fake starts with this warning, which the reload must take into the new errors.
    m_envErrors = QStringList {"WARNING:old tools"};
    env.reload();
    QVERIFY(env.env());
    QCOMPARE(typedErrorTexts(env.newErrors()), QStringList {"WARNING:old tools"});
}

void tst_NbkEnv::relays()
{
    NbkEnv& env = shared();
    FakeEnvironment* fake = fakeOf(env.env());
    QStringList seen;
    // The lambdas copy record, but record still refers to seen, so every relay appends to the same
    // list.
    auto record = [&seen](const QString& text) { seen << text; };
    const QList<QMetaObject::Connection> connections {
        connect(&env, &NbkEnv::envStreamStdout, this, [=](const QString& m) { record("out " + m); }),
        connect(&env, &NbkEnv::envStreamStderr, this, [=](const QString& m) { record("err " + m); }),
        connect(&env, &NbkEnv::envStartStep, this, [=](const QString& s) { record("start " + s); }),
        connect(&env, &NbkEnv::envFinishStep, this,
                [=](const QString& s, bool ok) { record(QStringLiteral("finish %1 %2").arg(s).arg(ok)); }),
        connect(&env, &NbkEnv::envVerboseOutput, this, [=](const QString& s) { record("verbose " + s); }),
        connect(&env, &NbkEnv::envDataLoadError, this,
                [=](const QueryAPIErrorList& l) { record(QStringLiteral("loadError %1").arg(l.size())); }),
        connect(&env, &NbkEnv::envDataReady, this,
                [=](LoadFlags f) { record(QStringLiteral("ready %1").arg(toInt(f))); }),
        connect(&env, &NbkEnv::errorsOccurred, this, [=](const QueryAPIErrorList& l, const std::optional<QString>&) {
            record(QStringLiteral("errors %1").arg(l.size()));
        })};
    env.setReporting(true);

    emit fake->streamStdout(QStringLiteral("o"));
    emit fake->streamStderr(QStringLiteral("e"));
    // With logging level 3, the step at level 4 is dropped while the levels 0, 1 and 3 pass.
    emit fake->startStep(3, QStringLiteral("s"));
    emit fake->startStep(4, QStringLiteral("hidden"));
    emit fake->verboseOutput(0, QStringLiteral("v"));
    emit fake->finishStep(1, QStringLiteral("s"), true);
    // MANIFEST_DATA relays as 4, which matches TOOLS | MANIFEST_DATA being 20 and TOOLS 16.
    QVERIFY(env.env()->loadData(LoadFlags::MANIFEST_DATA));
    fake->errorList() = errorsFromTexts({"ERROR:e"});
    // A successful load with one error gives "errors 1" before "ready 4".
    fake->finishLoad(true);
    // Environment errors are not taken in while switched off.
    env.setReportEnvironmentErrors(false);
    // The failed load is still relayed as loadError 1, but its error is neither announced nor
    // counted, so the count stays 1.
    fake->finishLoad(false);
    for (const auto& connection : connections)
        disconnect(connection);

    QCOMPARE(
        seen,
        (QStringList {"out o", "err e", "start s", "verbose v", "finish s 1", "errors 1", "ready 4", "loadError 1"}));
    QCOMPARE(env.newErrorCount(), 1);
}

void tst_NbkEnv::creatorErrorsAndNames()
{
    NbkEnv& env = shared();
    FakeEnvironment* fake = fakeOf(env.env());
    // Errors the fake's creator factory leaves, which NbkEnv reports when it makes the creator.
    fake->factoryErrors = errorsFromTexts({"WARNING:template cache old"});
    const auto creator = env.createAppCreator(true, nullptr);
    QVERIFY(creator);
    // Creation errors are reported without a name.
    QCOMPARE(typedErrorTexts(env.newErrors()), QStringList {"WARNING:template cache old"});
    env.clearNewErrors();

    QSignalSpy created(&env, &NbkEnv::acApplicationCreated);
    QSignalSpy structure(&env, &NbkEnv::acAppStructureReady);
    QSignalSpy git(&env, &NbkEnv::acStartingGitCommand);
    // lastCreator is a weak pointer to the fake creator behind the wrapper; it must still be alive
    // here because creator holds it.
    FakeApplicationCreator* source = fake->lastCreator.lock().get();
    // Every call on the fake creator leaves this error behind.
    source->callErrors = errorsFromTexts({"ERROR:no space"});
    // The creation is named "blinky"; the structure load passes no name.
    QVERIFY(creator->createApplication(QDir(), QDir(), QDir(), QStringLiteral("blinky"), QString()));
    QVERIFY(creator->loadAppStructure(QDir(), std::nullopt));
    emit source->applicationCreated(false);
    emit source->appStructureReady(true, AppStructureProjects);
    emit source->startingGitCommand(QStringLiteral("git fetch"));
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.first().first().toBool(), false);
    QCOMPARE(structure.count(), 1);
    QCOMPARE(structure.first().at(1).value<AppStructure>(), AppStructureProjects);
    QCOMPARE(git.count(), 1);
    // The structure load had no name: its errors are unnamed; the creation's are under "blinky".
    QCOMPARE(typedErrorTexts(env.newErrors(QStringLiteral("nothing"))), QStringList {"ERROR:no space"});
    // The unnamed structure-load error plus the one filed under "blinky".
    QCOMPARE(typedErrorTexts(env.newErrors(QStringLiteral("blinky"))),
             (QStringList {"ERROR:no space", "ERROR:no space"}));
}

void tst_NbkEnv::loadFlagTests_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("appInfoAndAssetRefs");
    QTest::addColumn<bool>("manifestData");
    QTest::addColumn<bool>("toolsWithoutManifestData");
    // Bit values used below: APP_INFO 2, MANIFEST_DATA 4, TOOLS 16, ASSET_REFS 0x40, so 0x42 is
    // APP_INFO | ASSET_REFS.
    QTest::newRow("none") << 0 << false << false << false;
    QTest::newRow("APP_INFO only") << 2 << false << false << false;
    // Both bits are needed: APP_INFO alone answers false.
    QTest::newRow("APP_INFO | ASSET_REFS") << 0x42 << true << false << false;
    // Includes MANIFEST_DATA and TOOLS, so the tools-only test answers false.
    QTest::newRow("everything, synchronous") << int(0x8000007e) << true << true << false;
    QTest::newRow("TOOLS") << 16 << false << false << true;
    // Adding MANIFEST_DATA to TOOLS turns the tools-only test false and the manifest test true.
    QTest::newRow("TOOLS | MANIFEST_DATA") << 20 << false << true << false;
}

void tst_NbkEnv::loadFlagTests()
{
    QFETCH(int, flags);
    QFETCH(bool, appInfoAndAssetRefs);
    QFETCH(bool, manifestData);
    QFETCH(bool, toolsWithoutManifestData);
    const auto f = static_cast<LoadFlags>(flags);
    QCOMPARE(NbkEnv::hasAppInfoAndAssetRefs(f), appInfoAndAssetRefs);
    QCOMPARE(NbkEnv::hasManifestData(f), manifestData);
    QCOMPARE(NbkEnv::hasToolsWithoutManifestData(f), toolsWithoutManifestData);
}

QTEST_GUILESS_MAIN(tst_NbkEnv)
#include "tst_nbkenv.moc"
