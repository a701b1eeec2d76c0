// The environment wrapper on a scripted environment: creation and its
// refusals, the step filter, the error announcement before completions, the
// loading flag and the operating-mode switch with its setting.

#include "shared_widgets/environment/envwrapper.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/fakeenvironment.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <climits>

using namespace tessaro::nbk::nbkqueryapi;
using tessaro::nbk::shared_toolkit::EnvWrapper;

// Data-driven QtTest case for EnvWrapper; every slot builds its wrapper through the factory that
// init() installs, so each test sees a fresh FakeEnvironment.
class tst_EnvWrapper : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before every test function, so each row starts with a factory that succeeds
    // and a fake that reports no errors.
    void init();
    // Puts back the default factory, because the installed lambda captures this and must not
    // outlive the test object.
    void cleanupTestCase();

    void create_data();
    void create();
    void stepLevels_data();
    void stepLevels();
    void completion_data();
    void completion();
    void loadOverloads_data();
    void loadOverloads();
    void operatingMode_data();
    void operatingMode();
    void failedSettingWrite_data();
    void failedSettingWrite();

private:
    // A wrapper on a fresh fake environment (m_fake).
    std::shared_ptr<EnvWrapper> make(int level = 3);

    // Guarded pointer to the fake the factory built last; it turns null when the fake is
    // destroyed, which is how create() sees that a refused environment was thrown away.
    QPointer<FakeEnvironment> m_fake;
    // When false the factory returns nullptr, which is how a failure to load the environment is
    // produced.
    bool m_factoryGives = true;
    // Error texts seeded into each new fake, so the wrapper finds them in the environment's list
    // right after creation.
    QStringList m_envErrors;
};

void tst_EnvWrapper::init()
{
    m_factoryGives = true;
    m_envErrors.clear();
    // destroyFakeEnvironment is passed as the deleter matching the lambda's allocation.
    EnvWrapper::setEnvironmentFactory(
        [this]() -> INimbarraEnv* {
            if (!m_factoryGives)
                return nullptr;
            auto* fake = new FakeEnvironment;
            // errorsFromTexts turns "SEVERITY:text" strings into typed errors; typedErrorTexts
            // turns them back for comparison.
            fake->errorList() = errorsFromTexts(m_envErrors);
            m_fake = fake;
            return fake;
        },
        destroyFakeEnvironment);
}

void tst_EnvWrapper::cleanupTestCase()
{
    EnvWrapper::resetEnvironmentFactory();
}

// Cancellation stays enabled (false) and the creation errors are dropped; rows that check them
// call create() themselves.
std::shared_ptr<EnvWrapper> tst_EnvWrapper::make(int level)
{
    QueryAPIErrorList errors;
    return EnvWrapper::create(false, level, errors);
}

void tst_EnvWrapper::create_data()
{
    QTest::addColumn<bool>("factoryGives");
    QTest::addColumn<QStringList>("envErrors");
    QTest::addColumn<QStringList>("before"); // already in the caller's list
    QTest::addColumn<bool>("disableCancellation");
    QTest::addColumn<bool>("made");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QList<int>>("cancelModes");

    // The error the wrapper appends when the factory yields no environment.
    const QString failed = QStringLiteral("FATAL:Failed to load Nimbarra environment.");
    // The caller's earlier warning stays in front and the failure is appended after it.
    QTest::newRow("no environment") << false << QStringList() << QStringList {"WARNING:older"} << false << false
                                    << QStringList {"WARNING:older", failed} << QList<int>();
    // The failure text is not appended a second time when the caller's list already holds it.
    QTest::newRow("no environment, the error already listed")
        << false << QStringList() << QStringList {failed} << false << false << QStringList {failed} << QList<int>();
    // A FATAL environment error refuses creation, yet every environment error, the warning
    // included, is copied to the caller.
    QTest::newRow("FATAL: refused, every error kept")
        << true << QStringList {"WARNING:w", "FATAL:broken install"} << QStringList() << false << false
        << QStringList {"WARNING:w", "FATAL:broken install"} << QList<int>();
    // The caller already holds ERROR:e and the environment gives W, E, W, so only one WARNING:w is
    // added; cancelModes {1} means the fake saw one cancellation call with mode 1.
    QTest::newRow("ERROR and warnings tolerated, no duplicates")
        << true << QStringList {"WARNING:w", "ERROR:e", "WARNING:w"} << QStringList {"ERROR:e"} << false << true
        << QStringList {"ERROR:e", "WARNING:w"} << QList<int> {1};
    // Disabling cancellation shows up as a single call with mode 0.
    QTest::newRow("cancellation disabled")
        << true << QStringList() << QStringList() << true << true << QStringList() << QList<int> {0};
}

