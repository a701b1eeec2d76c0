// The change manager's requests, queries, BSP folder operations and the
// files its commit writes, on applications loaded by a real environment
// (make answers, manifests from files); no git runs here.

#include "assets/assetrequest.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/installation/foldertrees.h"
#include "manifests/bspinstance.h"
#include "projects/changes/makefilenames.h"
#include "projects/changes/projectchangemgr.h"
#include "testsupport/environment/appfixture.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/filesizelimit.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/environment/gittestbed.h"
#include "testsupport/environment/goldenfile.h"
#include "testsupport/environment/projectfixture.h"
#include "testsupport/environment/rawnames.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Formats each request as "name@commit:kind:direct|indirect", the form the data rows use. Example:
// C, local, direct, release-v1.0.0 gives "C@release-v1.0.0:local:direct".
QStringList names(const ProjectChangeMgr::RequestList& requests)
{
    QStringList result;
    for (const auto& request : requests)
        result << request->name() + QLatin1Char('@') + request->commit() + QLatin1Char(':')
                + request->locationKindName() + (request->isDirect() ? ":direct" : ":indirect");
    return result;
}

// "unzip -l" of an archive: the member names, sorted.
QStringList zipMembers(const QString& zip)
{
    // -Z1 prints one member name per line. A failed start, a run over 60 s or a non-zero exit
    // gives the single entry "<unzip failed>", which no expected list holds.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0)
        return {QStringLiteral("<unzip failed>")};
    QStringList members = QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    members.sort();
    return members;
}

// The two ways a BSP folder is written from the application's files.
void addTemplateCopyAndImportRows()
{
    // The template copy rows pass through copyTemplateFiles, the import rows through
    // importCustomBsp and importCustomBspFolders.
    QTest::addColumn<bool>("import"); // else the template copy
    QTest::newRow("template copy") << false;
    QTest::newRow("import over an existing BSP") << true;
}

} // namespace

// Every test loads an application written by the fixture below m_base and drives a
// ProjectChangeMgr on it. The environment is shared by all tests, and init empties it before each
// one.
class tst_ProjectChanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void requests_data();
    void requests();
    void bspNamesAndTargets();
    void makefileNamesAreRefused();
    void flushIsVetoed();
    void bspFolderRequests();
    void refusedBspNames_data();
    void refusedBspNames();
    void importOntoItself_data();
    void importOntoItself();
    void bspFolderChanges();
    void backupFailureKeepsTheFolder_data();
    void backupFailureKeepsTheFolder();
    void importOverAnExistingBsp();
    void linkedBspFolderIsNotWrittenThrough_data();
    void linkedBspFolderIsNotWrittenThrough();
    void leftOutLinksAreNamedOnceOnOneLine();
    void namesThatDoNotReadAreNotLeftOut_data();
    void namesThatDoNotReadAreNotLeftOut();
    void targetRewrite_data();
    void targetRewrite();
    void targetOfAProjectWithoutCommonMakefile();
    void generatedMakefiles_data();
    void generatedMakefiles();
    void recipeFolders_data();
    void recipeFolders();
    void exportedContent_data();
    void exportedContent();
    void exportedCopyEditedInANameThatDoesNotRead();
    void exportWithANameThatDoesNotReadKeepsTheCopy();
    void removeAssetFiles_data();
    void removeAssetFiles();

private:
    // One folder per test function: every data row of a function writes into the same folder, so
    // some rows add a sub-folder or use their data tag for paths.
    QString appDir() const { return m_base.path() + QStringLiteral("/apps/") + currentTestCaseName(); }
    // Loads `appDir()` (written by the caller) and returns its manager.
    std::shared_ptr<ProjectChangeMgr> load();
    // Writes and loads a combined application of `dataVersion`.
    std::shared_ptr<ProjectChangeMgr> application(int dataVersion, const QMap<QString, QByteArray>& files = {},
                                                  const QMap<QString, QString>& answer = {},
                                                  const QString& target = QStringLiteral("KIT_A"));
    // Built from referenceLine, so a request has the same URL, commit and location as a reference
    // file the fixture writes.
    std::shared_ptr<const AssetRequest> request(const QString& name, const QString& kind, bool direct,
                                                const QString& commit = QStringLiteral("release-v1.0.0")) const;
    QString referenceLine(const QString& name, const QString& kind, const QString& commit) const;
    // The files of a local asset B at release-v1.0.0 that exports b.h.
    QMap<QString, QByteArray> localAssetBExportingAHeader() const;
    QStringList errorTexts() const { return typedErrorTexts(m_env->errors()); }
    // The two copies into KIT_B's folder: the import of `source` over it, or
    // the copy of its template. A refused import request adds its ERROR.
    static bool copyIntoKitB(ProjectChangeMgr& manager, bool import, const QString& source, const QString& kitB);

    // Root of every application, import source and link the tests create; cleanupTestCase removes
    // it.
    QTemporaryDir m_base;
    std::unique_ptr<ProjectFixture> m_fixture;
    // One environment for the whole run; init flushes its application before each test.
    ProjectFixture::EnvPtr m_env;
};

// The import passes an empty name, so importCustomBsp takes it from the source folder's name. Here
// TARGET_KIT_B gives KIT_B. The folder copy is then made at once, as a commit's first stage would
// make it.
bool tst_ProjectChanges::copyIntoKitB(ProjectChangeMgr& manager, bool import, const QString& source,
                                      const QString& kitB)
{
    if (!import)
        return manager.copyTemplateFiles(QStringLiteral("TARGET_KIT_B"), kitB);
    QString name;
    return manager.importCustomBsp(QDir(source), name) && manager.importCustomBspFolders();
}

void tst_ProjectChanges::initTestCase()
{
    QVERIFY(m_base.isValid());
    // The installation is built once for all tests.
    m_fixture = std::make_unique<ProjectFixture>(m_base.path());
    m_fixture->build();
    m_env = m_fixture->createEnv();
    QVERIFY(m_env);
}

void tst_ProjectChanges::cleanupTestCase()
{
    // The environment is released before the fixture whose files it uses.
    m_env.reset();
    m_fixture.reset();
    // Also the names no QDir listing shows, which QTemporaryDir would leave.
    QVERIFY(removeTreeNoFollow(m_base.path()));
}

void tst_ProjectChanges::init()
{
    // Drops the application a previous test loaded; errors are cleared so errorTexts holds this
    // test's messages only.
    QVERIFY(m_env->flushAppInfo());
    m_env->clearErrors();
}

std::shared_ptr<ProjectChangeMgr> tst_ProjectChanges::load()
{
    // On failure the loader's errors are printed, and the test's QVERIFY on the manager fails.
    if (!ProjectFixture::loadApplication(*m_env, appDir())) {
        qWarning().noquote() << errorTexts().join('\n');
        return nullptr;
    }
    const auto projects = m_env->appInfo()->projects();
    return projects.isEmpty() ? nullptr : m_env->createProjectChangeMgr(projects.first(), 0);
}

std::shared_ptr<ProjectChangeMgr> tst_ProjectChanges::application(int dataVersion,
                                                                  const QMap<QString, QByteArray>& files,
                                                                  const QMap<QString, QString>& answer,
                                                                  const QString& target)
{
    m_fixture->writeApplication(appDir(), dataVersion, target, files, answer);
    return load();
}

