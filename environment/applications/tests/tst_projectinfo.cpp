// Application and project records, the project scan (asset references,
// search roots, ignore and add-me sets, BSPs, instances), the folder walks
// and the device-support lookups, on small trees made per test. Projects
// are filled without make: the answer is handed to AppEnvironment as its
// overrides, which it then takes as make's answer.

#include "assets/assetrequest.h"
#include "environment/applications/appenvironment.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/errors_and_log/logger.h"
#include "manifests/assetversions.h"
#include "manifests/bspinstance.h"
#include "testsupport/environment/errortexts.h"

#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Creates any missing parent folders first, so a test can write a deep path in one call; with no
// content the file is empty, as the marker files such as bsp.mk need. A failed open is recorded as
// a test failure, but QVERIFY returns only from this helper.
void writeFile(const QString& path, const QByteArray& content = QByteArray())
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList relative(const QVector<QFileInfo>& entries, const QString& base)
{
    QStringList paths;
    for (const QFileInfo& entry : entries)
        paths << QDir(base).relativeFilePath(entry.absoluteFilePath());
    return paths;
}

// Uses the order in which entries() hands back the set's members, so the expected lists below also
// check that order.
QStringList relative(const FileSet& set, const QString& base)
{
    return relative(set.entries(), base);
}

// Counts how often a folder is opened (each listing opens it once) while
// it is watched. Opens and closes alternate, so no two events in a row are
// alike and the kernel merges none of them.
class FolderOpenCounter
{
public:
    // The descriptor is non-blocking, so take() ends when the queue is empty instead of waiting.
    // If inotify_init1 fails, no watch is added, m_watch stays -1 and isValid() is false.
    explicit FolderOpenCounter(const QString& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_CLOSE_NOWRITE);
    }
    // Closing the inotify descriptor also drops its watch.
    ~FolderOpenCounter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    // Copying is deleted because the object owns the descriptor, and two copies would close it
    // twice.
    FolderOpenCounter(const FolderOpenCounter&) = delete;
    FolderOpenCounter& operator=(const FolderOpenCounter&) = delete;

    bool isValid() const { return m_fd >= 0 && m_watch >= 0; }
    // The opens of the folder itself since the last call.
    int take()
    {
        int opens = 0;
        // Aligned so the cast to inotify_event below reads a properly aligned header.
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            // Reads until the queue is drained; the loop goes on while the kernel has more events
            // than one buffer holds.
            const ssize_t size = read(m_fd, buffer, sizeof buffer);
            // On a non-blocking descriptor an empty queue makes read return -1, which ends the
            // count.
            if (size <= 0)
                return opens;
            for (ssize_t offset = 0; offset < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // An event for the watched folder itself carries no name (len 0); opens of files
                // inside the folder carry their name and are not counted.
                if ((event->mask & IN_OPEN) && event->len == 0)
                    ++opens;
                // Each record is the fixed header followed by len bytes of name, so this steps to
                // the next record in the buffer.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    // Negative when inotify_init1 failed.
    int m_fd;
    // Stays -1 when the folder could not be watched; isValid() checks both values.
    int m_watch = -1;
};

} // namespace

// Each test gets a fresh temporary tree from init() and loses it in cleanup(), so no files leak
// between tests or data rows.
class tst_ProjectInfo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void records();
    void conflictingAssets();
    void searchRoots_data();
    void searchRoots();
    void ignoreRules();
    void backwardCompatibleSearch();
    void walks_data();
    void walks();
    void namesDifferingInCase_data();
    void namesDifferingInCase();
    void depthLimit();
    void linksToAFolderOnTheWalk_data();
    void linksToAFolderOnTheWalk();
    void linksBelowTheProject_data();
    void linksBelowTheProject();
    void isInside_data();
    void isInside();
    void deviceSupport_data();
    void deviceSupport();
    void deviceDatabase();

private:
    // A project at <root>/app/proj (typed, not combined) filled from
    // `answer` (added to a complete default answer) and scanned.
    std::shared_ptr<ProjectInfo> project(const QMap<QString, QString>& answer = {}, bool* scanned = nullptr);
    // Every test scans this folder; m_root/app is its parent, where shared assets and sibling
    // folders such as ../ext and ../bsps are placed.
    QString proj() const { return m_root + QStringLiteral("/app/proj"); }

    // Owning the temporary folder here lets cleanup() delete the whole tree by resetting the
    // pointer.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Resolved once in init(), so every path the tests build from it has the same form as the
    // paths the scan reports.
    QString m_root;
    // Holds the AppInfo made by project(); records() shows that a project does not keep its app
    // alive, so without this field appToolsDir() would come back empty.
    std::shared_ptr<AppInfo> m_app;
    // Filled by loads, scans and walks; tests read it through typedErrorTexts and clear it before
    // the step they check.
    QueryAPIErrorList m_errors;
    Logger m_logger;
};