void tst_EnvWrapper::create()
{
    QFETCH(bool, factoryGives);
    QFETCH(QStringList, envErrors);
    QFETCH(QStringList, before);
    QFETCH(bool, disableCancellation);
    QFETCH(bool, made);
    QFETCH(QStringList, after);
    QFETCH(QList<int>, cancelModes);

    m_factoryGives = factoryGives;
    m_envErrors = envErrors;
    // The caller's list is pre-filled to check how the wrapper merges into it.
    QueryAPIErrorList errors = errorsFromTexts(before);
    const auto wrapper = EnvWrapper::create(disableCancellation, 3, errors);
    QCOMPARE(bool(wrapper), made);
    QCOMPARE(typedErrorTexts(errors), after);
    // No fake was built in this row, so the checks on m_fake do not apply.
    if (!factoryGives)
        return;
    // A refused environment is destroyed at once.
    QCOMPARE(m_fake.isNull(), !made);
    if (made) {
        // The wrapper exposes the very object the factory returned.
        QCOMPARE(wrapper->env(), m_fake.data());
        QCOMPARE(m_fake->cancelModes, cancelModes);
        // A new wrapper starts out not loading.
        QVERIFY(!wrapper->isLoading());
    }
}

void tst_EnvWrapper::stepLevels_data()
{
    QTest::addColumn<int>("stepLevel");
    QTest::addColumn<int>("loggingLevel");
    // Each step level meets each logging level, INT_MAX included: 4 × 5 = 20 rows.
    for (int step : {0, 2, 3, 5}) {
        for (int logging : {0, 2, 3, 5, INT_MAX})
            QTest::addRow("step %d at %d", step, logging) << step << logging;
    }
}

void tst_EnvWrapper::stepLevels()
{
    QFETCH(int, stepLevel);
    QFETCH(int, loggingLevel);
    // The logging level is the level argument of create(), the filter threshold for step signals.
    const auto wrapper = make(loggingLevel);
    QVERIFY(wrapper);
    QSignalSpy started(wrapper.get(), &EnvWrapper::startStep);
    QSignalSpy finished(wrapper.get(), &EnvWrapper::finishStep);
    QSignalSpy verbose(wrapper.get(), &EnvWrapper::verboseOutput);
    QSignalSpy out(wrapper.get(), &EnvWrapper::streamStdout);
    QSignalSpy err(wrapper.get(), &EnvWrapper::streamStderr);

    // The fake's signals are emitted directly, as the environment would emit them while working.
    emit m_fake->startStep(stepLevel, QStringLiteral("Loading"));
    emit m_fake->verboseOutput(stepLevel, QStringLiteral("detail"));
    emit m_fake->finishStep(stepLevel, QStringLiteral("Loading"), false);
    emit m_fake->streamStdout(QStringLiteral("out"));
    emit m_fake->streamStderr(QStringLiteral("err"));

    // A step passes when its level does not exceed the logging level: step 3 at 3 gives 1, step 5
    // at 3 gives 0, everything at INT_MAX gives 1.
    const int expected = stepLevel <= loggingLevel ? 1 : 0;
    QCOMPARE(started.count(), expected);
    QCOMPARE(verbose.count(), expected);
    QCOMPARE(finished.count(), expected);
    if (expected) {
        // The forwarded signals carry only the texts; the level argument is dropped.
        QCOMPARE(started.first(), QVariantList {QStringLiteral("Loading")});
        QCOMPARE(verbose.first(), QVariantList {QStringLiteral("detail")});
        QCOMPARE(finished.first(), (QVariantList {QStringLiteral("Loading"), false}));
    }
    // Output is never filtered.
    QCOMPARE(out.count(), 1);
    QCOMPARE(out.first().first().toString(), QStringLiteral("out"));
    QCOMPARE(err.count(), 1);
    QCOMPARE(err.first().first().toString(), QStringLiteral("err"));
}

void tst_EnvWrapper::completion_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("emitted");

    // Two errors of mixed severity, used for both outcomes.
    const QStringList two {"ERROR:no manifest", "WARNING:slow"};
    QTest::newRow("ready, no errors") << true << QStringList() << QStringList {"dataReady"};
    // The error list is announced before dataReady.
    QTest::newRow("ready with errors") << true << two << QStringList {"errorsOccurred 2", "dataReady"};
    // A failed load without errors emits only dataLoadError with an empty list, and no
    // errorsOccurred.
    QTest::newRow("load error, no errors") << false << QStringList() << QStringList {"dataLoadError 0"};
    QTest::newRow("load error with errors") << false << two << QStringList {"errorsOccurred 2", "dataLoadError 2"};
}

