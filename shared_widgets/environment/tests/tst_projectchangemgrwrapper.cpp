// The project-change wrapper on a real environment: applications answered by
// make, libraries committed with git from local bare repositories.

#include "assets/assetrequest.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/installation/environmentfactory.h"
#include "shared_widgets/environment/envwrapper.h"
#include "shared_widgets/environment/projectchangemgrwrapper.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/projectfixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>

using namespace tessaro::nbk::nbkqueryapi;
using namespace tessaro::nbk::shared_toolkit;

// Each test function gets a fresh EnvWrapper from init, released in cleanup, while the temporary
// folder and fixture are built once for all of them in initTestCase.
class tst_ProjectChangeMgrWrapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void create();
    void requestsAndQueries();
    void namedAfterTheLinkTarget();
    void commitRelays_data();
    void commitRelays();
    void outlivesTheEnvironment();

private:
    // Each test function gets its own folder, named after it; create and namedAfterTheLinkTarget
    // expect the project name to follow the folder name, such as "create".
    QString appDir() const { return m_base.path() + QStringLiteral("/apps/") + QTest::currentTestFunction(); }
    // Writes and loads an application; its first project.
    std::shared_ptr<const ProjectInfo> loadApplication(const QString& folder);
    // Asks for library `name` at tag release-v1.0.0 from the fixture's repository URL for it,
    // placed under $$LOCAL$$/name in the application.
    std::shared_ptr<const AssetRequest> libraryRequest(const QString& name) const;
    std::shared_ptr<ProjectChangeMgrWrapper> makeWrapper(const std::shared_ptr<const ProjectInfo>& project,
                                                         int level = 3);

    QTemporaryDir m_base;
    std::unique_ptr<ProjectFixture> m_fixture;
    // The environment wrapper of the current test function; outlivesTheEnvironment resets it
    // early, so cleanup may find it already empty.
    std::shared_ptr<EnvWrapper> m_env;
};

// Installs a factory so every EnvWrapper::create builds its environment from the fixture, with
// destroyNimbarraEnv passed to free the released pointer.
void tst_ProjectChangeMgrWrapper::initTestCase()
{
    QVERIFY(m_base.isValid());
    m_fixture = std::make_unique<ProjectFixture>(m_base.path());
    m_fixture->build();
    // The fixture's tools folder, its manifests and tools loaded, direct mode.
    EnvWrapper::setEnvironmentFactory([this] { return m_fixture->createEnv().release(); }, destroyNimbarraEnv);
}

void tst_ProjectChangeMgrWrapper::init()
{
    QueryAPIErrorList errors;
    m_env = EnvWrapper::create(true, 3, errors);
    // Fails the test function before its body runs when no environment could be made, printing the
    // errors that were reported.
    QVERIFY2(m_env, qPrintable(typedErrorTexts(errors).join('\n')));
}

void tst_ProjectChangeMgrWrapper::cleanup()
{
    m_env.reset();
}

// The factory is removed before the fixture goes, since the factory lambda reaches m_fixture
// through this.
void tst_ProjectChangeMgrWrapper::cleanupTestCase()
{
    EnvWrapper::resetEnvironmentFactory();
    m_fixture.reset();
}

std::shared_ptr<const ProjectInfo> tst_ProjectChangeMgrWrapper::loadApplication(const QString& folder)
{
    // Only a missing folder is written, so one made beforehand, such as the link in
    // namedAfterTheLinkTarget, is loaded as it stands.
    if (!QFileInfo::exists(folder))
        m_fixture->writeApplication(folder, 2);
    // A synchronous load has finished when loadData returns; on failure the environment's errors
    // are logged and null is returned, which callers then catch with QVERIFY.
    if (!m_env->loadData(LoadFlags::SYNCHRONOUS | LoadFlags::APP_INFO, folder)) {
        qWarning().noquote() << typedErrorTexts(m_env->env()->errors()).join('\n');
        return nullptr;
    }
    const auto projects = m_env->env()->appInfo()->projects();
    return projects.isEmpty() ? nullptr : projects.first();
}

std::shared_ptr<const AssetRequest> tst_ProjectChangeMgrWrapper::libraryRequest(const QString& name) const
{
    return AssetRequest::fromReferenceParts(m_fixture->repoUrl(name), QStringLiteral("release-v1.0.0"),
                                            QStringLiteral("$$LOCAL$$/") + name, true);
}