void tst_ProjectInfo::init()
{
    // A new QTemporaryDir per test means the previous tree is gone before any files are written.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = QDir(m_dir->path()).canonicalPath();
    // The project folder exists even in tests that write no files into it.
    QDir().mkpath(proj());
    // Errors reported by the previous test must not count in this one.
    m_errors.clear();
}

void tst_ProjectInfo::cleanup()
{
    // The variable is process-wide and backwardCompatibleSearch sets it, so it is cleared after
    // every test to keep it from changing later scans.
    qunsetenv("NBK_SEARCH_BACKWARD_COMPAT");
    // The app is released before the folder its projects point into is deleted.
    m_app.reset();
    m_dir.reset();
}

// Returns null only when the load fails or dataReady is not emitted exactly once. A fill that
// fails still returns the project and sets *scanned to false, so tests can inspect what a failed
// scan left.
std::shared_ptr<ProjectInfo> tst_ProjectInfo::project(const QMap<QString, QString>& answer, bool* scanned)
{
    // Target KIT1 makes TARGET_KIT1 the active BSP, and FOO, GCC and Debug select the COMPONENT_,
    // TOOLCHAIN_ and CONFIG_ folders that the walks keep. Shared assets resolve under ../shared
    // beside the project, and local ones under libs.
    QMap<QString, QString> full {{"NBK_TYPE", "PROJECT"},      {"NBK_QUERY", "1"},         {"NBK_TOOLS_MAKE", "FALSE"},
                                 {"NBK_DEVICE", "DEV1"},       {"NBK_SEARCH", ""},         {"NBK_TARGET", "KIT1"},
                                 {"NBK_APP_NAME", "proj"},     {"NBK_LIBS", "libs"},       {"NBK_DEPS", "deps"},
                                 {"NBK_WKS_SHARED_NAME", "shared"}, {"NBK_WKS_SHARED_DIR", ".."},
                                 {"NBK_TOOLS_DIR", m_root},    {"NBK_GLOBAL_DIR", m_root + "/global"},
                                 {"NBK_COMPONENTS", "FOO"},    {"NBK_TOOLCHAIN", "GCC"},   {"NBK_CONFIG", "Debug"}};
    // insert replaces an existing key, so the caller's values override the defaults one key at a
    // time.
    for (auto it = answer.constBegin(); it != answer.constEnd(); ++it)
        full.insert(it.key(), it.value());
    AppEnvironment environment(&m_logger, &m_errors, 600000, false, nullptr, QDir(m_root));
    // The spy is attached before load() so that a signal emitted during the load is counted.
    QSignalSpy ready(&environment, &AppEnvironment::dataReady);
    if (!environment.load(QDir(proj()), full) || ready.count() != 1)
        return nullptr;
    // Stored in the fixture so the app outlives this call and the project can still reach it.
    m_app = std::make_shared<AppInfo>(nullptr);
    auto result = std::make_shared<ProjectInfo>(m_app, QDir(proj()), 2, false);
    // The project is registered with its app before the fill, so app lookups can find it.
    m_app->addProject(result);
    // Fills the project from the answer handed over above and scans it; the result is the scan's
    // success.
    const bool ok = environment.fillProjectInfo(result);
    if (scanned)
        *scanned = ok;
    return result;
}

void tst_ProjectInfo::records()
{
    auto app = std::make_shared<AppInfo>(nullptr);
    QDir().mkpath(m_root + "/a/same");
    QDir().mkpath(m_root + "/b/same");
    auto first = std::make_shared<ProjectInfo>(app, QDir(m_root + "/a/same"), 2, false);
    auto second = std::make_shared<ProjectInfo>(app, QDir(m_root + "/b/same"), 2, false);
    auto missing = std::make_shared<ProjectInfo>(app, QDir(m_root + "/gone"), 2, false);
    app->addProject(first);
    app->addProject(second);
    app->addProject(missing);
    app->setToolsDir("/tools");
    // Names come from the folder names in the order the projects were added; a project whose
    // folder is missing has an empty name.
    QCOMPARE(app->projectNames(), (QStringList {"same", "same", ""}));
    QCOMPARE(app->findProject("same"), std::shared_ptr<const ProjectInfo>(second)); // the later one
    QCOMPARE(app->findProject(""), std::shared_ptr<const ProjectInfo>(missing));
    QVERIFY(!app->findProject("none"));
    // These values hold before any fill: the configuration is Debug and only .git is ignored.
    QCOMPARE(first->config(), QStringLiteral("Debug"));
    QCOMPARE(first->ignoredFolderNames(), QStringList {".git"});
    QCOMPARE(first->appToolsDir(), QStringLiteral("/tools"));

    // The text is split on each single space, so "a  b" gives "a", an empty id and "b".
    first->setDeviceProgramIds("a  b");
    QCOMPARE(first->deviceProgramIds(), (QStringList {"a", "", "b"}));
    // An empty text leaves the previous list unchanged, while a text of spaces only (two lines
    // below) clears it.
    first->setDeviceProgramIds("");
    QCOMPARE(first->deviceProgramIds(), (QStringList {"a", "", "b"}));
    first->setDeviceProgramIds("  ");
    QVERIFY(first->deviceProgramIds().isEmpty());

    // Only the library's own environment makes managers; nothing is reported.
    QueryAPIErrorList errors;
    QVERIFY(!app->projectChangeMgr(nullptr, &errors, nullptr, nullptr, nullptr, nullptr, "same", 0));
    QVERIFY(errors.isEmpty());

    // After the app is released, the project no longer reaches its tools folder.
    app.reset();
    QCOMPARE(first->appToolsDir(), QString());

    FileSet set;
    // insert reports whether the entry was new, so the second insert of the same path returns
    // false.
    QVERIFY(set.insert(QFileInfo("/x/A")));
    QVERIFY(!set.insert(QFileInfo("/x/A")));
    QVERIFY(set.contains(QFileInfo("/x/a"))); // keys ignore letter case
    QCOMPARE(set.size(), 1);
}