// B is a direct local asset at release-v1.0.0, with its reference in deps, its folder in libs/B
// and one exported header.
QMap<QString, QByteArray> tst_ProjectChanges::localAssetBExportingAHeader() const
{
    return {{"deps/B.nbk", referenceLine("B", "local", "release-v1.0.0").toUtf8()},
            {"libs/B/props.json", "{\"core\": {\"id\": \"B\"}}\n"},
            {"libs/B/export/b.h", "#define B 1\n"}};
}

// Writes "URL#commit#location\n". A shared asset lives at $$ASSET_REPO$$/name/commit; any other
// kind lives at $$LOCAL$$/name. Example: B, local, release-v1.0.0 gives "<B's
// URL>#release-v1.0.0#$$LOCAL$$/B\n".
QString tst_ProjectChanges::referenceLine(const QString& name, const QString& kind, const QString& commit) const
{
    const QString location = kind == QLatin1String("shared")
        ? QStringLiteral("$$ASSET_REPO$$/%1/%2").arg(name, commit)
        : QStringLiteral("$$LOCAL$$/%1").arg(name);
    return QStringLiteral("%1#%2#%3\n").arg(m_fixture->repoUrl(name), commit, location);
}

std::shared_ptr<const AssetRequest> tst_ProjectChanges::request(const QString& name, const QString& kind,
                                                                bool direct, const QString& commit) const
{
    // Trimmed first, so the newline does not end up in the location part.
    const QStringList parts = referenceLine(name, kind, commit).trimmed().split('#');
    return AssetRequest::fromReferenceParts(parts.at(0), parts.at(1), parts.at(2), direct);
}

// ---- Requests

void tst_ProjectChanges::requests_data()
{
    // A direct B is written under deps, an indirect one under libs.
    QTest::addColumn<QString>("current"); // "<kind> <direct|indirect>" of B on disk, or ""
    QTest::addColumn<QStringList>("operations"); // "<op> <name> <kind> <direct|indirect> <commit>"
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("updated");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("summary");
    // An update that only changes the kind keeps URL, commit and location, so the removal and the
    // update in "direct to indirect" repeat them and the row expects false.
    QTest::addColumn<bool>("distinct"); // no URL, commit and location twice among the changes

    const QString b = QStringLiteral("B@release-v1.0.0");
    QTest::newRow("new asset") << "" << QStringList {"add C local direct release-v1.0.0"}
                               << QStringList {"C@release-v1.0.0:local:direct"} << QStringList() << QStringList()
                               << QStringList {"C version release-v1.0.0 added"} << true;
    // Adding B at main and then at its current commit leaves nothing pending: a request equal to
    // the asset on disk cancels the earlier change.
    QTest::newRow("as current, cancels an update")
        << "local direct" << QStringList {"add B local direct main", "add B local direct release-v1.0.0"}
        << QStringList() << QStringList() << QStringList() << QStringList() << true;
    QTest::newRow("other commit") << "local direct" << QStringList {"update B local direct main"} << QStringList()
                                  << QStringList {"B@main:local:direct"} << QStringList()
                                  << QStringList {"B updated: changed commit from release-v1.0.0 to main"} << true;
    // A direct asset turned indirect is listed both as removed, in its old form, and as updated,
    // in its new form.
    QTest::newRow("direct to indirect")
        << "local direct" << QStringList {"update B local indirect release-v1.0.0"} << QStringList()
        << QStringList {"B@release-v1.0.0:local:indirect"} << QStringList {b + ":local:direct"}
        << QStringList {"B version release-v1.0.0 removed", "B updated: changed to an indirect dependency"} << false;
    QTest::newRow("shared to local") << "shared direct" << QStringList {"update B local direct release-v1.0.0"}
                                     << QStringList() << QStringList {"B@release-v1.0.0:local:direct"}
                                     << QStringList()
                                     << QStringList {"B updated: changed location from 'shared' to 'local'"} << true;
    // Moving a local asset to shared also removes the local copy, while shared to local is an
    // update only.
    QTest::newRow("local to shared") << "local direct" << QStringList {"update B shared direct release-v1.0.0"}
                                     << QStringList() << QStringList {"B@release-v1.0.0:shared:direct"}
                                     << QStringList {b + ":local:direct"}
                                     << QStringList {"B version release-v1.0.0 removed",
                                                     "B updated: changed location from 'local' to 'shared'"}
                                     << true;
    // Removing a pending addition drops the addition and leaves no change at all.
    QTest::newRow("removing a pending addition") << "" << QStringList {"add C local direct main", "remove C local direct main"}
                                                 << QStringList() << QStringList() << QStringList() << QStringList()
                                                 << true;
    // The removal replaces the pending update, and the removed entry carries the update's commit.
    QTest::newRow("removing a current asset")
        << "local indirect" << QStringList {"update B local indirect main", "remove B local indirect main"}
        << QStringList() << QStringList() << QStringList {"B@main:local:indirect"}
        << QStringList {"B version main removed"} << true;
}

// Applies the row's operations in order, then checks the three change lists, the summary, the set
// of effective assets and whether the changes are distinct.
void tst_ProjectChanges::requests()
{
    QFETCH(QString, current);
    QFETCH(QStringList, operations);
    QFETCH(QStringList, added);
    QFETCH(QStringList, updated);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, summary);
    QFETCH(bool, distinct);
    QMap<QString, QByteArray> files;
    if (!current.isEmpty()) {
        const QStringList parts = current.split(' ');
        const QString folder = parts.at(1) == QLatin1String("direct") ? QStringLiteral("deps") : QStringLiteral("libs");
        files.insert(folder + QStringLiteral("/B.nbk"), referenceLine("B", parts.at(0), "release-v1.0.0").toUtf8());
    }
    const auto manager = application(2, files);
    QVERIFY(manager);
    for (const QString& operation : qAsConst(operations)) {
        const QStringList parts = operation.split(' ');
        const auto asked = request(parts.at(1), parts.at(2), parts.at(3) == QLatin1String("direct"), parts.at(4));
        if (parts.at(0) == QLatin1String("add"))
            QVERIFY(manager->addAsset(asked, false));
        else if (parts.at(0) == QLatin1String("update"))
            QVERIFY(manager->updateAsset(asked, false));
        else
            QVERIFY(manager->removeAsset(asked, false));
    }
    QCOMPARE(names(manager->addedAssets()), added);
    QCOMPARE(names(manager->updatedAssets()), updated);
    QCOMPARE(names(manager->removedAssets()), removed);
    QCOMPARE(manager->changeSummary(), summary);
    // Every asset is listed once, in its new form, under its new kind.
    const QStringList all = names(manager->effectiveAssets(ProjectChangeMgr::AllAssets));
    // The effective list is the direct list followed by the indirect list.
    QCOMPARE(all, names(manager->directAssets()) + names(manager->indirectAssets()));
    for (const QString& changed : added + updated)
        QCOMPARE(all.count(changed), 1);
    // A removed form that is not also the updated form must not appear among the effective assets.
    for (const QString& gone : removed) {
        if (!updated.contains(gone))
            QVERIFY(!all.contains(gone));
    }
    QCOMPARE(manager->checkDistinctChanges(), distinct);
}