std::shared_ptr<ProjectChangeMgrWrapper>
tst_ProjectChangeMgrWrapper::makeWrapper(const std::shared_ptr<const ProjectInfo>& project, int level)
{
    QueryAPIErrorList errors;
    // On failure the reasons go to the log and null is returned, so the caller's QVERIFY(wrapper)
    // fails the test.
    auto wrapper = ProjectChangeMgrWrapper::create(project, m_env->sharedEnv(), level, errors);
    if (!wrapper)
        qWarning().noquote() << typedErrorTexts(errors).join('\n');
    return wrapper;
}

void tst_ProjectChangeMgrWrapper::create()
{
    const auto project = loadApplication(appDir());
    QVERIFY(project);
    // The list starts with one entry; the two refused creations below must neither add to it nor
    // clear it.
    QueryAPIErrorList errors = errorsFromTexts({"INFO:earlier"});
    QVERIFY(!ProjectChangeMgrWrapper::create(nullptr, m_env->sharedEnv(), 3, errors));
    QVERIFY(!ProjectChangeMgrWrapper::create(project, SharedEnvPtr(), 3, errors));
    QCOMPARE(typedErrorTexts(errors), QStringList {"INFO:earlier"});

    const auto wrapper = ProjectChangeMgrWrapper::create(project, m_env->sharedEnv(), 3, errors);
    QVERIFY(wrapper);
    QCOMPARE(wrapper->projectName(), QStringLiteral("create"));
    // The written application has the targets KIT_A and KIT_B, of which KIT_A is the active one.
    QCOMPARE(wrapper->activeTarget(), QStringLiteral("KIT_A"));
}

void tst_ProjectChangeMgrWrapper::requestsAndQueries()
{
    const auto wrapper = makeWrapper(loadApplication(appDir()));
    QVERIFY(wrapper);
    QSignalSpy errors(wrapper.get(), &ProjectChangeMgrWrapper::errorsOccurred);

    // Queries that cause no error announce nothing.
    QVERIFY(wrapper->changeSummary().isEmpty());
    QCOMPARE(wrapper->pendingBspChanges().size(), 2); // KIT_A and KIT_B, unchanged
    QVERIFY(wrapper->customBspImports().isEmpty());
    QCOMPARE(errors.count(), 0);

    // A queued request shows in changeSummary at once, before any commit.
    QVERIFY(wrapper->addAsset(libraryRequest(QStringLiteral("C")), true));
    QCOMPARE(wrapper->changeSummary(), QStringList {"C version release-v1.0.0 added"});

    // A refused request reports its reasons at once, under the project's name.
    QVERIFY(!wrapper->addBspAsset(libraryRequest(QStringLiteral("TARGET_KIT_A")), QStringLiteral("KIT$X"), false));
    QCOMPARE(errors.count(), 1);
    // The second argument of the emission is the project name, here the test function's folder
    // name; the first is the error list.
    QCOMPARE(errors.first().at(1).toString(), QStringLiteral("requestsAndQueries"));
    QCOMPARE(typedErrorTexts(errors.first().first().value<QueryAPIErrorList>()),
             QStringList {"ERROR:'KIT$X' cannot be used as a name in a makefile."});
    // The refused request leaves the change queued earlier in place, and the query itself
    // announces nothing more.
    QCOMPARE(wrapper->changeSummary(), QStringList {"C version release-v1.0.0 added"});
    QCOMPARE(errors.count(), 1);
}

void tst_ProjectChangeMgrWrapper::namedAfterTheLinkTarget()
{
    const QString target = m_base.path() + QStringLiteral("/apps/real-name");
    m_fixture->writeApplication(target, 2);
    const QString link = appDir();
    QVERIFY(QFile::link(target, link));
    const auto wrapper = makeWrapper(loadApplication(link));
    QVERIFY(wrapper);
    QCOMPARE(wrapper->projectName(), QStringLiteral("real-name"));
}

void tst_ProjectChangeMgrWrapper::commitRelays_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("gitLines");
    QTest::newRow("level 2: no git lines") << 2 << false;
    QTest::newRow("level 3: git lines") << 3 << true;
    // The manager's nested steps sit 3 and 6 above the base level, which must stay in range.
    QTest::newRow("everything") << INT_MAX << true;
}