void tst_ProjectInfo::conflictingAssets()
{
    writeFile(proj() + "/deps/lib.nbk", "U/lib#main#$$LOCAL$$/lib\n");
    writeFile(proj() + "/libs/lib.nbk", "U/lib#v2#$$LOCAL$$/lib\n");
    writeFile(proj() + "/libs/lib/props.json", "{}");
    writeFile(proj() + "/deps/TARGET_KIT1.nbk", "U/bsp#main#$$LOCAL$$/TARGET_KIT1\n");
    writeFile(proj() + "/libs/TARGET_KIT1.nbk", "U/bsp#v2#$$LOCAL$$/TARGET_KIT1\n");
    writeFile(proj() + "/libs/TARGET_KIT1/bsp.mk");
    writeFile(proj() + "/libs/TARGET_KIT1/props.json", "{}");
    writeFile(proj() + "/deps/other.nbk", "U/other#main#$$LOCAL$$/other\n");
    bool scanned = false;
    // Both lib and TARGET_KIT1 are named in deps (version main) and in libs (version v2), so both
    // conflict and both are dropped; only "other" stays.
    const auto p = project({}, &scanned);
    QVERIFY(p && scanned);
    QCOMPARE(p->assetRequests().size(), 1);
    QCOMPARE(p->assetRequests().first()->name(), QStringLiteral("other"));
    QCOMPARE(p->conflictingAssets(), (QSet<QString> {"lib", "TARGET_KIT1"}));
    QVERIFY(p->bsps().isEmpty()); // the BSP's name is in conflict
    const QStringList texts = typedErrorTexts(m_errors);
    // The conflict is reported once, even though two files name the asset.
    QCOMPARE(texts.filter("conflicting asset 'lib'").size(), 1);

    // Fixed on disk: the next scan finds the asset again and no conflict.
    QFile::remove(proj() + "/libs/lib.nbk");
    QFile::remove(proj() + "/libs/TARGET_KIT1.nbk");
    m_errors.clear();
    // Rescans the same project into the cleared error list; a success here shows the earlier
    // conflict does not linger.
    QVERIFY(p->rescan(&m_errors));
    // Three requests now: lib, TARGET_KIT1 and other, each named once in deps.
    QCOMPARE(p->assetRequests().size(), 3);
    QVERIFY(p->conflictingAssets().isEmpty());
    // With its conflict gone, TARGET_KIT1 (it has bsp.mk) is found as a BSP again.
    QCOMPARE(p->bsps().size(), 1);
    QVERIFY(typedErrorTexts(m_errors).filter("conflicting").isEmpty());
}

void tst_ProjectInfo::searchRoots_data()
{
    QTest::addColumn<QVariantMap>("answer");
    QTest::addColumn<QStringList>("roots"); // relative to the project
    // "../bsps" comes first in every row even though no test creates it; the project root "."
    // follows.
    QTest::newRow("bsps beside the project, even missing") << QVariantMap() << QStringList {"../bsps", "."};
    // A missing NBK_APP_PATH folder drops the project root and adds nothing in its place.
    QTest::newRow("app path missing: no project root") << QVariantMap {{"NBK_APP_PATH", "nowhere"}}
                                                       << QStringList {"../bsps"};
    QTest::newRow("app path") << QVariantMap {{"NBK_APP_PATH", "src"}} << QStringList {"../bsps", "src"};
    // NBK_SEARCH entries follow the project root in their given order; "missing" does not exist
    // and is dropped.
    QTest::newRow("search entries that exist")
        << QVariantMap {{"NBK_SEARCH", "src ../ext missing"}} << QStringList {"../bsps", ".", "src", "../ext"};
    // Local assets come first, then shared ones, after the project root. TARGET_KIT2 is left out
    // because only the active BSP (KIT1) becomes a root.
    QTest::newRow("local assets first; the active BSP only")
        << QVariantMap() << QStringList {"../bsps", ".", "libs/lib", "libs/TARGET_KIT1", "../shared/glib/main"};
}