// Setting the project's own target records nothing. A BSP asset added twice keeps its first folder
// name; by default that is APP_ followed by the asset name without TARGET_. addBspAsset with a
// name replaces it. Cancelling everything brings back the project's target.
void tst_ProjectChanges::bspNamesAndTargets()
{
    const auto manager = application(2);
    QVERIFY(manager);
    QCOMPARE(manager->activeTarget(), QStringLiteral("KIT_A"));
    QVERIFY(manager->setActiveTarget("KIT_A", false));
    QVERIFY(manager->changeSummary().isEmpty()); // the project's own target
    QVERIFY(manager->setActiveTarget("KIT_B", false));
    QCOMPARE(manager->activeTarget(), QStringLiteral("KIT_B"));

    const auto bsp = request("TARGET_KIT_C", "local", true);
    QVERIFY(manager->addAsset(bsp, false));
    QVERIFY(manager->addAsset(bsp, false)); // the first name stays
    QCOMPARE(manager->changeSummary(), (QStringList {"Active BSP changed to KIT_B",
                                                     "TARGET_KIT_C version release-v1.0.0 added (APP_KIT_C)"}));
    QVERIFY(manager->addBspAsset(bsp, "MINE", false));
    QCOMPARE(manager->changeSummary().last(), QStringLiteral("TARGET_KIT_C version release-v1.0.0 added (MINE)"));

    manager->cancelAllChanges();
    QVERIFY(manager->changeSummary().isEmpty());
    QCOMPARE(manager->activeTarget(), QStringLiteral("KIT_A"));
}

// Names with make syntax or blanks are refused by both setActiveTarget and addBspAsset, and
// nothing is recorded. ".." is refused here too; its text is checked in refusedBspNames.
void tst_ProjectChanges::makefileNamesAreRefused()
{
    const auto manager = application(2);
    QVERIFY(manager);
    QVERIFY(!manager->setActiveTarget("KIT$(shell touch x)", false));
    QVERIFY(!manager->addBspAsset(request("TARGET_KIT_C", "local", true), "A B", false));
    QVERIFY(!manager->addBspAsset(request("TARGET_KIT_C", "local", true), "..", false));
    QCOMPARE(manager->activeTarget(), QStringLiteral("KIT_A"));
    QVERIFY(manager->addedAssets().isEmpty());
    QVERIFY(errorTexts().contains("ERROR:'KIT$(shell touch x)' cannot be used as a name in a makefile."));
    QVERIFY(errorTexts().contains("ERROR:'A B' cannot be used as a name in a makefile."));
}

// Without a listener okToFlush is true. A checkOkToFlush handler that clears its flag stops the
// flush before flushing is emitted, and the application stays loaded. Once the flush goes through,
// the manager has no project and refuses every request.
void tst_ProjectChanges::flushIsVetoed()
{
    const auto manager = application(2);
    QVERIFY(manager);
    QVERIFY(manager->okToFlush()); // nobody listens
    QSignalSpy flushing(manager.get(), &ProjectChangeMgr::flushing);
    const auto veto = connect(manager.get(), &ProjectChangeMgr::checkOkToFlush, this, [](bool& ok) { ok = false; });
    QVERIFY(!m_env->flushAppInfo());
    QVERIFY(m_env->appInfo());
    QCOMPARE(flushing.count(), 0);
    disconnect(veto);
    QVERIFY(m_env->flushAppInfo());
    QCOMPARE(flushing.count(), 1);
    // The project is gone: the manager does nothing any more.
    QVERIFY(!manager->project());
    QVERIFY(!manager->addAsset(request("C", "local", true), false));
    // commit fails at its project check, before any event loop runs.
    QVERIFY(!manager->commit(true, nullptr));
    QVERIFY(errorTexts().contains("ERROR:The project of this change manager no longer exists."));
}

// ---- BSP folders

void tst_ProjectChanges::bspFolderRequests()
{
    const auto manager = application(2);
    QVERIFY(manager);
    const std::shared_ptr<BspInstance> kitA = manager->findBspByName("KIT_A");
    const std::shared_ptr<BspInstance> kitB = manager->findBspByName("KIT_B");
    QVERIFY(kitA && kitB);
    const QString pathA = kitA->directory().absolutePath();

    // Renaming onto a name in use or to a path is refused. Renaming back to the folder's own name
    // cancels the pending rename.
    QVERIFY(!manager->renameBsp(kitA, "KIT_B"));
    QVERIFY(errorTexts().contains(
        QStringLiteral("ERROR:%1: Cannot rename BSP because the name 'KIT_B' is already in use").arg(pathA)));
    QVERIFY(!manager->renameBsp(kitA, "../x"));
    QVERIFY(manager->renameBsp(kitA, "KIT_NEW"));
    QCOMPARE(manager->changeSummary(),
             QStringList {QStringLiteral("Renaming BSP %1 to TARGET_KIT_NEW").arg(pathA)});
    // The display name follows the pending rename of the folder TARGET_KIT_A.
    QCOMPARE(manager->activeTargetDisplayName("TARGET_KIT_A"), QStringLiteral("KIT_NEW"));
    QVERIFY(manager->renameBsp(kitA, "KIT_A")); // back to its folder's name
    QVERIFY(manager->changeSummary().isEmpty());

    // A removal drops a pending rename; asked twice it is queued once.
    QVERIFY(manager->renameBsp(kitB, "KIT_C"));
    manager->removeBsp(kitB->directory());
    manager->removeBsp(kitB->directory());
    QCOMPARE(manager->changeSummary(),
             QStringList {QStringLiteral("Removing existing BSP folder %1.").arg(kitB->directory().absolutePath())});
    // A BSP queued for removal can no longer be renamed.
    QVERIFY(!manager->renameBsp(kitB, "KIT_D"));

    // Only a BSP folder of the project is removed, never another folder.
    const QString other = appDir() + QStringLiteral("/source");
    QVERIFY(QDir().mkpath(other));
    manager->removeBsp(QDir(other));
    QVERIFY(errorTexts().contains(QStringLiteral("ERROR:%1: BSP not found in project").arg(other)));
    manager->removeBsp(QDir(appDir() + QStringLiteral("/gone")));
    QVERIFY(errorTexts().contains(
        QStringLiteral("ERROR:%1/gone: Cannot remove BSP: directory does not exist").arg(appDir())));
    QCOMPARE(manager->bspRemovals().size(), 1);

    // Import names.
    const QString source = m_base.path() + QStringLiteral("/imports/TARGET_BOARD-A");
    QVERIFY(QDir().mkpath(source));
    QString name;
    // The TARGET_ prefix of the source folder is stripped to give the name. A folder without the
    // prefix is refused, but name still receives "BOARD".
    QVERIFY(manager->importCustomBsp(QDir(source), name));
    QCOMPARE(name, QStringLiteral("BOARD-A"));
    const QString wrong = m_base.path() + QStringLiteral("/imports/BOARD");
    QVERIFY(QDir().mkpath(wrong));
    name.clear();
    QVERIFY(!manager->importCustomBsp(QDir(wrong), name));
    QCOMPARE(name, QStringLiteral("BOARD"));
    // A name leading out of the BSP folder is refused, so only BOARD-A's import is pending.
    name = QStringLiteral("../up");
    QVERIFY(!manager->importCustomBsp(QDir(source), name));
    QCOMPARE(manager->customBspImports().size(), 1);
    manager->cancelCustomBspImport(QDir(source), "BOARD-A");
    QVERIFY(manager->customBspImports().isEmpty());
}

// Empty, dot, dot-dot and separator names, tried on each of the three ways a BSP folder gets its
// name.
void tst_ProjectChanges::refusedBspNames_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("name");
    QTest::newRow("rename to nothing") << "rename" << "";
    QTest::newRow("rename to .") << "rename" << ".";
    QTest::newRow("rename to ..") << "rename" << "..";
    QTest::newRow("rename to a slash") << "rename" << "/";
    QTest::newRow("import as .") << "import" << ".";
    QTest::newRow("import as ..") << "import" << "..";
    QTest::newRow("import as a backslash") << "import" << "\\";
    QTest::newRow("BSP asset as nothing") << "asset" << "";
    QTest::newRow("BSP asset as ..") << "asset" << "..";
}