void tst_EnvWrapper::completion()
{
    QFETCH(bool, success);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, emitted);

    const auto wrapper = make();
    QVERIFY(wrapper);
    QStringList seen;
    // The lambdas run synchronously inside finishLoad, so seen is complete by the time finishLoad
    // returns.
    connect(wrapper.get(), &EnvWrapper::errorsOccurred, this, [&](const QueryAPIErrorList& list) {
        seen << QStringLiteral("errorsOccurred %1").arg(list.size());
        QCOMPARE(typedErrorTexts(list), errors);
        // Announced while the load still counts as finished.
        QVERIFY(!wrapper->isLoading());
    });
    connect(wrapper.get(), &EnvWrapper::dataReady, this, [&](LoadFlags f) {
        seen << QStringLiteral("dataReady");
        QCOMPARE(f, LoadFlags::TOOLS);
    });
    connect(wrapper.get(), &EnvWrapper::dataLoadError, this,
            [&](const QueryAPIErrorList& list) { seen << QStringLiteral("dataLoadError %1").arg(list.size()); });

    // loadData sets the loading flag until the fake reports completion.
    QVERIFY(wrapper->loadData(LoadFlags::TOOLS));
    QVERIFY(wrapper->isLoading());
    // The errors are placed after the load starts, so the wrapper must read the list at completion
    // time.
    m_fake->errorList() = errorsFromTexts(errors);
    m_fake->finishLoad(success);
    QCOMPARE(seen, emitted);
    QVERIFY(!wrapper->isLoading());
}

void tst_EnvWrapper::loadOverloads_data()
{
    QTest::addColumn<bool>("withPath");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<bool>("result");
    // The result column only sets what the fake's load returns; the wrapper is expected to pass it
    // through.
    QTest::newRow("flags only") << false << false << true;
    QTest::newRow("token only") << false << true << true;
    QTest::newRow("folder only") << true << false << true;
    QTest::newRow("folder and token, refused") << true << true << false;
}

void tst_EnvWrapper::loadOverloads()
{
    QFETCH(bool, withPath);
    QFETCH(bool, withToken);
    QFETCH(bool, result);

    const auto wrapper = make();
    QVERIFY(wrapper);
    // An error left from an earlier call, which the wrapper must clear before it loads.
    m_fake->errorList() = errorsFromTexts({"ERROR:from an earlier call"});
    m_fake->loadResult = result;
    // loadErrors are the errors the fake's load leaves in its list.
    m_fake->loadErrors = errorsFromTexts({"ERROR:refused"});
    const auto token = std::make_shared<NbkCancelToken>();
    // nullopt rows leave the folder or the token out of the call.
    const std::optional<QString> path
        = withPath ? std::optional<QString>(QStringLiteral("/apps/blinky")) : std::nullopt;
    const auto tokenArg = withToken ? std::optional<NbkCancelToken::ptr_t>(token) : std::nullopt;

    QCOMPARE(wrapper->loadData(LoadFlags::APP_INFO | LoadFlags::ASSET_REFS, path, tokenArg), result);
    // Exactly one load reaches the environment, carrying the same flags, folder and token.
    QCOMPARE(m_fake->loads.size(), 1);
    const FakeEnvironment::LoadCall& call = m_fake->loads.first();
    QCOMPARE(call.flags, LoadFlags::APP_INFO | LoadFlags::ASSET_REFS);
    QCOMPARE(call.appPath, path);
    QCOMPARE(call.withToken, withToken);
    if (withToken)
        QCOMPARE(call.token, token);
    // Errors of earlier calls are gone; the load's own reasons stay readable.
    QCOMPARE(typedErrorTexts(wrapper->env()->errors()), QStringList {"ERROR:refused"});
    QVERIFY(wrapper->isLoading());
}