void tst_ProjectInfo::searchRoots()
{
    QFETCH(QVariantMap, answer);
    QFETCH(QStringList, roots);
    // src and ../ext exist for every row, so the rows differ only in their answer.
    QDir().mkpath(proj() + "/src");
    QDir().mkpath(m_root + "/app/ext");
    // Only the last row, whose tag starts with "local", writes asset files.
    if (QString(QTest::currentDataTag()).startsWith("local")) {
        // Resolves to <root>/app/shared/glib/main, the shared folder beside the project.
        writeFile(proj() + "/deps/a.nbk", "U/glib#main#$$ASSET_REPO$$/glib/main\n");
        writeFile(m_root + "/app/shared/glib/main/props.json", "{}");
        writeFile(proj() + "/deps/b.nbk", "U/lib#main#$$LOCAL$$/lib\n");
        writeFile(proj() + "/libs/lib/props.json", "{}");
        writeFile(proj() + "/deps/c.nbk", "U/bsp#main#$$LOCAL$$/TARGET_KIT1\n");
        writeFile(proj() + "/libs/TARGET_KIT1/bsp.mk");
        writeFile(proj() + "/libs/TARGET_KIT1/props.json", "{}");
        writeFile(proj() + "/deps/d.nbk", "U/bsp2#main#$$LOCAL$$/TARGET_KIT2\n");
        writeFile(proj() + "/libs/TARGET_KIT2/bsp.mk");
    }
    // The data column holds a QVariantMap, which project() does not take, so it is turned into a
    // string map.
    QMap<QString, QString> map;
    for (auto it = answer.constBegin(); it != answer.constEnd(); ++it)
        map.insert(it.key(), it.value().toString());
    const auto p = project(map);
    QVERIFY(p);
    QCOMPARE(relative(p->searchRoots(), proj()), roots);
}

void tst_ProjectInfo::ignoreRules()
{
    writeFile(proj() + "/deps/lib.nbk", "U/lib#main#$$LOCAL$$/lib\n");
    // The number 7 in opt.ignore adds nothing to the ignore set. docs/keep.h lies inside the
    // ignored docs folder, so its add-me entry takes effect; src/a.c is not ignored, so its entry
    // is reported as having no effect.
    writeFile(proj() + "/libs/lib/props.json",
              R"({"opt": {"ignore": ["docs", 7], "addme": ["docs/keep.h", "src/a.c"]}})");
    // An asset's own .vxignore still applies next to opt.ignore (libs/lib/tests is ignored), but
    // the pair draws a warning.
    writeFile(proj() + "/libs/lib/.vxignore", "tests\n");
    writeFile(proj() + "/libs/lib/docs/keep.h");
    writeFile(proj() + "/libs/lib/docs/drop.h");
    writeFile(proj() + "/libs/lib/src/a.c");
    writeFile(proj() + "/libs/lib/tests/t.c");
    // The comment line is skipped and "  build  " is trimmed. $(SEARCH_none) names no asset, so
    // its line adds nothing. $(SEARCH_lib) expands to lib's absolute folder, which gives "pre"
    // followed by proj() and /libs/lib/tests.
    writeFile(proj() + "/.vxignore", "# comment\n  build  \n$(SEARCH_none)/x\npre/$(SEARCH_lib)/tests\n");
    writeFile(proj() + "/build/o.o");
    // Creates the folder the expanded line points at, so that entry exists on disk.
    writeFile(proj() + "/pre" + proj() + "/libs/lib/tests/t.c");
    bool scanned = false;
    const auto p = project({}, &scanned);
    QVERIFY(p && scanned);
    // Ignore order: the project's .vxignore lines, then the asset's .vxignore, then its
    // opt.ignore.
    QCOMPARE(relative(p->ignoreSet(), proj()),
             (QStringList {"build", "pre" + proj() + "/libs/lib/tests", "libs/lib/tests", "libs/lib/docs"}));
    QCOMPARE(relative(p->addmeSet(), proj()), QStringList {"libs/lib/docs/keep.h"});
    const QStringList texts = typedErrorTexts(m_errors);
    QVERIFY(texts.contains("WARNING:" + proj() + "/libs/lib: .vxignore should not be used with opt.ignore"));
    QVERIFY(texts.contains("DEBUG:addme path has no effect: " + proj() + "/libs/lib/src/a.c"));
    // Ignored folders are skipped, but the add-me file keep.h comes back; drop.h, the tests
    // folders, build and the pre tree do not. Files are listed before sub-folders at each level.
    QCOMPARE(relative(p->allFiles(true, &m_errors), proj()),
             (QStringList {".vxignore", "deps/lib.nbk", "libs/lib/.vxignore", "libs/lib/props.json",
                           "libs/lib/docs/keep.h", "libs/lib/src/a.c"}));

    // A line whose macro is not closed is reported and fails the scan.
    writeFile(proj() + "/.vxignore", "$(SEARCH_lib/x\n");
    m_errors.clear();
    // The invalid line makes the whole rescan fail, and exactly one error is reported for it.
    QVERIFY(!p->rescan(&m_errors));
    QCOMPARE(typedErrorTexts(m_errors), QStringList {"ERROR:the vxignore file '" + proj()
                                                     + "/.vxignore' contains a line '$(SEARCH_lib/x' that is invalid"});
}

