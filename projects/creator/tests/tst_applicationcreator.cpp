// Applications made end to end by the environment's creator: templates and
// BSPs from folders and from manifest items, real git and make; and the
// creations that must fail without harm.

#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "manifests/manifestdb.h"
#include "manifests/manifestgroup.h"
#include "manifests/manifestitem.h"
#include "environment/installation/foldertrees.h"
#include "projects/creator/applicationcreator.h"
#include "testsupport/environment/appfixture.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/environment/gittestbed.h"
#include "testsupport/environment/projectfixture.h"
#include "testsupport/environment/rawnames.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Upper bound, in milliseconds, for each QSignalSpy::wait on a signal that arrives after the call
// that started the work has returned.
constexpr int kWaitMs = 300000;

// Collects argument 1, the step text, of every recorded finishStep emission, in emission order, so
// a test can count or search the steps as plain strings.
QStringList stepTexts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& call : spy)
        texts << call.at(1).toString();
    return texts;
}

} // namespace

// Each test drives one application creator from the shared environment and checks the signals it
// emits, the files it leaves and the typed error texts the environment collected.
class tst_ApplicationCreator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void create_data();
    void create();
    void refusedNames();
    void existingFolder_data();
    void existingFolder();
    void failedProjectFailsTheCreation_data();
    void failedProjectFailsTheCreation();
    void libsOutsideTheApplication();
    void applicationCacheBehindALink_data();
    void applicationCacheBehindALink();
    void failingMake();
    void namesThatDoNotReadFailTheCreation_data();
    void namesThatDoNotReadFailTheCreation();
    void cancelBetweenProjects();
    void secondCreationWhileOneRuns();

private:
    // Each test works in its own folder under the temporary base, named by currentTestCaseName();
    // init creates it before the test runs.
    QString caseDir() const { return m_base.path() + QStringLiteral("/cases/") + currentTestCaseName(); }
    // Returns the last item of the manifest group `id`, or nullptr when there is no such group or
    // it holds no items.
    ManifestItemPtr item(const QString& id) const;
    // A plain BSP folder "TARGET_KIT_A" (or `name`) below the case folder.
    QString bspFolder(const QString& name = QStringLiteral("TARGET_KIT_A")) const;
    // Error texts carry their severity as a prefix, such as "ERROR:" or "WARNING:", which is how
    // the tests match them.
    QStringList errorTexts() const { return typedErrorTexts(m_env->errors()); }

    // Holds every file the tests write; cleanupTestCase removes its whole tree.
    QTemporaryDir m_base;
    std::unique_ptr<ProjectFixture> m_fixture;
    ProjectFixture::EnvPtr m_env;
};

// Builds the fixture inside the temporary base once for all tests, and creates the one environment
// they all share from it.
void tst_ApplicationCreator::initTestCase()
{
    QVERIFY(m_base.isValid());
    m_fixture = std::make_unique<ProjectFixture>(m_base.path());
    m_fixture->build();
    m_env = m_fixture->createEnv();
    QVERIFY(m_env);
}

void tst_ApplicationCreator::cleanupTestCase()
{
    // The environment is released before the fixture it was created from.
    m_env.reset();
    m_fixture.reset();
    // Also the names no QDir listing shows, which QTemporaryDir would leave.
    QVERIFY(removeTreeNoFollow(m_base.path()));
}

void tst_ApplicationCreator::init()
{
    // Clears the application information and the error list left by the previous test or data row,
    // so checks on appInfo() and errorTexts() see only this run.
    QVERIFY(m_env->flushAppInfo());
    m_env->clearErrors();
    QVERIFY(QDir().mkpath(caseDir()));
}

ManifestItemPtr tst_ApplicationCreator::item(const QString& id) const
{
    const auto group = m_env->manifestDb()->group(id);
    // Returns nullptr rather than failing when the group is missing, so a test that passes the
    // result to createApplication fails there.
    return group && !group->items().isEmpty() ? group->items().last() : nullptr;
}