void tst_ProjectChanges::refusedBspNames()
{
    QFETCH(QString, operation);
    QFETCH(QString, name);
    const auto manager = application(2);
    QVERIFY(manager);
    bool accepted = true;
    if (operation == QLatin1String("rename")) {
        accepted = manager->renameBsp(manager->findBspByName("KIT_A"), name);
    } else if (operation == QLatin1String("import")) {
        const QString source = m_base.path() + QStringLiteral("/refused-imports/TARGET_BOARD");
        QVERIFY(QDir().mkpath(source));
        QString settled = name;
        accepted = manager->importCustomBsp(QDir(source), settled);
    } else {
        accepted = manager->addBspAsset(request("TARGET_KIT_C", "local", true), name, false);
    }
    // Each refusal records no change, and its error quotes the refused name.
    QVERIFY(!accepted);
    QVERIFY(manager->changeSummary().isEmpty());
    // The refusal says which name it refused.
    QVERIFY2(errorTexts().contains(QStringLiteral("ERROR:'%1' cannot be used as the name of a BSP folder.").arg(name)),
             qPrintable(errorTexts().join('\n')));
}

// Each row puts the application in its own sub-folder of appDir, since all rows share that folder.
void tst_ProjectChanges::importOntoItself_data()
{
    QTest::addColumn<int>("dataVersion");
    QTest::addColumn<QString>("folder"); // the application folder, below the case's
    // Relative to the application, or "link <name> <path>": a link of that
    // name beside the application to that path in it.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withoutBsps"); // the BSP folder is not there yet
    // The source is a plain folder when the import is asked for and
    // becomes the link before the commit.
    QTest::addColumn<bool>("linkedLater");
    QTest::newRow("the destination itself") << 2 << "same" << "bsps/TARGET_KIT_A" << "" << false << false;
    QTest::newRow("a link to the destination")
        << 2 << "link" << "link TARGET_KIT_A bsps/TARGET_KIT_A" << "" << false << false;
    QTest::newRow("inside the destination")
        << 2 << "inside" << "bsps/TARGET_KIT_A/sub/TARGET_INNER" << "KIT_A" << false << false;
    // With data version 1 the BSP folders lie in the application folder itself. The empty name
    // becomes HOLD from TARGET_HOLD, so the destination is app/TARGET_HOLD, which the source "."
    // holds.
    QTest::newRow("holding the destination") << 1 << "TARGET_HOLD" << "." << "" << false << false;
    QTest::newRow("a link to the BSP folder, new name") << 2 << "bsps-link" << "link TARGET_NEW bsps" << ""
                                                        << false << false;
    QTest::newRow("a link to the application") << 2 << "app-link" << "link TARGET_APP ." << "" << false << false;
    QTest::newRow("a link into the destination")
        << 2 << "link-inside" << "link TARGET_INNER bsps/TARGET_KIT_A/sub/TARGET_INNER" << "KIT_A" << false << false;
    // The BSP folder is deleted after loading, so the check cannot rely on a destination that
    // already exists.
    QTest::newRow("a link to the application, no BSP folder yet")
        << 2 << "no-bsps" << "link TARGET_APP ." << "" << true << false;
    QTest::newRow("linked to the BSP folder after the request")
        << 2 << "late-bsps" << "link TARGET_NEW bsps" << "" << false << true;
    QTest::newRow("linked to the application after the request, no BSP folder yet")
        << 2 << "late-app" << "link TARGET_APP ." << "" << true << true;
}

// Makes the source as the row says, asks for the import and runs the copy. It then checks that
// nothing in the application changed and that the refusal came at the request or at the commit.
void tst_ProjectChanges::importOntoItself()
{
    QFETCH(int, dataVersion);
    QFETCH(QString, folder);
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(bool, withoutBsps);
    QFETCH(bool, linkedLater);
    const QString app = appDir() + QLatin1Char('/') + folder;
    const QString bsps = dataVersion == 2 ? app + QStringLiteral("/bsps") : app;
    const QString kitA = bsps + QStringLiteral("/TARGET_KIT_A");
    QMap<QString, QByteArray> files;
    // section(' ', -1) takes the last word, the in-application path for link rows. That folder is
    // given a file so that it exists.
    if (source.contains(QLatin1String("/sub/")))
        files.insert(source.section(' ', -1) + QStringLiteral("/inner.mk"), "# inner\n");
    m_fixture->writeApplication(app, dataVersion, "KIT_A", files);
    QVERIFY(ProjectFixture::loadApplication(*m_env, app));
    const auto manager = m_env->createProjectChangeMgr(m_env->appInfo()->projects().first(), 0);
    QVERIFY(manager);
    if (withoutBsps)
        QVERIFY(QDir(bsps).removeRecursively());
    QString sourcePath = QDir::cleanPath(app + QLatin1Char('/') + source);
    QString linkTarget;
    if (source.startsWith(QLatin1String("link "))) {
        sourcePath = appDir() + QStringLiteral("/links/") + source.section(' ', 1, 1);
        linkTarget = QDir::cleanPath(app + QLatin1Char('/') + source.section(' ', 2));
        // A late link starts as a plain folder with a bsp.mk, so the request sees an ordinary
        // source.
        if (linkedLater)
            FixtureInstallation(sourcePath).writeFile(QStringLiteral("bsp.mk"), "# plain\n");
        else
            QVERIFY(QDir().mkpath(QFileInfo(sourcePath).absolutePath()) && QFile::link(linkTarget, sourcePath));
    }
    const QMap<QString, QString> before = ProjectFixture::snapshot(app);
    // importCustomBsp writes the name it settled on back into settled, which names the destination
    // in the error text.
    QString settled = name;
    const bool accepted = manager->importCustomBsp(QDir(sourcePath), settled);
    if (linkedLater)
        QVERIFY(QDir(sourcePath).removeRecursively() && QFile::link(linkTarget, sourcePath));
    // What a commit's first stage would do with it.
    const bool copied = manager->importCustomBspFolders();
    if (!withoutBsps)
        QCOMPARE(ProjectFixture::readFile(kitA + QStringLiteral("/bsp.mk")), QByteArray("# BSP KIT_A\n"));
    QCOMPARE(ProjectFixture::changedPaths(before, ProjectFixture::snapshot(app)), QStringList());
    // Refused at the request, or at the commit when the folders changed between them.
    QCOMPARE(accepted, linkedLater);
    // When the request was refused, nothing is pending, and the folder copy has nothing to refuse.
    QCOMPARE(copied, !linkedLater);
    QVERIFY(manager->customBspImports().isEmpty());
    const QString destination = bsps + QStringLiteral("/TARGET_") + settled;
    QVERIFY2(errorTexts().contains(QStringLiteral("ERROR:The source folder for the custom BSP (%1) cannot be imported "
                                                  "into %2: it is that folder, lies inside it or holds it.")
                                       .arg(sourcePath, destination)),
             qPrintable(errorTexts().join('\n')));
}