void tst_ProjectInfo::backwardCompatibleSearch()
{
    // With this variable set, .nbk files are found at any depth below the project; cleanup()
    // clears it again.
    qputenv("NBK_SEARCH_BACKWARD_COMPAT", "1");
    writeFile(proj() + "/deep/er/x.nbk", "U/x#main#$$LOCAL$$/x\n");
    // .git is ignored by default even in this mode, so y is never requested.
    writeFile(proj() + "/.git/y.nbk", "U/y#main#$$LOCAL$$/y\n");
    const auto p = project();
    QVERIFY(p);
    QCOMPARE(p->assetRequests().size(), 1);
    QCOMPARE(p->assetRequests().first()->name(), QStringLiteral("x"));
}

void tst_ProjectInfo::walks_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    // Files, then sub-folders, in name order ignoring case; nested roots on their own.
    QTest::newRow("all files, filtered")
        << "all" << QStringList {"a.c",           ".GIT/g.c",           "COMPONENT_FOO/f.c",  "CONFIG_Debug/d.c",
                                 "deps/x.nbk",    "ign/keep.c",         "ign/sub/s.c",        "TARGET_KIT1/bsp.mk",
                                 "TARGET_KIT1/k.c", "TARGET_KIT1/props.json", "TOOLCHAIN_GCC/g.c", "nested/n.c",
                                 "../shared/x/main/props.json"};
    // Files in TARGET_KIT1 are left out, and nested/n.c is absent because nested is a search root
    // of its own rather than part of the project walk.
    QTest::newRow("project without the active BSP")
        << "project" << QStringList {"a.c", ".GIT/g.c", "COMPONENT_FOO/f.c", "CONFIG_Debug/d.c", "ign/sub/s.c",
                                     "TOOLCHAIN_GCC/g.c"};
    QTest::newRow("active BSP only") << "bsp" << QStringList {"TARGET_KIT1/k.c"};
    // Both TARGET_ folders are returned; the name filter is the only selection here.
    QTest::newRow("folders of other targets") << "dirs" << QStringList {"TARGET_KIT1", "TARGET_KIT2"};
}

void tst_ProjectInfo::walks()
{
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    for (const char* file : {"a.c", "COMPONENT_FOO/f.c", "COMPONENT_foo/no.c", "CONFIG_Debug/d.c", "CONFIG_Release/r.c",
                             "TOOLCHAIN_GCC/g.c", "TOOLCHAIN_IAR/i.c", "TARGET_KIT1/k.c", "TARGET_KIT1/bsp.mk",
                             "TARGET_KIT2/bsp.mk", "TARGET_KIT2/k2.c", ".git/hidden.c", ".GIT/g.c", "ign/drop.c",
                             "ign/keep.c", "ign/sub/s.c", "nested/n.c"})
        writeFile(proj() + "/" + file);
    writeFile(proj() + "/TARGET_KIT1/props.json", "{}");
    writeFile(proj() + "/TARGET_KIT2/props.json", "{}");
    // An asset whose add-me exceptions lie in the ignored folder: a file and a folder.
    writeFile(proj() + "/deps/x.nbk", "U/x#main#$$ASSET_REPO$$/x/main\n");
    // Add-me paths are relative to the asset folder <root>/app/shared/x/main, which is three
    // levels below <root>/app, so ../../../proj/ign/keep.c is <root>/app/proj/ign/keep.c.
    writeFile(m_root + "/app/shared/x/main/props.json",
              R"({"opt": {"addme": ["../../../proj/ign/keep.c", "../../../proj/ign/sub"]}})");
    // NBK_IGNORE makes ign an ignored folder, and NBK_SEARCH makes nested a separate search root.
    const auto p = project({{"NBK_IGNORE", "ign"}, {"NBK_SEARCH", "nested"}});
    QVERIFY(p);
    // The queries below depend on TARGET_KIT1 being chosen as the active BSP.
    QVERIFY(p->activeBsp());
    QVector<QFileInfo> result;
    // Matches any file name ending in .c.
    const QRegularExpression cFiles(QStringLiteral("\\.c$"));
    if (query == QLatin1String("all"))
        result = p->allFiles(true, &m_errors);
    else if (query == QLatin1String("project"))
        result = p->findInProject(QRegularExpression("^[a-z]\\.c$"), &m_errors);
    else if (query == QLatin1String("bsp"))
        result = p->findInActiveBsp(cFiles, &m_errors);
    else
        result = p->findDirsInProject(QRegularExpression("^TARGET_"), &m_errors);
    QCOMPARE(relative(result, proj()), found);
}