QString tst_ApplicationCreator::bspFolder(const QString& name) const
{
    // The name after "TARGET_" becomes the target: "TARGET_KIT_A" gives TARGET=KIT_A in the
    // Makefile, while "TARGET_" gives an empty name, which the creation refuses.
    const QString folder = caseDir() + QStringLiteral("/bsp-source/") + name;
    const FixtureInstallation files(folder);
    files.writeFile("bsp.mk", "# BSP KIT_A\n");
    files.writeFile("props.json", "{\"core\": {\"id\": \"TARGET_KIT_A\"}}\n");
    files.writeFile("KIT_A.mk", "# KIT_A settings\n");
    // The BSP's one dependency file refers to the fixture's local library C.
    files.writeFile("deps/C.nbkx", m_fixture->localReference("C"));
    return folder;
}

void tst_ApplicationCreator::create_data()
{
    // false builds from the template and BSP folders; true builds from the manifest items "tmpl"
    // and "KIT_A".
    QTest::addColumn<bool>("items");
    QTest::newRow("template and BSP folders") << false;
    QTest::newRow("template and BSP items") << true;
}

void tst_ApplicationCreator::create()
{
    QFETCH(bool, items);
    const QString templateDir = caseDir() + QStringLiteral("/template");
    m_fixture->writeTemplate(templateDir);
    // The creator empties the libs folder's sub-folders; its files stay.
    const FixtureInstallation templateFiles(templateDir);
    templateFiles.writeFile("libs/notes.txt", "kept\n");
    templateFiles.writeFile("libs/stale/old.c", "");

    // Links that lead out of the folders: they stay behind, and the user is told.
    const QString outside = caseDir() + QStringLiteral("/outside");
    const QString bsp = bspFolder();
    FixtureInstallation(outside).writeFile("shared.h", "#define SHARED 1\n");
    // Links are only planted for the folder row, because the item row does not copy these folders.
    if (!items) {
        QVERIFY(QFile::link(outside, templateDir + QStringLiteral("/vendor")));
        QVERIFY(QFile::link(outside + QStringLiteral("/shared.h"), templateDir + QStringLiteral("/vendor.h")));
        QVERIFY(QFile::link(outside, bsp + QStringLiteral("/extern")));
    }

    // With true as the first argument, each test checks the signals as soon as createApplication
    // returns, so the creation has ended inside the call.
    const auto creator = m_env->createApplicationCreator(true, nullptr, 0);
    QVERIFY(creator);
    QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
    QSignalSpy finished(creator.get(), &IApplicationCreator::finishStep);
    const QString target = caseDir() + QStringLiteral("/made");
    // The item row takes both template and BSP from the manifest; the folder row copies
    // templateDir and the BSP folder.
    const bool ok = items ? creator->createApplication(item("tmpl"), item("KIT_A"), QDir(target), "app1", QString())
                          : creator->createApplication(QDir(templateDir), QDir(bsp), QDir(target), "app1", QString());
    QVERIFY2(ok, qPrintable(errorTexts().join('\n')));
    QCOMPARE(created.count(), 1);
    // Argument 0 of applicationCreated is the success flag.
    QVERIFY(created.first().first().toBool());
    QVERIFY(stepTexts(finished).contains(QStringLiteral("Successfully created \"app1\" application.")));

    const QString app = target + QStringLiteral("/app1");
    // Neither row leaves a git repository in the new application.
    QVERIFY(!QFileInfo::exists(app + QStringLiteral("/.git")));
    // A template folder's launch configurations stay behind; a clone keeps
    // what its repository holds, only not the repository.
    QCOMPARE(QFileInfo::exists(app + QStringLiteral("/.nbkLaunchConfigs")), items);
    QVERIFY(QFileInfo::exists(app + QStringLiteral("/.nbkqueryapi")));
    QVERIFY(QFileInfo::exists(app + QStringLiteral("/libs/B/src/b.c")));
    // Both rows must produce the libraries: B's sources and C's file.
    QVERIFY(QFileInfo::exists(app + QStringLiteral("/libs/C.nbk")));
    // In the folder row the stale sub-folder was written and must be gone; in the item row it
    // never existed.
    QVERIFY(!QFileInfo::exists(app + QStringLiteral("/libs/stale")));
    // Only the copied template folder held notes.txt, so only that row can keep it.
    if (!items)
        QVERIFY(QFileInfo::exists(app + QStringLiteral("/libs/notes.txt")));
    // A BSP taken from its item is renamed with "APP_": KIT_A becomes bsps/TARGET_APP_KIT_A, with
    // APP_KIT_A.mk and TARGET=APP_KIT_A. A copied folder keeps TARGET_KIT_A and TARGET=KIT_A.
    const QString madeBsp
        = app + (items ? QStringLiteral("/bsps/TARGET_APP_KIT_A") : QStringLiteral("/bsps/TARGET_KIT_A"));
    const QByteArray makefile = ProjectFixture::readFile(app + QStringLiteral("/Makefile"));
    // Only the symbolic-link warnings are kept, so other warnings cannot disturb the comparison
    // below.
    const QStringList warnings = errorTexts().filter(QRegularExpression("^WARNING:Symbolic links"));
    if (items) {
        QVERIFY(QFileInfo::exists(madeBsp + QStringLiteral("/APP_KIT_A.mk")));
        QVERIFY(!QFileInfo::exists(madeBsp + QStringLiteral("/.git")));
        // The item BSP must still bring at least one dependency file in deps.
        QVERIFY(!QDir(madeBsp + QStringLiteral("/deps")).entryList({"*.nbkx"}, QDir::Files).isEmpty());
        QVERIFY(makefile.contains("\nTARGET=APP_KIT_A\n"));
        // The BSP item must not also end up among the libraries.
        QVERIFY(!QFileInfo::exists(app + QStringLiteral("/libs/TARGET_KIT_A")));
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    } else {
        QVERIFY(QFileInfo::exists(madeBsp + QStringLiteral("/KIT_A.mk")));
        QVERIFY(makefile.contains("\nTARGET=KIT_A\n"));
        // QFileInfo::exists follows links and is false for a dangling one, so isSymLink also rules
        // out a link that was copied but names nothing.
        for (const char* link : {"/vendor", "/vendor.h", "/bsps/TARGET_KIT_A/extern"})
            QVERIFY2(!QFileInfo(app + QLatin1String(link)).isSymLink() && !QFileInfo::exists(app + QLatin1String(link)),
                     link);
        const QString text = QStringLiteral("WARNING:Symbolic links in %1 were not copied to %2, so the copy holds "
                                            "neither them nor what they name outside the copied folder: %3.");
        // There is one warning per source folder, template first and then BSP, each listing its
        // skipped links joined by ", ".
        QCOMPARE(warnings, (QStringList {text.arg(templateDir, app, "vendor, vendor.h"),
                                         text.arg(bsp, madeBsp, "extern")}));
    }
    // The target recorded for the application's first project matches the Makefile's TARGET in
    // each row.
    QCOMPARE(m_env->appInfo()->projects().first()->target(), items ? QStringLiteral("APP_KIT_A") : QStringLiteral("KIT_A"));

    // The structure of the new application, and of none.
    QSignalSpy structure(creator.get(), &IApplicationCreator::appStructureReady);
    // A missing folder is refused at once. The first appStructureReady recorded must come from the
    // call below, so the refusal emits nothing.
    QVERIFY(!creator->loadAppStructure(QDir(caseDir() + QStringLiteral("/missing"))));
    QVERIFY(creator->loadAppStructure(QDir(app)));
    QVERIFY(structure.wait(kWaitMs));
    QCOMPARE(structure.first().at(0).toBool(), true);
    // The new application is reported as one made of projects.
    QCOMPARE(structure.first().at(1).value<AppStructure>(), AppStructureProjects);
}