// Applies a rename and a removal. KIT_B is zipped to a sibling archive and deleted, and KIT_A
// moves to TARGET_KIT_NEW. A second apply has nothing left to do and still succeeds.
void tst_ProjectChanges::bspFolderChanges()
{
    const auto manager = application(2);
    QVERIFY(manager);
    const QString kitA = appDir() + QStringLiteral("/bsps/TARGET_KIT_A");
    const QString kitB = appDir() + QStringLiteral("/bsps/TARGET_KIT_B");
    QVERIFY(manager->renameBsp(manager->findBspByName("KIT_A"), "KIT_NEW"));
    manager->removeBsp(QDir(kitB));
    QVERIFY(manager->applyBspFolderChanges());
    QVERIFY(!QFileInfo::exists(kitB));
    QCOMPARE(zipMembers(kitB + QStringLiteral(".zip")), (QStringList {"bsp.mk", "props.json"}));
    QVERIFY(errorTexts().contains(QStringLiteral("INFO:A backup of a removed BSP has been created at %1.zip").arg(kitB)));
    QVERIFY(!QFileInfo::exists(kitA));
    QVERIFY(QFileInfo::exists(appDir() + QStringLiteral("/bsps/TARGET_KIT_NEW/bsp.mk")));
    // The renamed BSP was the active target; it stays so under its new name.
    QCOMPARE(manager->activeTarget(), QStringLiteral("KIT_NEW"));
    QVERIFY(manager->bspRemovals().isEmpty());
    QVERIFY(manager->applyBspFolderChanges()); // the move is not made twice
}

void tst_ProjectChanges::backupFailureKeepsTheFolder_data()
{
    // The step names the operation whose backup must fail: BSP removal, local asset removal, or
    // replacing the exported copy.
    QTest::addColumn<QString>("step");
    // "full disk", or "name": the folder also holds a name no archive
    // listing shows, or "only name": it holds nothing else.
    QTest::addColumn<QString>("fault");
    QTest::newRow("BSP removal") << "bsp" << "full disk";
    QTest::newRow("local asset") << "asset" << "full disk";
    QTest::newRow("edited exported copy") << "export" << "full disk";
    QTest::newRow("BSP removal, a name that does not read") << "bsp" << "name";
    QTest::newRow("local asset, a name that does not read") << "asset" << "name";
    QTest::newRow("BSP removal, nothing but a name that does not read") << "bsp" << "only name";
}

void tst_ProjectChanges::backupFailureKeepsTheFolder()
{
    QFETCH(QString, step);
    QFETCH(QString, fault);
    const bool unreadable = fault != QLatin1String("full disk");
    // Bytes that do not compress, so that the archive outgrows the limit.
    QByteArray big(256 * 1024, '\0');
    for (char& byte : big)
        byte = char(QRandomGenerator::global()->generate());
    QMap<QString, QByteArray> files = localAssetBExportingAHeader();
    files.insert({{"bsps/TARGET_KIT_B/big.bin", big},
                  {"libs/B/big.bin", big},
                  {"imports/B/b.h", "#define B 2\n"},
                  {"imports/B/big.bin", big},
                  {"imports/B.cksum", "0\n"}});
    const auto manager = application(2, files);
    QVERIFY(manager);
    const QString folder = appDir()
        + (step == QLatin1String("bsp")         ? QStringLiteral("/bsps/TARGET_KIT_B")
               : step == QLatin1String("asset") ? QStringLiteral("/libs/B")
                                                : QStringLiteral("/imports/B"));
    // For the BSP the unreadable file lies inside the unreadable folder, so only "sub" with its
    // raw byte is reported. For the others the file lies at the top level and both names are
    // reported.
    const QByteArray unreadableName = step == QLatin1String("bsp") ? "sub\377/raw.h" : "raw\377.h";
    if (unreadable) {
        // "only name" empties the folder first, so the unreadable entries are all it holds.
        if (fault == QLatin1String("only name")) {
            for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                QVERIFY(QFile::remove(folder + QLatin1Char('/') + name));
        }
        QVERIFY(makeRawFolder(rawPath(folder, "sub\377")));
        QVERIFY(writeRawFile(rawPath(folder, unreadableName), "mine\n"));
    }
    bool done = true;
    {
        // A full disk as far as the backup can tell.
        const auto limit = unreadable ? nullptr : std::make_unique<FileSizeLimit>(4096);
        if (step == QLatin1String("bsp")) {
            manager->removeBsp(QDir(folder));
            done = manager->applyBspFolderChanges();
        } else if (step == QLatin1String("asset")) {
            done = manager->removeAssetFiles(manager->currentAsset("B"));
        } else {
            done = manager->copyExportedContent();
        }
    }
    QVERIFY(!done);
    // The folder is kept, with its files; only the "only name" row emptied it beforehand.
    QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/big.bin")), fault != QLatin1String("only name"));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral(".zip")));
    QVERIFY2(errorTexts().contains(QStringLiteral("ERROR:Cannot back up %1; it was not removed.").arg(folder)),
             qPrintable(errorTexts().join('\n')));
    if (step == QLatin1String("bsp"))
        QCOMPARE(manager->bspRemovals().size(), 1); // tried again by the next commit
    if (unreadable) {
        // The unreadable file keeps its content, and the error lists its names escaped.
        QCOMPARE(readRawFile(rawPath(folder, unreadableName)), QByteArray("mine\n"));
        QVERIFY2(errorTexts().contains(
                     QStringLiteral("ERROR:No backup of %1 was made: the names of these entries in it cannot be read "
                                    "in the file name encoding, and a backup does not leave them out: %2.")
                         .arg(folder, step == QLatin1String("bsp") ? "sub\\xff" : "raw\\xff.h, sub\\xff")),
                 qPrintable(errorTexts().join('\n')));
    }
}

// An existing KIT_B holding a user file is zipped and replaced by the import, and its template
// files are copied in too. Links leading out of the import source and out of the templates are
// left out, with one warning for each folder.
void tst_ProjectChanges::importOverAnExistingBsp()
{
    const auto manager = application(2, {{"bsps/TARGET_KIT_B/mine.txt", "edited\n"},
                                         {"templates/TARGET_KIT_B/config.h", "#define CONFIG 1\n"}});
    QVERIFY(manager);
    const QString source = m_base.path() + QStringLiteral("/import-over/TARGET_KIT_B");
    FixtureInstallation(source).writeFile(QStringLiteral("bsp.mk"), "# imported\n");
    // Links that lead out, in the imported folder and in its template files.
    const QString outside = m_base.path() + QStringLiteral("/import-over/outside");
    FixtureInstallation(outside).writeFile(QStringLiteral("vendor.h"), "#define VENDOR 1\n");
    const QString templates = appDir() + QStringLiteral("/templates/TARGET_KIT_B");
    QVERIFY(QFile::link(outside, source + QStringLiteral("/vendor")));
    QVERIFY(QFile::link(outside + QStringLiteral("/vendor.h"), templates + QStringLiteral("/vendor.h")));
    QString name;
    QVERIFY(manager->importCustomBsp(QDir(source), name));
    QCOMPARE(manager->changeSummary(),
             QStringList {QStringLiteral("Importing custom BSP folder %1 into TARGET_KIT_B").arg(source)});
    QVERIFY(manager->importCustomBspFolders());
    const QString target = appDir() + QStringLiteral("/bsps/TARGET_KIT_B");
    QCOMPARE(ProjectFixture::readFile(target + QStringLiteral("/bsp.mk")), QByteArray("# imported\n"));
    QVERIFY(zipMembers(target + QStringLiteral(".zip")).contains("mine.txt"));
    QVERIFY(errorTexts().contains(QStringLiteral("INFO:A backup of a removed BSP has been created at %1.zip").arg(target)));
    QVERIFY(manager->customBspImports().isEmpty());
    QCOMPARE(ProjectFixture::readFile(target + QStringLiteral("/config.h")), QByteArray("#define CONFIG 1\n"));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/vendor")) && !QFileInfo::exists(target + "/vendor.h"));
    const QString text = QStringLiteral("WARNING:Symbolic links in %1 were not copied to %2, so the copy holds neither "
                                        "them nor what they name outside the copied folder: %3.");
    QCOMPARE(errorTexts().filter(QRegularExpression("^WARNING:Symbolic links")),
             (QStringList {text.arg(source, target, "vendor"), text.arg(templates, target, "vendor.h")}));
}

