// The application-creator wrapper on a scripted environment and creator:
// creation and its refusals, the four creations and the structure load with
// the names their errors are reported under, the relays and the wrapper that
// outlives its environment.

#include "shared_widgets/console/levelconversions.h"
#include "shared_widgets/environment/appcreatorwrapper.h"
#include "shared_widgets/environment/envwrapper.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/fakeapplicationcreator.h"
#include "testsupport/environment/fakeenvironment.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <climits>

using namespace tessaro::nbk::nbkqueryapi;
using namespace tessaro::nbk::shared_toolkit;

// Each test builds the wrapper on a FakeEnvironment and a FakeApplicationCreator. The tests then
// drive the fakes' signals and compare what the wrapper returns and emits.
class tst_AppCreatorWrapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void create_data();
    void create();
    void createApplication_data();
    void createApplication();
    void loadAppStructure_data();
    void loadAppStructure();
    void relays_data();
    void relays();
    void outlivesTheEnvironment();

private:
    // Level 3 by default, so the git-command relays are connected. Creation is synchronous with no
    // cancel token, and any creation errors are dropped.
    std::shared_ptr<AppCreatorWrapper> makeCreator(int level = 3);
    // The fake keeps only a weak pointer to the creator it made last, so this yields null once
    // nothing else holds that creator.
    FakeApplicationCreator* creator() const { return m_fake->lastCreator.lock().get(); }

    std::shared_ptr<EnvWrapper> m_env;
    // QPointer becomes null when the fake is destroyed; outlivesTheEnvironment checks exactly
    // that.
    QPointer<FakeEnvironment> m_fake;
};

void tst_AppCreatorWrapper::initTestCase()
{
    // Every EnvWrapper::create now builds a FakeEnvironment and records it in m_fake;
    // destroyFakeEnvironment is the deleter that takes it back.
    EnvWrapper::setEnvironmentFactory(
        [this]() -> INimbarraEnv* {
            auto* fake = new FakeEnvironment;
            m_fake = fake;
            return fake;
        },
        destroyFakeEnvironment);
}

void tst_AppCreatorWrapper::init()
{
    QueryAPIErrorList errors;
    // Each row gets a fresh environment, so fake state such as factoryErrors or recorded calls
    // never carries from one row to the next.
    m_env = EnvWrapper::create(false, 3, errors);
    QVERIFY(m_env);
}

void tst_AppCreatorWrapper::cleanup()
{
    // Releasing the only EnvWrapper destroys the fake.
    m_env.reset();
}

void tst_AppCreatorWrapper::cleanupTestCase()
{
    // Restores the real factory, so the test's lambda capturing `this` is not left installed.
    EnvWrapper::resetEnvironmentFactory();
}

std::shared_ptr<AppCreatorWrapper> tst_AppCreatorWrapper::makeCreator(int level)
{
    QueryAPIErrorList errors;
    return AppCreatorWrapper::create(m_env->sharedEnv(), level, errors, true, nullptr);
}

void tst_AppCreatorWrapper::create_data()
{
    QTest::addColumn<bool>("withHolder");
    QTest::addColumn<bool>("makeCreator");
    QTest::addColumn<QStringList>("factoryErrors");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("made");
    QTest::addColumn<QStringList>("after");

    // Every row starts with INFO:earlier in the caller's list; `after` shows what create() added
    // to it.
    const QStringList before {"INFO:earlier"};
    QTest::newRow("empty holder: nothing appended")
        << false << true << QStringList {"ERROR:unseen"} << 3 << false << before;
    // INFO:earlier is already in the caller's list, so only WARNING:slow is appended: the result
    // is INFO:earlier, WARNING:slow, with no second INFO.
    QTest::newRow("a warning is copied, the wrapper made")
        << true << true << QStringList {"WARNING:slow", "INFO:earlier"} << 2 << true
        << QStringList {"INFO:earlier", "WARNING:slow"};
    QTest::newRow("ERROR refuses") << true << true << QStringList {"ERROR:no manifest"} << 5 << false
                                   << QStringList {"INFO:earlier", "ERROR:no manifest"};
    QTest::newRow("FATAL refuses") << true << true << QStringList {"FATAL:gone"} << INT_MAX << false
                                   << QStringList {"INFO:earlier", "FATAL:gone"};
    // The factory returns no creator but reports nothing; the wrapper is still refused and the
    // list is unchanged.
    QTest::newRow("no creator, no reason") << true << false << QStringList() << 3 << false << before;
}