void tst_ApplicationCreator::refusedNames()
{
    const QString templateDir = caseDir() + QStringLiteral("/template");
    m_fixture->writeTemplate(templateDir);
    const auto creator = m_env->createApplicationCreator(true, nullptr, 0);
    const QString target = caseDir() + QStringLiteral("/made");
    QVERIFY(QDir().mkpath(target));
    QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
    // Each name is refused: "../x" would leave the target folder, "" names no folder, and "a/b"
    // holds a separator.
    for (const char* name : {"../x", "", "a/b"})
        QVERIFY(!creator->createApplication(QDir(templateDir), QDir(bspFolder()), QDir(target), name, QString()));
    // Refusals come before the creation starts, so applicationCreated is never emitted and the
    // target stays empty.
    QCOMPARE(created.count(), 0);
    QVERIFY(!QFileInfo::exists(caseDir() + QStringLiteral("/x")));
    QVERIFY(QDir(target).isEmpty());
    // Only the first name's error text is checked.
    QVERIFY(errorTexts().contains("ERROR:'../x' cannot be used as the name of an application folder."));
}

void tst_ApplicationCreator::existingFolder_data()
{
    QTest::addColumn<bool>("item"); // the template from its manifest item
    QTest::addColumn<bool>("userFiles");
    QTest::addColumn<bool>("unreadable"); // the user's one file has a name no QDir listing shows
    QTest::newRow("holding the user's files") << false << true << false;
    QTest::newRow("holding the user's files, template item") << true << true << false;
    QTest::newRow("empty") << false << false << false;
    QTest::newRow("holding only a file whose name does not read") << false << true << true;
}