void tst_ProjectChanges::linkedBspFolderIsNotWrittenThrough_data()
{
    addTemplateCopyAndImportRows();
}

// The destination's sub is a link to a folder outside the application. Both ways of writing KIT_B
// would write into sub, so the whole copy is refused and nothing outside changes.
void tst_ProjectChanges::linkedBspFolderIsNotWrittenThrough()
{
    QFETCH(bool, import);
    // The BSP's sub-folder is a link to a folder outside the application.
    const QString outside = m_base.path() + QStringLiteral("/linked-out/") + QTest::currentDataTag();
    FixtureInstallation(outside).writeFile(QStringLiteral("t.h"), "mine\n");
    const auto manager = application(2,
                                     {{"templates/TARGET_KIT_B/sub/t.h", "#define TEMPLATE 1\n"},
                                      {"templates/TARGET_KIT_B/config.h", "#define CONFIG 1\n"}});
    QVERIFY(manager);
    const QString kitB = appDir() + QStringLiteral("/bsps/TARGET_KIT_B");
    QVERIFY(QFile::link(outside, kitB + QStringLiteral("/sub")));
    QString source = appDir() + QStringLiteral("/templates/TARGET_KIT_B");
    if (import) {
        source = m_base.path() + QStringLiteral("/linked-import/TARGET_KIT_B");
        FixtureInstallation(source).writeFile(QStringLiteral("bsp.mk"), "# imported\n");
        FixtureInstallation(source).writeFile(QStringLiteral("sub/t.h"), "#define IMPORTED 1\n");
    }
    const bool copied = copyIntoKitB(*manager, import, source, kitB);
    // The folder outside holds only its own file, unchanged: nothing was written through the link.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList {"t.h"});
    QCOMPARE(ProjectFixture::readFile(outside + QStringLiteral("/t.h")), QByteArray("mine\n"));
    QVERIFY(!copied);
    // Refused as a whole: the BSP is as it was, its link too.
    QCOMPARE(ProjectFixture::readFile(kitB + QStringLiteral("/bsp.mk")), QByteArray("# BSP KIT_B\n"));
    QVERIFY(!QFileInfo::exists(kitB + QStringLiteral("/config.h")));
    QCOMPARE(QFileInfo(kitB + QStringLiteral("/sub")).symLinkTarget(), outside);
    // Two errors: the cause, naming the link, then the general copy failure.
    const QStringList errors = errorTexts().filter(QRegularExpression("^ERROR:"));
    QCOMPARE(errors,
             (QStringList {QStringLiteral("ERROR:Nothing was copied from %1 to %2: symbolic links in %2 lead out of it "
                                          "or nowhere, and the copy does not write through them: sub.")
                               .arg(source, kitB),
                           QStringLiteral("ERROR:Failed to copy files from %1 to %2").arg(source, kitB)}));
}

// The names hold a newline, a right-to-left override and a byte that is not UTF-8; one link leads
// to a FIFO. The copy still succeeds, and the single warning names each left-out link once in
// escaped form.
void tst_ProjectChanges::leftOutLinksAreNamedOnceOnOneLine()
{
    // Template links to outside: one whose name would start a line of its
    // own, one to a FIFO (a file and a folder to a listing).
    const auto manager = application(2, {{"templates/TARGET_KIT_B/config.h", "#define CONFIG 1\n"}});
    QVERIFY(manager);
    const QString outside = m_base.path() + QStringLiteral("/hostile-names");
    FixtureInstallation(outside).writeFile(QStringLiteral("t.h"), "mine\n");
    // 0600 is the mode of the FIFO the link points to.
    QCOMPARE(::mkfifo(QFile::encodeName(outside + QStringLiteral("/pipe")).constData(), 0600), 0);
    const QString templates = appDir() + QStringLiteral("/templates/TARGET_KIT_B");
    QVERIFY(QFile::link(outside + QStringLiteral("/t.h"), templates + QStringLiteral("/evil\nERROR:forged line")));
    QVERIFY(QFile::link(outside + QStringLiteral("/pipe"), templates + QStringLiteral("/pipe")));
    // One whose name reads backwards, one whose name is no text.
    QVERIFY(QFile::link(outside + QStringLiteral("/t.h"), templates + QString::fromUtf8("/rtl\u202eh.c")));
    // A raw link name is needed because a QString path cannot hold the byte.
    QVERIFY(makeRawLink(QFile::encodeName(outside + QStringLiteral("/t.h")), rawPath(templates, "l\377")));
    const QString kitB = appDir() + QStringLiteral("/bsps/TARGET_KIT_B");
    QVERIFY(manager->copyTemplateFiles(QStringLiteral("TARGET_KIT_B"), kitB));
    QCOMPARE(ProjectFixture::readFile(kitB + QStringLiteral("/config.h")), QByteArray("#define CONFIG 1\n"));
    QCOMPARE(errorTexts().filter(QRegularExpression("^WARNING:")),
             QStringList {QStringLiteral("WARNING:Symbolic links in %1 were not copied to %2, so the copy holds "
                                         "neither them nor what they name outside the copied folder: "
                                         "evil\\nERROR:forged line, pipe, rtl\\u202eh.c, l\\xff.")
                              .arg(templates, kitB)});
    // One line for each entry: no name started a line of its own.
    QCOMPARE(errorLines(m_env->errors()), errorTexts());
}

void tst_ProjectChanges::namesThatDoNotReadAreNotLeftOut_data()
{
    addTemplateCopyAndImportRows();
}

// A file whose name QDir cannot list would be missing from the copy. Rather than leave it out,
// both ways of writing KIT_B refuse the whole copy.
void tst_ProjectChanges::namesThatDoNotReadAreNotLeftOut()
{
    QFETCH(bool, import);
    const auto manager = application(2, {{"templates/TARGET_KIT_B/config.h", "#define CONFIG 1\n"}});
    QVERIFY(manager);
    QString source = appDir() + QStringLiteral("/templates/TARGET_KIT_B");
    if (import) {
        source = m_base.path() + QStringLiteral("/unreadable-import/TARGET_KIT_B");
        FixtureInstallation(source).writeFile(QStringLiteral("bsp.mk"), "# imported\n");
        FixtureInstallation(source).writeFile(QStringLiteral("sub/t.h"), "#define IMPORTED 1\n");
    }
    // The copy would not hold the file: no QDir listing shows it.
    QVERIFY(writeRawFile(rawPath(source, import ? "sub/raw\377.h" : "raw\377.h"), "#define RAW 1\n"));
    const QString kitB = appDir() + QStringLiteral("/bsps/TARGET_KIT_B");
    const bool copied = copyIntoKitB(*manager, import, source, kitB);
    QVERIFY(!copied);
    // Refused as a whole: the BSP is as it was.
    QCOMPARE(ProjectFixture::readFile(kitB + QStringLiteral("/bsp.mk")), QByteArray("# BSP KIT_B\n"));
    QVERIFY(!QFileInfo::exists(kitB + QStringLiteral("/config.h")) && !QFileInfo::exists(kitB + "/sub"));
    QCOMPARE(errorTexts().filter(QRegularExpression("^ERROR:")),
             (QStringList {QStringLiteral("ERROR:Nothing was copied from %1 to %2: the names of these entries in %1 "
                                          "cannot be read in the file name encoding, and the copy does not leave "
                                          "them out: %3.")
                               .arg(source, kitB, import ? "sub/raw\\xff.h" : "raw\\xff.h"),
                           QStringLiteral("ERROR:Failed to copy files from %1 to %2").arg(source, kitB)}));
}