void tst_ProjectInfo::namesDifferingInCase_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("all files") << "all";
    QTest::newRow("search roots") << "roots";
    QTest::newRow("project") << "project";
}

// Two folders whose names differ only in letter case are two folders on
// Linux: each is walked.
void tst_ProjectInfo::namesDifferingInCase()
{
    QFETCH(QString, query);
    writeFile(proj() + "/Src/upper.c");
    writeFile(proj() + "/src/lower.c");
    const auto p = project();
    QVERIFY(p);
    const QRegularExpression cFiles(QStringLiteral("\\.c$"));
    QVector<QFileInfo> result;
    if (query == QLatin1String("all"))
        result = p->allFiles(true, &m_errors);
    else if (query == QLatin1String("roots"))
        result = p->findInSearchRoots(true, cFiles, true, QString(), &m_errors);
    else
        result = p->findInProject(cFiles, &m_errors);
    // The two folders' order is the listing's: their names are equal but for case.
    QStringList found = relative(result, proj());
    // The default sort compares case by case, so "Src" sorts before "src".
    found.sort();
    QCOMPARE(found, (QStringList {"Src/upper.c", "src/lower.c"}));
}

void tst_ProjectInfo::depthLimit()
{
    QString folder = proj() + "/deep";
    // Folder d<n> sits at depth n+1, because "deep" is depth 1; each level gets an f.c.
    for (int depth = 1; depth <= 21; ++depth) {
        folder += QStringLiteral("/d%1").arg(depth);
        writeFile(folder + "/f.c");
    }
    // The scan's BSP search meets the limit too (and fails).
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Directory depth limit exceeded$"));
    const auto p = project();
    QVERIFY(p);
    m_errors.clear();
    // The project folder is depth 0: its 20th sub-folder is listed, the 21st not.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Directory depth limit exceeded$"));
    const QVector<QFileInfo> files = p->findInProject(QRegularExpression("^f\\.c$"), &m_errors);
    // d1 to d19 (depths 2 to 20) are listed, and d20 at depth 21 is not, so 19 f.c files are
    // found.
    QCOMPARE(files.size(), 19);
    // The walk stops at d20 and never enters d21, so only one error is reported.
    QCOMPARE(typedErrorTexts(m_errors).size(), 1);
    QVERIFY(typedErrorTexts(m_errors).first().endsWith("/d20: Directory depth limit exceeded"));
}

void tst_ProjectInfo::linksToAFolderOnTheWalk_data()
{
    QTest::addColumn<int>("links");
    QTest::newRow("one link to the project") << 1;
    QTest::newRow("two links to the project") << 2;
}

void tst_ProjectInfo::linksToAFolderOnTheWalk()
{
    // Without a check, one link walks to the depth limit (an ERROR that fails
    // the BSP search and the load); two walk about 2^20 folders.
    QFETCH(int, links);
    writeFile(proj() + "/a.c");
    // QFile::link makes a symbolic link self<i> that points back at the project folder.
    for (int i = 0; i < links; ++i)
        QVERIFY(QFile::link(proj(), proj() + QStringLiteral("/self%1").arg(i)));
    bool scanned = false;
    const auto p = project({}, &scanned);
    QVERIFY(p);
    // The scan must succeed; on failure the collected error texts are shown.
    QVERIFY2(scanned, qPrintable(typedErrorTexts(m_errors).join('\n')));
    QVERIFY(typedErrorTexts(m_errors).filter("depth limit").isEmpty());
    // Walking through links to the project itself adds nothing: a.c is listed once.
    QCOMPARE(relative(p->allFiles(true, &m_errors), proj()), QStringList {"a.c"});
}