void tst_ApplicationCreator::existingFolder()
{
    QFETCH(bool, item);
    QFETCH(bool, userFiles);
    QFETCH(bool, unreadable);
    const QString templateDir = caseDir() + QStringLiteral("/template");
    m_fixture->writeTemplate(templateDir);
    const QString app = caseDir() + QStringLiteral("/app1");
    QVERIFY(QDir().mkpath(app));
    // In the unreadable row the user's only file is the raw one, so the folder looks empty to a
    // QDir listing.
    const QStringList mine
        = unreadable ? QStringList() : QStringList {"notes.txt", "libs/mine/keep.c", ".nbkLaunchConfigs/mine.launch"};
    if (userFiles) {
        for (const QString& file : mine)
            FixtureInstallation(app).writeFile(file, "mine\n");
        if (unreadable)
            QVERIFY(writeRawFile(rawPath(app, "raw\377.h"), "mine\n"));
    }
    const auto creator = m_env->createApplicationCreator(true, nullptr, 0);
    QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
    // The bool column `item` hides the member function, hence this->item.
    const bool ok = item ? creator->createApplication(this->item("tmpl"), QDir(bspFolder()), QDir(caseDir()), "app1",
                                                      QString())
                         : creator->createApplication(QDir(templateDir), QDir(bspFolder()), QDir(caseDir()), "app1",
                                                      QString());
    // An empty existing folder is accepted and filled like a new one.
    if (!userFiles) {
        QVERIFY2(ok, qPrintable(errorTexts().join('\n')));
        QVERIFY(QFileInfo::exists(app + QStringLiteral("/libs/B/src/b.c")));
        return;
    }
    // The user's files keep their content whether the creation succeeds or not; the raw-name row
    // shows the non-empty check does not rely on a QDir listing alone.
    for (const QString& file : mine)
        QCOMPARE(ProjectFixture::readFile(app + QLatin1Char('/') + file), QByteArray("mine\n"));
    if (unreadable)
        QCOMPARE(readRawFile(rawPath(app, "raw\377.h")), QByteArray("mine\n"));
    QVERIFY(!ok);
    // Refused before anything was written.
    QCOMPARE(created.count(), 0);
    // No applicationCreated and no Makefile: the refusal happens before any copy.
    QVERIFY(!QFileInfo::exists(app + QStringLiteral("/Makefile")));
    QVERIFY2(errorTexts().contains(QStringLiteral("ERROR:The application folder %1 already exists and is not empty.")
                                       .arg(app)),
             qPrintable(errorTexts().join('\n')));
}