void tst_AppCreatorWrapper::create()
{
    QFETCH(bool, withHolder);
    QFETCH(bool, makeCreator);
    QFETCH(QStringList, factoryErrors);
    QFETCH(int, level);
    QFETCH(bool, made);
    QFETCH(QStringList, after);

    m_fake->makeCreator = makeCreator;
    m_fake->factoryErrors = errorsFromTexts(factoryErrors);
    // A stale warning left in the environment's list; since no row's `after` contains it, each row
    // proves that create() clears the list before creating.
    m_fake->errorList() = errorsFromTexts({"WARNING:from an earlier call"});
    QueryAPIErrorList errors = errorsFromTexts({"INFO:earlier"});
    const auto token = std::make_shared<NbkCancelToken>();
    const auto wrapper
        = AppCreatorWrapper::create(withHolder ? m_env->sharedEnv() : SharedEnvPtr(), level, errors, false, token);
    QCOMPARE(bool(wrapper), made);
    QCOMPARE(typedErrorTexts(errors), after);
    // One factory call per create(), recording the level after toLibraryLevel; an empty holder
    // never reaches the factory.
    if (withHolder)
        QCOMPARE(m_fake->creatorLevels, QList<int> {toLibraryLevel(level)});
    else
        QVERIFY(m_fake->creatorLevels.isEmpty());
}

void tst_AppCreatorWrapper::createApplication_data()
{
    QTest::addColumn<int>("overload"); // template, BSP: 0 dir dir, 1 item dir, 2 dir item, 3 item item
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("callErrors");
    QTest::addColumn<bool>("result");

    QTest::newRow("folders") << 0 << "dir/dir blinky KIT_A" << QStringList() << true;
    QTest::newRow("template item, BSP folder")
        << 1 << "item/dir blinky KIT_A" << QStringList {"WARNING:old template"} << true;
    QTest::newRow("template folder, BSP item") << 2 << "dir/item blinky KIT_A" << QStringList {"ERROR:no BSP"} << false;
    QTest::newRow("items") << 3 << "item/item blinky KIT_A" << QStringList {"ERROR:no space"} << false;
}