// ---- Files

void tst_ProjectChanges::targetRewrite_data()
{
    // Each before text replaces the head of the fixture's Makefile; after is the head expected
    // once KIT_B is the pending target.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("plain") << QByteArray("TARGET=KIT_A\n") << QByteArray("TARGET=KIT_B\n");
    // Every TARGET assignment, whatever its indentation or blanks around =, becomes TARGET=KIT_B.
    QTest::newRow("indented, blanks before =") << QByteArray("  TARGET   = KIT_A\n\tTARGET=x\n")
                                               << QByteArray("TARGET=KIT_B\nTARGET=KIT_B\n");
    QTest::newRow("other variable untouched") << QByteArray("MY_TARGET=KIT_A\nTARGET=KIT_A")
                                              << QByteArray("MY_TARGET=KIT_A\nTARGET=KIT_B\n");
    // CRLF line ends come out as LF.
    QTest::newRow("line ends") << QByteArray("TARGET=KIT_A\r\nA=1\r\n") << QByteArray("TARGET=KIT_B\nA=1\n");
    // A Latin-1 byte in a comment stays that byte.
    QTest::newRow("Latin-1 comment") << QByteArray("# \xa9 Maker\nTARGET=KIT_A\n")
                                     << QByteArray("# \xa9 Maker\nTARGET=KIT_B\n");
}

// Keeps the fixture Makefile from its first "include" on, puts the row's text before it, and
// compares only the rewritten head.
void tst_ProjectChanges::targetRewrite()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const auto manager = application(2);
    QVERIFY(manager);
    const QString makefile = appDir() + QStringLiteral("/Makefile");
    const QByteArray original = ProjectFixture::readFile(makefile);
    const QByteArray rest = original.mid(original.indexOf("include"));
    QFile file(makefile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A newline is added when the row's text lacks one, so the text cannot run into the include
    // line.
    file.write(before + (before.endsWith('\n') ? "" : "\n") + rest);
    file.close();
    // With no pending target, the call succeeds without a target to write.
    QVERIFY(manager->updateMakefileTarget()); // nothing pending: untouched
    QVERIFY(manager->setActiveTarget("KIT_B", false));
    QVERIFY(manager->updateMakefileTarget());
    QCOMPARE(ProjectFixture::readFile(makefile).left(after.size()), after);
    QVERIFY(ProjectFixture::readFile(makefile).endsWith('\n'));
}

// In this layout the target line lives in common.mk. Once that file is deleted, the target update
// fails with an error naming it.
void tst_ProjectChanges::targetOfAProjectWithoutCommonMakefile()
{
    const AppFixture app(appDir(), m_fixture->toolsDir(), m_base.path() + QStringLiteral("/run.log"));
    app.writeApplication(QStringLiteral("proj"));
    app.writeProject(QStringLiteral("proj"));
    const auto manager = load();
    QVERIFY(manager);
    QVERIFY(QFile::remove(appDir() + QStringLiteral("/common.mk")));
    QVERIFY(manager->setActiveTarget("KIT_B", false));
    QVERIFY(!manager->updateMakefileTarget());
    QVERIFY(errorTexts().contains(
        QStringLiteral("ERROR:Unable to open the makefile to update the target. Make sure that the makefile exists "
                       "and has read/writeable permissions. Makefile: %1/common.mk.")
            .arg(appDir())));
}

void tst_ProjectChanges::generatedMakefiles_data()
{
    QTest::addColumn<int>("dataVersion");
    QTest::newRow("data version 1") << 1;
    QTest::newRow("data version 2") << 2;
}

// Writes nbk.mk and app.mk for each data version and compares them with the golden files. It
// checks that a location name with a blank and a register map path with make syntax are warned
// about.
void tst_ProjectChanges::generatedMakefiles()
{
    QFETCH(int, dataVersion);
    const QMap<QString, QByteArray> files {
        {"deps/B.nbk", referenceLine("B", "local", "release-v1.0.0").toUtf8()},
        {"libs/C.nbk", referenceLine("C", "shared", "release-v1.0.0").toUtf8()},
        {"deps/TARGET_KIT_B.nbk", referenceLine("TARGET_KIT_B", "local", "release-v1.0.0").toUtf8()},
        {"deps/device-db.nbk", (m_fixture->repoUrl("C") + "#main#$$GLOBAL$$/device-db/main\n").toUtf8()},
        // A name make would read as more than a name is left out.
        {"deps/odd.nbk", (m_fixture->repoUrl("B") + "#main#$$LOCAL$$/odd name\n").toUtf8()},
        {"libs/B/props.json",
         "{\"core\": {\"id\": \"B\"}, \"opt\": {\"svd\": {\"COMPONENT_FOO\": \"svd/b.svd\", \"COMPONENT_BAR\": "
         "\"/abs/bar.svd\", \"COMPONENT_BAD\": \"$(shell x).svd\"}}}\n"}};
    const auto manager = application(dataVersion, files,
                                     {{"NBK_COMPONENTS", "FOO BAR BAD"}, {"NBK_DEVICE_PROGRAM_IDS", "cfg-a cfg-b"}});
    QVERIFY(manager);
    QVERIFY(manager->writeNbkMk(m_env->toolDb()));
    QVERIFY(manager->writeAppMk(m_env->toolDb()));
    const QString data = QStringLiteral(SENTREL_TEST_DATA_DIR "/");
    const QString suffix = QStringLiteral("-v%1.mk").arg(dataVersion);
    QVERIFY(matchesGolden(data + "nbk" + suffix, QString::fromUtf8(ProjectFixture::readFile(appDir() + "/libs/nbk.mk"))));
    QVERIFY(matchesGolden(data + "app" + suffix, QString::fromUtf8(ProjectFixture::readFile(appDir() + "/libs/app.mk"))));
    QVERIFY(errorTexts().contains("WARNING:'odd name' cannot be used as a name in a makefile."));
    QVERIFY(errorTexts().contains("WARNING:The register map file '$(shell x).svd' cannot be used in a makefile."));
}

// Each name with the text recipeFolderText gives for use in a make recipe.
void tst_ProjectChanges::recipeFolders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "proj_a-1.0" << "proj_a-1.0";
    QTest::newRow("blank") << "my proj" << "'my proj'";
    // Blanks lead to single quotes. $ is doubled for make, and a single quote becomes '\'' for the
    // shell, so a$b'c gives 'a$$b'\''c'.
    QTest::newRow("dollar and quote") << "a$b'c" << "'a$$b'\\''c'";
}

void tst_ProjectChanges::recipeFolders()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QCOMPARE(recipeFolderText(name), text);
}

// The rows cover the first copy, a user-edited copy with an unchanged or changed source, a link
// inside the export, and an export that is itself a link.
void tst_ProjectChanges::exportedContent_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("expected"); // files below imports/B after the copy
    QTest::addColumn<QString>("message");
    QTest::newRow("first copy") << "first" << QStringList {"b.h"} << "";
    QTest::newRow("unchanged source, edited copy kept") << "unchanged" << QStringList {"b.h", "mine.h"} << "";
    QTest::newRow("changed source, edited copy saved")
        << "changed" << QStringList {"b.h"}
        << "INFO:The previous exported content was modified. The modified directory has been saved as %1.zip";
    QTest::newRow("link to a folder outside stays a link") << "inner link" << QStringList {"b.h", "usr"} << "";
    QTest::newRow("export itself a link") << "export link" << QStringList()
                                          << "WARNING:The exported content %2 is a link; it was not copied.";
}