void tst_ApplicationCreator::failedProjectFailsTheCreation_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("BSP folder named .") << "folder ." << "ERROR:'.' cannot be used as the name of a BSP folder.";
    QTest::newRow("BSP folder TARGET_ without a name")
        << "folder TARGET_" << "ERROR:'' cannot be used as the name of a BSP folder.";
    QTest::newRow("BSP item named ..") << "item .." << "ERROR:'..' cannot be used as the name of a BSP folder.";
    QTest::newRow("project gone: application flushed")
        << "flushed" << "ERROR:p2: Project not found in the application %1/app1";
    QTest::newRow("project gone: application read again without it")
        << "reloaded" << "ERROR:p2: Project not found in the application %1/app1";
}

void tst_ApplicationCreator::failedProjectFailsTheCreation()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    const QString templateDir = caseDir() + QStringLiteral("/template");
    // The two project-gone faults need an application of two projects, p1 and p2, so the hook can
    // act after p1 and before p2.
    const bool projectGone = fault == QLatin1String("flushed") || fault == QLatin1String("reloaded");
    if (projectGone) {
        const AppFixture app(templateDir, m_fixture->toolsDir(), m_base.path() + QStringLiteral("/run.log"));
        app.writeApplication(QStringLiteral("p1 p2"));
        app.writeProject(QStringLiteral("p1"));
        app.writeProject(QStringLiteral("p2"));
    } else {
        m_fixture->writeTemplate(templateDir);
    }
    const auto creator = m_env->createApplicationCreator(true, nullptr, 0);
    QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
    QSignalSpy finished(creator.get(), &IApplicationCreator::finishStep);
    bool flushed = false;
    // The hook runs on each finishStep and only acts on p1's success step in the project-gone
    // rows.
    connect(creator.get(), &IApplicationCreator::finishStep, this, [&](int, const QString& step, bool) {
        // The application's information goes, or changes, between its projects.
        if (!projectGone || step != QLatin1String("Project \"p1\" created successfully."))
            return;
        // "flushed" drops the application information. "reloaded" rewrites the new application to
        // list only p1 and reads it in again, so p2 is not found either way.
        flushed = m_env->flushAppInfo();
        if (fault == QLatin1String("reloaded")) {
            const QString made = caseDir() + QStringLiteral("/app1");
            AppFixture(made, m_fixture->toolsDir(), m_base.path() + QStringLiteral("/run.log"))
                .writeApplication(QStringLiteral("p1"));
            flushed = flushed && ProjectFixture::loadApplication(*m_env, made);
        }
    });
    // Each fault calls createApplication one way. The last argument, where given, is refused as a
    // BSP folder name: "." for a folder, ".." for an item.
    bool ok = true;
    if (fault == QLatin1String("folder ."))
        ok = creator->createApplication(QDir(templateDir), QDir(bspFolder()), QDir(caseDir()), "app1", ".");
    else if (fault == QLatin1String("folder TARGET_"))
        ok = creator->createApplication(QDir(templateDir), QDir(bspFolder("TARGET_")), QDir(caseDir()), "app1",
                                        QString());
    else if (fault == QLatin1String("item .."))
        ok = creator->createApplication(QDir(templateDir), item("KIT_A"), QDir(caseDir()), "app1", "..");
    else
        ok = creator->createApplication(QDir(templateDir), QDir(bspFolder()), QDir(caseDir()), "app1", QString());
    const QStringList steps = stepTexts(finished);
    QVERIFY2(!ok, qPrintable(steps.join('\n')));
    // Unlike a refused name, these failures happen after the creation started, so
    // applicationCreated comes exactly once, reporting failure.
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.first().first().toBool(), false);
    // The failure step is reported exactly once, never together with the success step.
    QCOMPARE(steps.count("Application creation failed."), 1);
    QVERIFY(!steps.contains("Successfully created \"app1\" application."));
    // The project-gone errors name the application path, so the case folder is filled in here.
    if (error.contains(QLatin1String("%1")))
        error = error.arg(caseDir());
    QVERIFY2(errorTexts().contains(error), qPrintable(errorTexts().join('\n')));
    if (projectGone) {
        // Requires the hook to have run and succeeded, so p2's failure comes from the missing
        // project and nothing else.
        QVERIFY(flushed);
        QVERIFY(steps.contains("Processing project failed for 'p2'."));
    }
}