void tst_ProjectInfo::linksBelowTheProject_data()
{
    QTest::addColumn<QStringList>("links"); // "<link>=<target>", relative to the root
    QTest::addColumn<QStringList>("files"); // relative to the root
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("found"); // relative to the project
    QTest::addColumn<QString>("watched"); // relative to the root
    QTest::addColumn<int>("opens"); // of the watched folder by the query

    // Beside each real sub-folder two links to it: 3^3 ways down to f3.
    const QString fan = QStringLiteral("app/proj/fan");
    QTest::newRow("fan of links: each folder once")
        << QStringList {fan + "/l1=" + fan + "/f1", fan + "/l2=" + fan + "/f1", fan + "/f1/l1=" + fan + "/f1/f2",
                        fan + "/f1/l2=" + fan + "/f1/f2", fan + "/f1/f2/l1=" + fan + "/f1/f2/f3",
                        fan + "/f1/f2/l2=" + fan + "/f1/f2/f3"}
        << QStringList {fan + "/f1/f2/f3/x.c"} << "^x\\.c$" << QStringList {"fan/f1/f2/f3/x.c"}
        << fan + "/f1/f2/f3" << 1;
    // The walk never opens the folder outside the project, and its file is not found.
    QTest::newRow("link out of the project")
        << QStringList {"app/proj/out=elsewhere"} << QStringList {"elsewhere/os-release", "app/proj/a.c"}
        << "^os-release$" << QStringList() << "elsewhere" << 0;
    // y.c is reported once, under the link, which comes before "real" in name order.
    QTest::newRow("link to a folder of the project")
        << QStringList {"app/proj/alias=app/proj/real"} << QStringList {"app/proj/real/y.c"} << "^y\\.c$"
        << QStringList {"alias/y.c"} << "app/proj/real" << 1;
}

void tst_ProjectInfo::linksBelowTheProject()
{
    QFETCH(QStringList, links);
    QFETCH(QStringList, files);
    QFETCH(QString, pattern);
    QFETCH(QStringList, found);
    QFETCH(QString, watched);
    QFETCH(int, opens);
    // Files are written before the links, so the folders the links point at already exist.
    for (const QString& file : qAsConst(files))
        writeFile(m_root + "/" + file);
    for (const QString& link : qAsConst(links))
        QVERIFY(QFile::link(m_root + "/" + link.section('=', 1), m_root + "/" + link.section('=', 0, 0)));
    bool scanned = false;
    const auto p = project({}, &scanned);
    QVERIFY(p);
    QVERIFY2(scanned, qPrintable(typedErrorTexts(m_errors).join('\n')));

    // The watch starts after the scan, so the counts cover only the query below.
    FolderOpenCounter counter(m_root + "/" + watched);
    QVERIFY(counter.isValid());
    // This call only drains events queued before the query; its count is not checked.
    QVERIFY(counter.take() >= 0);
    const QVector<QFileInfo> result = p->findInProject(QRegularExpression(pattern), &m_errors);
    QCOMPARE(relative(result, proj()), found);
    // A folder reachable through several links must still be opened only the expected number of
    // times.
    QCOMPARE(counter.take(), opens);
    QVERIFY2(m_errors.isEmpty(), qPrintable(typedErrorTexts(m_errors).join('\n')));
}

void tst_ProjectInfo::isInside_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inside");
    // A folder is not inside itself.
    QTest::newRow("itself") << "/a/b" << "/a/b" << false;
    // Letter case is ignored when paths are compared.
    QTest::newRow("child, other letter case") << "/A/B/c" << "/a/b" << true;
    // "/a/bc" only shares text with "/a/b"; it must be a real child to count.
    QTest::newRow("prefix is not a parent") << "/a/bc" << "/a/b" << false;
    QTest::newRow("relative") << "b/c" << "/a/b" << false;
    // A trailing slash on the folder does not change the result.
    QTest::newRow("folder with slash") << "/a/b/c" << "/a/b/" << true;
}

void tst_ProjectInfo::isInside()
{
    QFETCH(QString, entry);
    QFETCH(QString, folder);
    QFETCH(bool, inside);
    QCOMPARE(ProjectInfo::isInside(QFileInfo(entry), QFileInfo(folder)), inside);
}

void tst_ProjectInfo::deviceSupport_data()
{
    QTest::addColumn<QStringList>("assets"); // name:props
    QTest::addColumn<QString>("searchPath");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("folders");
    // a and b both have configurator_support true, so the result kind is 0 and both folders are
    // added; c's devicesupport.xml is not used.
    QTest::newRow("two configurator libraries")
        << QStringList {"a:{\"configurator_support\": true}", "b:{\"configurator_support\": true}", "c:{}:xml"} << ""
        << 0 << QStringList {"pre", "libs/a", "libs/b"};
    // Only the boolean true counts, so c's devicesupport.xml is used instead and the kind is 1.
    QTest::newRow("a string does not count")
        << QStringList {"a:{\"configurator_support\": \"true\"}", "c:{}:xml"} << "" << 1
        << QStringList {"pre", "libs/c"};
    // A search path that names a file adds the folder holding it.
    QTest::newRow("search path names a file") << QStringList() << "data/ds.xml" << 1 << QStringList {"pre", "data"};
    // A missing search path adds nothing and gives kind 2.
    QTest::newRow("search path missing") << QStringList() << "nowhere/ds.xml" << 2 << QStringList {"pre"};
}