// Copies B's exported content into imports/B, after one earlier copy and a user edit in the
// unchanged and changed rows. It then checks the listed files, the checksum file, the backup and
// the message.
void tst_ProjectChanges::exportedContent()
{
    QFETCH(QString, row);
    QFETCH(QStringList, expected);
    QFETCH(QString, message);
    QMap<QString, QByteArray> files = localAssetBExportingAHeader();
    if (row == QLatin1String("export link"))
        files.remove("libs/B/export/b.h");
    m_fixture->writeApplication(appDir(), 2, "KIT_A", files);
    const QString exportDir = appDir() + QStringLiteral("/libs/B/export");
    if (row == QLatin1String("inner link"))
        QVERIFY(QFile::link("/usr", exportDir + QStringLiteral("/usr")));
    if (row == QLatin1String("export link"))
        QVERIFY(QFile::link("/usr", exportDir));
    auto manager = load();
    QVERIFY(manager);
    const QString copy = appDir() + QStringLiteral("/imports/B");
    if (row == QLatin1String("unchanged") || row == QLatin1String("changed")) {
        QVERIFY(manager->copyExportedContent());
        FixtureInstallation(copy).writeFile("mine.h", "edited\n");
        if (row == QLatin1String("changed"))
            FixtureInstallation(exportDir).writeFile("b.h", "#define B 2\n");
    }
    QVERIFY(manager->copyExportedContent());
    QStringList found;
    QDir folder(copy);
    for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        found << entry.fileName();
    QCOMPARE(found, expected);
    if (row == QLatin1String("inner link"))
        QVERIFY(QFileInfo(copy + QStringLiteral("/usr")).isSymLink());
    if (!expected.isEmpty()) {
        // Only the unchanged row keeps the user's edit, so only there does the copy differ from
        // its checksum.
        QVERIFY(manager->isExportedCopyUnchanged(QDir(copy)) || row == QLatin1String("unchanged"));
        // The checksum stays that of the export. In the unchanged row it is therefore compared
        // with the export folder, not the edited copy.
        QCOMPARE(QString::fromLatin1(ProjectFixture::readFile(copy + QStringLiteral(".cksum")).trimmed()),
                 directoryMd5(QDir(row == QLatin1String("unchanged") ? exportDir : copy), TreeLinks::AsLinks));
    }
    if (!message.isEmpty())
        QVERIFY2(errorTexts().contains(QString(message).replace("%1", copy).replace("%2", exportDir)),
                 qPrintable(errorTexts().join('\n')));
    // The replaced edited copy was zipped beside it with the user's file.
    if (row == QLatin1String("changed"))
        QVERIFY(zipMembers(copy + QStringLiteral(".zip")).contains("mine.h"));
}

// An edit in a file QDir cannot list still marks the copy as changed. A new export then cannot
// replace it, because the backup could not hold the edit, so the old copy stays whole.
void tst_ProjectChanges::exportedCopyEditedInANameThatDoesNotRead()
{
    auto manager = application(2, localAssetBExportingAHeader());
    QVERIFY(manager);
    QVERIFY(manager->copyExportedContent());
    const QString copy = appDir() + QStringLiteral("/imports/B");
    QVERIFY(manager->isExportedCopyUnchanged(QDir(copy)));
    // The user's edit is in a file no QDir listing shows.
    QVERIFY(writeRawFile(rawPath(copy, "mine\377.h"), "edited\n"));
    QVERIFY(!manager->isExportedCopyUnchanged(QDir(copy)));
    // A new export replaces an edited copy only once it is backed up, and
    // no backup could hold the edit.
    FixtureInstallation(appDir()).writeFile("libs/B/export/b.h", "#define B 2\n");
    QVERIFY(!manager->copyExportedContent());
    QCOMPARE(readRawFile(rawPath(copy, "mine\377.h")), QByteArray("edited\n"));
    QCOMPARE(ProjectFixture::readFile(copy + QStringLiteral("/b.h")), QByteArray("#define B 1\n"));
    QVERIFY2(errorTexts().contains(QStringLiteral("ERROR:Cannot back up %1; it was not removed.").arg(copy)),
             qPrintable(errorTexts().join('\n')));
}

// A new export that cannot be copied leaves the copy in place whole: it is
// refused before the copy in place goes.
void tst_ProjectChanges::exportWithANameThatDoesNotReadKeepsTheCopy()
{
    auto manager = application(2, localAssetBExportingAHeader());
    QVERIFY(manager);
    QVERIFY(manager->copyExportedContent());
    const QString copy = appDir() + QStringLiteral("/imports/B");
    const QString exportDir = appDir() + QStringLiteral("/libs/B/export");
    FixtureInstallation(appDir()).writeFile("libs/B/export/b.h", "#define B 2\n");
    QVERIFY(writeRawFile(rawPath(exportDir, "raw\377.h"), "new\n"));
    QVERIFY(!manager->copyExportedContent());
    QCOMPARE(ProjectFixture::readFile(copy + QStringLiteral("/b.h")), QByteArray("#define B 1\n"));
    QVERIFY(manager->isExportedCopyUnchanged(QDir(copy)));
    const QString error
        = QStringLiteral("ERROR:") + unreadableNamesError(exportDir, copy, {QStringLiteral("raw\\xff.h")});
    QVERIFY2(errorTexts().contains(error), qPrintable(errorTexts().join('\n')));
}

void tst_ProjectChanges::removeAssetFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("local: reference, folder, backup") << "local";
    QTest::newRow("shared: reference only") << "shared";
}

// Removing B deletes its reference file. A local asset's folder is zipped and removed; a shared
// asset's folder stays, with no backup.
void tst_ProjectChanges::removeAssetFiles()
{
    QFETCH(QString, kind);
    const QString folder = kind == QLatin1String("local") ? QStringLiteral("libs/B")
                                                          : QStringLiteral("shared/B/release-v1.0.0");
    const auto manager = application(2, {{"deps/B.nbk", referenceLine("B", kind, "release-v1.0.0").toUtf8()},
                                         {folder + "/props.json", "{\"core\": {\"id\": \"B\"}}\n"},
                                         {folder + "/src/b.c", "int b;\n"}});
    QVERIFY(manager);
    QVERIFY(manager->removeAssetFiles(manager->currentAsset("B")));
    QVERIFY(!QFileInfo::exists(appDir() + QStringLiteral("/deps/B.nbk")));
    const QString path = appDir() + QLatin1Char('/') + folder;
    if (kind == QLatin1String("local")) {
        QVERIFY(!QFileInfo::exists(path));
        // The listing includes the folder entry "src/".
        QCOMPARE(zipMembers(path + QStringLiteral(".zip")), (QStringList {"props.json", "src/", "src/b.c"}));
        QVERIFY(errorTexts().contains(QStringLiteral("INFO:A backup of a removed asset has been created at: %1.zip").arg(path)));
    } else {
        QVERIFY(QFileInfo::exists(path + QStringLiteral("/src/b.c")));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".zip")));
    }
}

QTEST_GUILESS_MAIN(tst_ProjectChanges)
#include "tst_projectchanges.moc"