void tst_ApplicationCreator::libsOutsideTheApplication()
{
    const QString templateDir = caseDir() + QStringLiteral("/template");
    // The application is made at made/app1, so NBK_LIBS "../.." points at the case folder itself,
    // which also holds the template and the sentinel.
    m_fixture->writeTemplate(templateDir, {{"NBK_LIBS", "../.."}});
    const QString sentinel = caseDir() + QStringLiteral("/sentinel/keep.txt");
    FixtureInstallation(caseDir()).writeFile(sentinel, "mine\n");
    const auto creator = m_env->createApplicationCreator(true, nullptr, 0);
    QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
    const QString target = caseDir() + QStringLiteral("/made");
    // The creation fails but still emits applicationCreated once; the partly made application
    // stays where it is.
    QVERIFY(!creator->createApplication(QDir(templateDir), QDir(bspFolder()), QDir(target), "app1", QString()));
    QCOMPARE(created.count(), 1);
    // ../.. of the application is the case folder: nothing there was touched.
    QVERIFY(QFileInfo::exists(sentinel));
    // The template folder inside the case folder must also survive the refused cleaning.
    QVERIFY(QFileInfo::exists(caseDir() + QStringLiteral("/template/Makefile")));
    QVERIFY(errorTexts().contains(
        QStringLiteral("ERROR:The libs folder %1 is outside the application; it was not cleaned.").arg(caseDir())));
    // The user is told where the partial application was left.
    QVERIFY(errorTexts().contains(QStringLiteral("INFO:The application was left in part in %1/app1.").arg(target)));
}

void tst_ApplicationCreator::applicationCacheBehindALink_data()
{
    // false gives the plain-file row; true gives the row where the cache is a link to a file
    // outside the application.
    QTest::addColumn<bool>("linkOut"); // the cache a link to a file outside, else a plain file
    QTest::newRow("plain file: written") << false;
    QTest::newRow("link out: refused") << true;
}

void tst_ApplicationCreator::applicationCacheBehindALink()
{
    QFETCH(bool, linkOut);
    const QString templateDir = caseDir() + QStringLiteral("/template");
    // An application of one project, p1, so p1's success step comes before the application's own
    // files are written.
    const AppFixture fixture(templateDir, m_fixture->toolsDir(), m_base.path() + QStringLiteral("/run.log"));
    fixture.writeApplication(QStringLiteral("p1"));
    fixture.writeProject(QStringLiteral("p1"));
    // The cache path is inside the new application; the outside file is the one a link would
    // redirect writes to.
    const QString cache = caseDir() + QStringLiteral("/app1/.nbkqueryapi");
    const QString outside = caseDir() + QStringLiteral("/outside/cache");
    FixtureInstallation(caseDir()).writeFile(outside, "mine\n");
    const auto creator = m_env->createApplicationCreator(true, nullptr, 0);
    QSignalSpy finished(creator.get(), &IApplicationCreator::finishStep);
    // Made while the creation runs, as a cloned template's link would be there.
    connect(creator.get(), &IApplicationCreator::finishStep, this, [&](int, const QString& step, bool) {
        if (step != QLatin1String("Project \"p1\" created successfully."))
            return;
        // A link row plants a link to the outside file; the plain row plants an ordinary file at
        // the same path.
        if (linkOut)
            QVERIFY(QFile::link(outside, cache));
        else
            FixtureInstallation(caseDir()).writeFile(cache, "mine\n");
    });
    const bool ok
        = creator->createApplication(QDir(templateDir), QDir(bspFolder()), QDir(caseDir()), "app1", QString());
    // In both rows the outside file keeps the user's content.
    QCOMPARE(ProjectFixture::readFile(outside), QByteArray("mine\n"));
    if (!linkOut) {
        QVERIFY2(ok, qPrintable(errorTexts().join('\n')));
        // A plain file at the cache path is overwritten with the application's cache.
        QVERIFY(ProjectFixture::readFile(cache).contains("\nNBK_TYPE=APPLICATION\n"));
        return;
    }
    QVERIFY(!ok);
    QVERIFY(stepTexts(finished).contains("Application creation failed."));
    // The refusal is the one writableInApplication raises for a path that leads out of the
    // application.
    QVERIFY2(errorTexts().contains(QStringLiteral("ERROR:File %1 is not in the application.").arg(cache)),
             qPrintable(errorTexts().join('\n')));
}