void tst_ProjectInfo::deviceSupport()
{
    QFETCH(QStringList, assets);
    QFETCH(QString, searchPath);
    QFETCH(int, kind);
    QFETCH(QStringList, folders);
    for (const QString& asset : assets) {
        const QStringList parts = asset.split(':');
        // Each asset is a local dependency that resolves to libs/<name>.
        writeFile(proj() + "/deps/" + parts[0] + ".nbk", "U/" + parts[0].toUtf8() + "#main#$$LOCAL$$/" + parts[0].toUtf8() + "\n");
        // The JSON itself contains ':', so the parts after the name are joined again, leaving out
        // a trailing "xml". For example, "c:{}:xml" splits into c, {}, xml, and mid(1, 1) gives
        // "{}".
        writeFile(proj() + "/libs/" + parts[0] + "/props.json", parts.mid(1, parts.size() > 2 && parts.last() == "xml" ? parts.size() - 2 : -1).join(':').toUtf8());
        if (parts.last() == QLatin1String("xml"))
            writeFile(proj() + "/libs/" + parts[0] + "/devicesupport.xml");
    }
    // Written for every row, but only the row whose search path names it uses it.
    writeFile(proj() + "/data/ds.xml");
    const auto p = project(searchPath.isEmpty() ? QMap<QString, QString>()
                                                : QMap<QString, QString> {{"NBK_DEVICESUPPORT_SEARCH_PATH", searchPath}});
    QVERIFY(p);
    // deviceSupportDirs appends to the list and keeps its existing entries, so "pre" stays first
    // in every row.
    QVector<QDir> found {QDir(proj() + "/pre")};
    QCOMPARE(p->deviceSupportDirs(found), kind);
    QStringList actual;
    for (const QDir& dir : qAsConst(found))
        actual << QDir(proj()).relativeFilePath(dir.absolutePath());
    QCOMPARE(actual, folders);
}

void tst_ProjectInfo::deviceDatabase()
{
    writeFile(m_root + "/global/device-db/release-v1.2.0/props.json");
    writeFile(m_root + "/global/device-db/release-v1.10.0/props.json");
    writeFile(m_root + "/global/device-db/release-v1.9.0/props.json");
    auto p = project();
    QVERIFY(p);
    // Versions are compared as numbers, so 1.10.0 wins over 1.9.0 even though it sorts lower as
    // text.
    QCOMPARE(p->deviceDbDir(), m_root + "/global/device-db/release-v1.10.0");
    QVector<QString> texts;
    for (const VersionRef& version : localAssetVersions(QDir(m_root + "/global"), "device-db"))
        texts << version.text;
    // Listed oldest first in numeric order: 1.2.0, 1.9.0, 1.10.0.
    QCOMPARE(texts, (QVector<QString> {"release-v1.2.0", "release-v1.9.0", "release-v1.10.0"}));
    // The asset name ".." yields no versions, and neither does a missing global folder (next
    // line).
    QVERIFY(localAssetVersions(QDir(m_root + "/global"), "..").isEmpty());
    QVERIFY(localAssetVersions(QDir(m_root + "/missing"), "device-db").isEmpty());

    // An asset that says it is the device database wins.
    writeFile(proj() + "/deps/db.nbk", "U/db#main#$$LOCAL$$/db\n");
    writeFile(proj() + "/libs/db/props.json", "{\"devicedb\": true}");
    // Loads a fresh project, so the db asset is seen; its folder beats the versions in the global
    // folder.
    p = project();
    QCOMPARE(p->deviceDbDir(), proj() + "/libs/db");
    // Kind 2 while the folder has neither marker, 1 once devicesupport.xml exists, and 0 once
    // props.json says configurator_support true, even with the XML still there.
    QCOMPARE(deviceSupportKind(QDir(proj() + "/libs/db")), 2);
    writeFile(proj() + "/libs/db/devicesupport.xml");
    QCOMPARE(deviceSupportKind(QDir(proj() + "/libs/db")), 1);
    writeFile(proj() + "/libs/db/props.json", "{\"configurator_support\": true}");
    QCOMPARE(deviceSupportKind(QDir(proj() + "/libs/db")), 0);
}

// Runs the tests under a QCoreApplication, with no GUI; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(tst_ProjectInfo)
#include "tst_projectinfo.moc"