void tst_AppCreatorWrapper::createApplication()
{
    QFETCH(int, overload);
    QFETCH(QString, call);
    QFETCH(QStringList, callErrors);
    QFETCH(bool, result);

    const auto wrapper = makeCreator();
    QVERIFY(wrapper);
    creator()->result = result;
    creator()->callErrors = errorsFromTexts(callErrors);
    QStringList seen;
    connect(wrapper.get(), &AppCreatorWrapper::errorsOccurred, this,
            [&](const QueryAPIErrorList& errors, const std::optional<QString>& name) {
                // An absent name prints as "-", which keeps the two cases apart in `seen`.
                seen << QStringLiteral("errors %1 %2").arg(typedErrorTexts(errors).join(','), name.value_or("-"));
            });
    connect(wrapper.get(), &AppCreatorWrapper::applicationCreated, this,
            [&](bool success) { seen << QStringLiteral("created %1").arg(success); });

    const QDir dir(QStringLiteral("/templates/blinky"));
    // A null item is enough here: the fake only records which overload ran, as "item" or "dir" in
    // the call text.
    const std::shared_ptr<ManifestItem> item;
    const QDir target(QStringLiteral("/work/apps"));
    const QString app = QStringLiteral("blinky");
    const QString bsp = QStringLiteral("KIT_A");
    bool returned = false;
    switch (overload) {
    case 0:
        returned = wrapper->createApplication(dir, dir, target, app, bsp);
        break;
    case 1:
        returned = wrapper->createApplication(item, dir, target, app, bsp);
        break;
    case 2:
        returned = wrapper->createApplication(dir, item, target, app, bsp);
        break;
    default:
        returned = wrapper->createApplication(item, item, target, app, bsp);
        break;
    }
    QCOMPARE(returned, result);
    // The four overloads map onto distinct call texts, for example overload 1 gives "item/dir
    // blinky KIT_A".
    QCOMPARE(creator()->calls, QStringList {call});
    // The completion announces the list again: it is not cleared in between.
    emit creator()->applicationCreated(result);
    QStringList expected;
    if (!callErrors.isEmpty())
        expected << QStringLiteral("errors %1 blinky").arg(callErrors.join(','));
    // The errors appear twice: once after the call and once with the completion. For the "items"
    // row this expects "errors ERROR:no space blinky" twice, then "created 0". With no errors both
    // parts are empty and only "created 1" remains.
    expected += expected;
    expected << QStringLiteral("created %1").arg(result);
    QCOMPARE(seen, expected);
}

void tst_AppCreatorWrapper::loadAppStructure_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QString>("reportedAs");
    QTest::newRow("named") << std::optional<QString>(QStringLiteral("blinky")) << "blinky";
    QTest::newRow("absent name") << std::optional<QString>() << "-";
}

void tst_AppCreatorWrapper::loadAppStructure()
{
    QFETCH(std::optional<QString>, name);
    QFETCH(QString, reportedAs);

    const auto wrapper = makeCreator();
    QVERIFY(wrapper);
    // A creation under another name comes first: the structure load keeps its own name.
    QVERIFY(wrapper->createApplication(QDir(), QDir(), QDir(), QStringLiteral("other"), QString()));
    QStringList seen;
    connect(wrapper.get(), &AppCreatorWrapper::errorsOccurred, this,
            [&](const QueryAPIErrorList& errors, const std::optional<QString>& reported) {
                seen << QStringLiteral("errors %1 %2").arg(errors.size()).arg(reported.value_or("-"));
            });
    connect(wrapper.get(), &AppCreatorWrapper::appStructureReady, this, [&](bool success, AppStructure structure) {
        seen << QStringLiteral("ready %1 %2").arg(success).arg(structure);
    });

    // Starting the load emits nothing when no errors are present, as the next comparison confirms.
    QVERIFY(wrapper->loadAppStructure(QDir(QStringLiteral("/apps/blinky")), name));
    QCOMPARE(creator()->calls.last(), QStringLiteral("structure blinky"));
    QCOMPARE(seen, QStringList());
    // Errors that arrive with the completion go out under the load's name.
    m_fake->errorList() = errorsFromTexts({"ERROR:make failed"});
    emit creator()->appStructureReady(false, AppStructureFailed);
    // The error goes out before appStructureReady and under the load's name, or "-" when the name
    // is absent, never under "other".
    QCOMPARE(seen, (QStringList {"errors 1 " + reportedAs, "ready 0 0"}));
}

void tst_AppCreatorWrapper::relays_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("relayed");
    // Steps of levels 2, 3 and 5 are sent. Level 5 is above both logging levels and never appears;
    // at level 2 the git lines are missing altogether.
    QTest::newRow("level 2: no git lines, steps up to 2")
        << 2 << QStringList {"out", "err", "start 2", "verbose 2", "finish 2"};
    QTest::newRow("level 3: git lines, steps up to 3")
        << 3 << QStringList {"out",     "err",       "start 2",  "verbose 2", "finish 2",
                             "start 3", "verbose 3", "finish 3", "git clone", "git done"};
}