void tst_ApplicationCreator::failingMake()
{
    const QString templateDir = caseDir() + QStringLiteral("/template");
    m_fixture->writeTemplate(templateDir);
    const QString makefile = templateDir + QStringLiteral("/Makefile");
    // Prepending a make $(error ...) line makes every make run on this Makefile stop, so loading
    // the application fails.
    FixtureInstallation(templateDir).writeFile("Makefile", "$(error broken make file)\n" + ProjectFixture::readFile(makefile));
    const auto creator = m_env->createApplicationCreator(true, nullptr, 0);
    QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
    QSignalSpy finished(creator.get(), &IApplicationCreator::finishStep);
    QVERIFY(!creator->createApplication(QDir(templateDir), QDir(bspFolder()), QDir(caseDir()), "app1", QString()));
    QCOMPARE(created.count(), 1);
    // The failed load and the failed creation are each reported once.
    QCOMPARE(stepTexts(finished).count("Application load failed."), 1);
    QCOMPARE(stepTexts(finished).count("Application creation failed."), 1);
}

void tst_ApplicationCreator::namesThatDoNotReadFailTheCreation_data()
{
    // true puts the raw-named file in the BSP folder; false puts it in the template folder.
    QTest::addColumn<bool>("inBsp"); // the file in the BSP folder, else in the template folder
    QTest::newRow("template folder") << false;
    QTest::newRow("BSP folder") << true;
}

void tst_ApplicationCreator::namesThatDoNotReadFailTheCreation()
{
    QFETCH(bool, inBsp);
    const QString templateDir = caseDir() + QStringLiteral("/template");
    m_fixture->writeTemplate(templateDir);
    const QString bsp = bspFolder();
    // A file no QDir listing shows, which a copy would leave out.
    QVERIFY(writeRawFile(rawPath(inBsp ? bsp : templateDir, "raw\377.h"), "#define RAW 1\n"));
    const auto creator = m_env->createApplicationCreator(true, nullptr, 0);
    QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
    QSignalSpy finished(creator.get(), &IApplicationCreator::finishStep);
    // A copy would leave out an entry it cannot list, so the creation fails instead of producing
    // an incomplete copy.
    QVERIFY(!creator->createApplication(QDir(templateDir), QDir(bsp), QDir(caseDir()), "app1", QString()));
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.first().first().toBool(), false);
    const QStringList steps = stepTexts(finished);
    QCOMPARE(steps.count("Application creation failed."), 1);
    // Only a failing template copy also reports the acquisition step as failed.
    QCOMPARE(steps.count("Application acquisition failed."), inBsp ? 0 : 1);
    const QString app = caseDir() + QStringLiteral("/app1");
    const QString source = inBsp ? bsp : templateDir;
    // The template goes to the application folder, the BSP to bsps/TARGET_KIT_A inside it. The
    // error names both, with the raw name escaped.
    const QString target = inBsp ? app + QStringLiteral("/bsps/TARGET_KIT_A") : app;
    QVERIFY2(errorTexts().contains(
                 QStringLiteral("ERROR:Nothing was copied from %1 to %2: the names of these entries in %1 cannot be "
                                "read in the file name encoding, and the copy does not leave them out: raw\\xff.h.")
                     .arg(source, target)),
             qPrintable(errorTexts().join('\n')));
    // The raw entry never reaches the target.
    QVERIFY(!rawEntryExists(rawPath(target, "raw\377.h")));
    // The Makefile exists only in the BSP row, where the template copy ended before the BSP copy
    // failed.
    QCOMPARE(QFileInfo::exists(app + QStringLiteral("/Makefile")), inBsp);
}