void tst_ProjectChangeMgrWrapper::commitRelays()
{
    QFETCH(int, level);
    QFETCH(bool, gitLines);

    // One folder per row, such as "commitRelays2" or "commitRelays2147483647", so each row commits
    // into a freshly written application.
    const QString app = appDir() + QString::number(level);
    const auto wrapper = makeWrapper(loadApplication(app), level);
    QVERIFY(wrapper);
    QStringList seen;
    connect(wrapper.get(), &ProjectChangeMgrWrapper::errorsOccurred, this,
            [&](const QueryAPIErrorList& list, const QString&) {
                seen << QStringLiteral("errors");
                qInfo().noquote() << typedErrorTexts(list).join('\n');
            });
    connect(wrapper.get(), &ProjectChangeMgrWrapper::commitDone, this,
            [&](bool success) { seen << QStringLiteral("done %1").arg(success); });
    QSignalSpy gitStarted(wrapper.get(), &ProjectChangeMgrWrapper::startingGitCommand);
    QSignalSpy gitFinished(wrapper.get(), &ProjectChangeMgrWrapper::finishedGitCommand);
    QSignalSpy steps(wrapper.get(), &ProjectChangeMgrWrapper::startStep);
    QSignalSpy complete(wrapper.get(), &ProjectChangeMgrWrapper::assetComplete);

    QVERIFY(wrapper->addAsset(libraryRequest(QStringLiteral("C")), true));
    QVERIFY(wrapper->commit(true, nullptr));
    // commit adds nothing of its own; what the environment holds comes with commitDone.
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last(), QStringLiteral("done 1"));
    // At most one errors announcement may come, and it must come before commitDone.
    QVERIFY(seen.size() <= 2);
    QVERIFY(QFileInfo::exists(app + QStringLiteral("/libs/C")));
    // The level decides what is relayed: row 2 expects no git command signals, levels 3 and above
    // expect both start and finish ones.
    QCOMPARE(gitStarted.count() > 0, gitLines);
    QCOMPARE(gitFinished.count() > 0, gitLines);
    QVERIFY(steps.count() > 0);
    // Only the widest level relays assetComplete, once for the single library added.
    if (level == INT_MAX)
        QCOMPARE(complete.count(), 1);
}

// Run under the sanitizers too: the wrapper, still held after its
// environment wrapper went, neither touches the destroyed environment nor
// emits anything.
void tst_ProjectChangeMgrWrapper::outlivesTheEnvironment()
{
    // Declared outside the block so the wrapper survives it, while the project pointer goes out of
    // scope when the block ends.
    std::shared_ptr<ProjectChangeMgrWrapper> wrapper;
    {
        const auto project = loadApplication(appDir());
        wrapper = makeWrapper(project);
    }
    QVERIFY(wrapper);
    QSignalSpy errors(wrapper.get(), &ProjectChangeMgrWrapper::errorsOccurred);
    QSignalSpy done(wrapper.get(), &ProjectChangeMgrWrapper::commitDone);
    m_env->env()->flushAppInfo();
    // Destroys the environment wrapper while the project change wrapper is still held.
    m_env.reset();

    // Each call must fail or come back empty; the spies below then show that none of them emitted
    // anything.
    QVERIFY(!wrapper->addAsset(libraryRequest(QStringLiteral("C")), true));
    QVERIFY(!wrapper->setActiveTarget(QStringLiteral("KIT_A"), false));
    QVERIFY(!wrapper->refreshDependencies());
    QVERIFY(!wrapper->importCustomBsp(QDir(appDir()), QStringLiteral("X")));
    // removeBsp returns nothing, so only its lack of emissions is checked.
    wrapper->removeBsp(QDir(appDir()));
    QVERIFY(wrapper->changeSummary().isEmpty());
    QVERIFY(wrapper->activeTarget().isEmpty());
    QVERIFY(wrapper->directAssets().isEmpty());
    QVERIFY(!wrapper->commit(true, nullptr));
    QCOMPARE(errors.count() + done.count(), 0);
    // The wrapper is destroyed inside the test body, so its destructor runs under the sanitizers
    // as well.
    wrapper.reset();
}

QTEST_GUILESS_MAIN(tst_ProjectChangeMgrWrapper)
#include "tst_projectchangemgrwrapper.moc"