void tst_AppCreatorWrapper::relays()
{
    QFETCH(int, level);
    QFETCH(QStringList, relayed);

    const auto wrapper = makeCreator(level);
    QVERIFY(wrapper);
    QStringList seen;
    auto* w = wrapper.get();
    connect(w, &AppCreatorWrapper::streamStdout, this, [&](const QString& m) { seen << m; });
    connect(w, &AppCreatorWrapper::streamStderr, this, [&](const QString& m) { seen << m; });
    connect(w, &AppCreatorWrapper::startStep, this, [&](const QString& s) { seen << "start " + s; });
    connect(w, &AppCreatorWrapper::verboseOutput, this, [&](const QString& s) { seen << "verbose " + s; });
    connect(w, &AppCreatorWrapper::finishStep, this, [&](const QString& s, bool) { seen << "finish " + s; });
    connect(w, &AppCreatorWrapper::startingGitCommand, this, [&](const QString& t) { seen << "git " + t; });
    connect(w, &AppCreatorWrapper::finishedGitCommand, this, [&](const QString& t, bool) { seen << "git " + t; });

    FakeApplicationCreator* source = creator();
    emit source->streamStdout(QStringLiteral("out"));
    emit source->streamStderr(QStringLiteral("err"));
    // Per level, the order is start, verbose, finish, which is the order the expected lists
    // repeat.
    for (int step : {2, 3, 5}) {
        emit source->startStep(step, QString::number(step));
        emit source->verboseOutput(step, QString::number(step));
        emit source->finishStep(step, QString::number(step), true);
    }
    emit source->startingGitCommand(QStringLiteral("clone"));
    emit source->finishedGitCommand(QStringLiteral("done"), true);
    QCOMPARE(seen, relayed);
}

// Run under the sanitizers too: a creator wrapper still held after its
// environment wrapper went must neither touch the destroyed environment
// nor emit anything.
void tst_AppCreatorWrapper::outlivesTheEnvironment()
{
    const auto wrapper = makeCreator();
    QVERIFY(wrapper);
    // Held here because creator() goes through m_fake, which is null once the environment is gone;
    // this reference keeps the source alive so it can still emit.
    const std::shared_ptr<FakeApplicationCreator> source = m_fake->lastCreator.lock();
    // A copy of the holder shows that the environment's destruction empties the holder rather than
    // freeing it.
    const SharedEnvPtr holder = m_env->sharedEnv();
    QSignalSpy anyErrors(wrapper.get(), &AppCreatorWrapper::errorsOccurred);
    QSignalSpy created(wrapper.get(), &AppCreatorWrapper::applicationCreated);
    QSignalSpy ready(wrapper.get(), &AppCreatorWrapper::appStructureReady);
    QSignalSpy out(wrapper.get(), &AppCreatorWrapper::streamStdout);

    m_env.reset();
    QVERIFY(m_fake.isNull());
    QVERIFY(holder);
    // The holder survives but holds null, which is what the wrapper's environment checks detect.
    QCOMPARE(holder->get(), nullptr);

    QVERIFY(!wrapper->createApplication(QDir(), QDir(), QDir(), QStringLiteral("late"), QString()));
    QVERIFY(!wrapper->loadAppStructure(QDir(), QStringLiteral("late")));
    // Neither call reached the creator, so both returned false without touching anything owned by
    // the destroyed environment.
    QVERIFY(source->calls.isEmpty());
    emit source->applicationCreated(true);
    emit source->appStructureReady(true, AppStructureCombined);
    emit source->streamStdout(QStringLiteral("late"));
    // Completions and output from the still-living source are all swallowed, so the total across
    // the four spies stays zero.
    QCOMPARE(anyErrors.count() + created.count() + ready.count() + out.count(), 0);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(tst_AppCreatorWrapper)
#include "tst_appcreatorwrapper.moc"