void tst_ApplicationCreator::cancelBetweenProjects()
{
    const QString templateDir = caseDir() + QStringLiteral("/template");
    const AppFixture app(templateDir, m_fixture->toolsDir(), m_base.path() + QStringLiteral("/run.log"));
    app.writeApplication(QStringLiteral("p1 p2"));
    app.writeProject(QStringLiteral("p1"));
    app.writeProject(QStringLiteral("p2"));
    // A stale sub-folder in p2's libs shows whether p2's cleaning ran before the cancel.
    app.writeFile("p2/libs/sub/old.c", "");
    // The creator receives this token; cancelling it makes later steps fail with "Operation
    // canceled".
    const auto token = std::make_shared<NbkCancelToken>();
    const auto creator = m_env->createApplicationCreator(true, token, 0);
    QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
    QSignalSpy finished(creator.get(), &IApplicationCreator::finishStep);
    // Cancels once p1 has been created, so p2 is the project that sees the cancel.
    connect(creator.get(), &IApplicationCreator::finishStep, this, [token](int, const QString& step, bool) {
        if (step == QLatin1String("Project \"p1\" created successfully."))
            token->cancel();
    });
    QVERIFY(!creator->createApplication(QDir(templateDir), QDir(bspFolder()), QDir(caseDir()), "app1", QString()));
    QCOMPARE(created.count(), 1);
    const QStringList steps = stepTexts(finished);
    QVERIFY2(steps.contains("Project \"p1\" created successfully."), qPrintable(steps.join('\n')));
    QVERIFY(steps.contains("Processing project failed for 'p2'."));
    QVERIFY(errorTexts().contains("ERROR:p2: Operation canceled"));
    // p2's libs were cleaned before the cancel was seen; its commit never ran.
    QVERIFY(!QFileInfo::exists(caseDir() + QStringLiteral("/app1/p2/libs/sub")));
    QVERIFY(!QFileInfo::exists(caseDir() + QStringLiteral("/app1/p2/libs/nbk.mk")));
    // p1 was finished before the cancel, so its libs file exists.
    QVERIFY(QFileInfo::exists(caseDir() + QStringLiteral("/app1/p1/libs/nbk.mk")));
}

void tst_ApplicationCreator::secondCreationWhileOneRuns()
{
    const QString templateDir = caseDir() + QStringLiteral("/template");
    m_fixture->writeTemplate(templateDir);
    // false as the first argument lets createApplication return while the creation is still
    // running, so results are awaited through applicationCreated.
    const auto creator = m_env->createApplicationCreator(false, nullptr, 0);
    QSignalSpy created(creator.get(), &IApplicationCreator::applicationCreated);
    const QString bsp = bspFolder();
    // The first creation starts from the template item and is accepted at once.
    QVERIFY(creator->createApplication(item("tmpl"), QDir(bsp), QDir(caseDir()), "first", QString()));
    // A second call while the first runs is refused with an ERROR and creates nothing.
    QVERIFY(!creator->createApplication(QDir(templateDir), QDir(bsp), QDir(caseDir()), "second", QString()));
    QVERIFY(errorTexts().contains(
        "ERROR:Unable to create application because an application is already being created"));
    // Only the first creation emits applicationCreated.
    QVERIFY(created.wait(kWaitMs));
    QCOMPARE(created.count(), 1);
    QVERIFY(QFileInfo::exists(caseDir() + QStringLiteral("/first/Makefile")));
    QVERIFY(!QFileInfo::exists(caseDir() + QStringLiteral("/second")));

    // Once it has ended, the next one runs; the refusal's ERROR fails it.
    QVERIFY(m_env->flushAppInfo());
    QVERIFY(creator->createApplication(QDir(templateDir), QDir(bsp), QDir(caseDir()), "second", QString()));
    QVERIFY(created.wait(kWaitMs));
    QCOMPARE(created.count(), 2);
    QCOMPARE(created.last().first().toBool(), false);
    // Although reported as failed, the second creation still produced its libraries.
    QVERIFY(QFileInfo::exists(caseDir() + QStringLiteral("/second/libs/B")));
}

// Runs the tests without a GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_ApplicationCreator)
#include "tst_applicationcreator.moc"