void tst_EnvWrapper::operatingMode_data()
{
    QTest::addColumn<bool>("startLocal");
    QTest::addColumn<bool>("localContent");
    QTest::addColumn<bool>("persist");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QVariantList>("changed"); // operatingModeChanged arguments, empty for none

    // Switching to the mode already set, without persisting, writes nothing and emits nothing.
    QTest::newRow("local again, not persisted: nothing")
        << true << true << false << false << QStringList() << QVariantList();
    // The changed arguments are {local, switchable}; in each row the second equals !readOnly, the
    // value isModeSwitchable() reports.
    QTest::newRow("direct from local, persisted")
        << true << false << true << false << QStringList {"direct"} << QVariantList {false, true};
    QTest::newRow("local from direct, persisted")
        << false << true << true << false << QStringList {"local"} << QVariantList {true, true};
    // Persisting writes the setting even when the mode is unchanged, but no signal is emitted.
    QTest::newRow("unchanged but persisted: written, no signal")
        << false << false << true << false << QStringList {"direct"} << QVariantList();
    // With a read-only setting nothing is written, no error is raised, and the mode still changes.
    QTest::newRow("read-only setting: the mode still switches")
        << false << true << false << true << QStringList() << QVariantList {true, false};
}

void tst_EnvWrapper::operatingMode()
{
    QFETCH(bool, startLocal);
    QFETCH(bool, localContent);
    QFETCH(bool, persist);
    QFETCH(bool, readOnly);
    QFETCH(QStringList, written);
    QFETCH(QVariantList, changed);

    const auto wrapper = make();
    QVERIFY(wrapper);
    // Set on the fake directly, so the wrapper starts from a mode it did not choose itself.
    m_fake->setOperatingMode(startLocal ? OperatingMode::Local : OperatingMode::Direct);
    m_fake->fakeSettings()->readOnly = readOnly;
    QCOMPARE(wrapper->isLocalContent(), startLocal);
    QCOMPARE(wrapper->isModeSwitchable(), !readOnly);
    QSignalSpy changes(wrapper.get(), &EnvWrapper::operatingModeChanged);
    QSignalSpy errors(wrapper.get(), &EnvWrapper::errorsOccurred);

    wrapper->setOperatingMode(localContent, persist);
    QCOMPARE(m_fake->operatingMode(), localContent ? OperatingMode::Local : OperatingMode::Direct);
    QStringList writes;
    // Each write is a (setting id, value) pair, and only the operating-mode setting may be
    // written.
    for (const auto& write : m_fake->fakeSettings()->writes) {
        QCOMPARE(write.first, int(OperatingModeSetting));
        writes << write.second.toString();
    }
    QCOMPARE(writes, written);
    QCOMPARE(changes.count(), changed.isEmpty() ? 0 : 1);
    if (!changed.isEmpty())
        QCOMPARE(changes.first(), changed);
    // Not even the read-only row produces errors.
    QCOMPARE(errors.count(), 0);
}

void tst_EnvWrapper::failedSettingWrite_data()
{
    QTest::addColumn<QStringList>("writeError"); // what the settings store reports, if anything
    QTest::addColumn<QStringList>("reported");
    QTest::newRow("the environment's reason")
        << QStringList {"ERROR:settings file locked"} << QStringList {"ERROR:settings file locked"};
    // Without a reason from the store, the wrapper produces a warning that names the setting.
    QTest::newRow("no reason given")
        << QStringList()
        << QStringList {"WARNING:The operating mode could not be saved in the setting \"operating_mode\"."};
}

void tst_EnvWrapper::failedSettingWrite()
{
    QFETCH(QStringList, writeError);
    QFETCH(QStringList, reported);

    const auto wrapper = make();
    QVERIFY(wrapper);
    // An error from an earlier load must not be announced again along with the write failure.
    m_fake->errorList() = errorsFromTexts({"WARNING:from an earlier load"});
    // Every settings write now fails.
    m_fake->fakeSettings()->writeResult = false;
    if (!writeError.isEmpty())
        m_fake->fakeSettings()->writeFailureError = errorsFromTexts(writeError).first();
    QStringList seen;
    connect(wrapper.get(), &EnvWrapper::errorsOccurred, this, [&](const QueryAPIErrorList& list) {
        seen << QStringLiteral("errors");
        QCOMPARE(typedErrorTexts(list), reported);
    });
    connect(wrapper.get(), &EnvWrapper::operatingModeChanged, this,
            [&](bool local, bool) { seen << QStringLiteral("changed %1").arg(local); });

    // Persisting local mode fails to write, yet the mode switches; the error is announced before
    // operatingModeChanged.
    wrapper->setOperatingMode(true, true);
    QVERIFY(wrapper->isLocalContent());
    QCOMPARE(seen, (QStringList {"errors", "changed 1"}));
}

QTEST_GUILESS_MAIN(tst_EnvWrapper)
#include "tst_envwrapper.moc"
