/*
 * Sets up a test world under one root folder: a shell and tool installation, bare git
 * repositories, manifests that name them by file URL, and the environment variables that point the
 * library at these folders. build() must run before createEnv(), because the environment the
 * factory makes reads those variables. The destructor unsets them again. writeTemplate() and
 * writeApplication() lay out application folders through AppFixture. snapshot() and changedPaths()
 * let a test compare a folder before and after an operation.
 */
#include "testsupport/environment/projectfixture.h"

#include "environment/installation/environmentfactory.h"
#include "testsupport/environment/appfixture.h"
#include "testsupport/environment/fixtureinstallation.h"
#include "testsupport/environment/gitfixture.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QtTest>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// The variables the destructor unsets.
const char* const kVariables[] = {"HOME", "VX_GETLIBS_GLOBAL_PATH", "VX_GETLIBS_OFFLINE_PATH", "TEST_LCS_DIR",
                                  "VxRemoteManifestOverride", "GIT_CONFIG_GLOBAL"};

// A version list with release-v1.0.0 only. `withLatest` adds latest-v1.X.
QByteArray version(bool withLatest = false)
{
    QByteArray text = "<versions><version flow_version=\"2.0\"><num>1.0.0</num><commit>release-v1.0.0</commit>"
                      "<desc>First</desc></version>";
    if (withLatest)
        text += "<version flow_version=\"2.0\"><num>1.X</num><commit>latest-v1.X</commit><desc>Newest 1</desc></version>";
    return text + "</versions>";
}

// The id serves as both name and id.
QByteArray library(const QString& id, const QString& uri, bool withLatest)
{
    return "<middleware><name>" + id.toUtf8() + "</name><id>" + id.toUtf8() + "</id><uri>" + uri.toUtf8()
        + "</uri><desc>Library " + id.toUtf8() + "</desc><category>Libraries</category>" + version(withLatest)
        + "</middleware>\n";
}

} // namespace

// The environment is released through the factory's destroy function, not with delete.
void ProjectFixture::EnvDeleter::operator()(INimbarraEnv* env) const
{
    destroyNimbarraEnv(env);
}

// canonicalPath() is empty when the folder does not exist yet; in that case the given path is kept
// as is.
ProjectFixture::ProjectFixture(const QString& root)
    : m_root(QDir(root).canonicalPath().isEmpty() ? root : QDir(root).canonicalPath())
{ }

// Runs whether or not build() was called, and may remove values the process had before.
ProjectFixture::~ProjectFixture()
{
    for (const char* name : kVariables)
        qunsetenv(name);
}

QString ProjectFixture::toolsDir() const
{
    return FixtureInstallation(m_root).toolsDir();
}

QString ProjectFixture::barePath(const QString& name) const
{
    // For example, name "B" gives "<root>/repos/B.git".
    return m_root + QStringLiteral("/repos/") + name + QStringLiteral(".git");
}

QString ProjectFixture::repoUrl(const QString& name) const
{
    return QUrl::fromLocalFile(barePath(name)).toString();
}

QString ProjectFixture::commitOf(const QString& name, const QString& revision) const
{
    // "^{commit}" peels a tag to the commit it points at. trimmed() drops git's trailing newline.
    return GitFixture::git({QStringLiteral("rev-parse"), revision + QStringLiteral("^{commit}")}, barePath(name))
        .trimmed();
}

QString ProjectFixture::writeFile(const QString& path, const QByteArray& content) const
{
    return FixtureInstallation(m_root).writeFile(path, content);
}

QByteArray ProjectFixture::localReference(const QString& name, const QString& commit) const
{
    return repoUrl(name).toUtf8() + '#' + commit.toUtf8() + "#$$LOCAL$$/" + name.toUtf8() + '\n';
}

void ProjectFixture::buildRepository(const QString& name, const QMap<QString, QByteArray>& files) const
{
    // The work tree stays in place after the bare clone. writeTemplate() fills work/tmpl before
    // build() commits it with no extra files.
    const QString work = m_root + QStringLiteral("/work/") + name;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        writeFile(work + QLatin1Char('/') + it.key(), it.value());
    // Only the BSP repository gets the symbolic link, so tests can see how links are copied.
    if (name == QLatin1String("TARGET_KIT_A")
        && !QFile::link(QStringLiteral("/etc/hostname"), work + QStringLiteral("/hostname")))
        qFatal("ProjectFixture: cannot make the link in %s", qPrintable(work));
    // The steps run in order: init, add, commit, then tag. A tag needs the commit, and the bare
    // clone takes the branch and the tag along.
    GitFixture::git({"init", "-q", "-b", "main"}, work);
    GitFixture::git({"add", "-A"}, work);
    GitFixture::git({"commit", "-q", "-m", "First"}, work);
    GitFixture::git({"tag", "release-v1.0.0"}, work);
    QDir().mkpath(m_root + QStringLiteral("/repos"));
    GitFixture::git({"clone", "-q", "--bare", work, barePath(name)}, m_root);
}

void ProjectFixture::writeTemplate(const QString& folder, const QMap<QString, QString>& answer) const
{
    const AppFixture app(folder, toolsDir(), m_root + QStringLiteral("/run.log"));
    QMap<QString, QString> extra = answer;
    // Inserted after the caller's answer is copied, so this replaces any NBK_APP_NAME the caller
    // gave.
    extra.insert(QStringLiteral("NBK_APP_NAME"), QStringLiteral("tmpl"));
    app.writeCombined(extra);
    // A plain assignment, as the commit's TARGET rewrite expects one.
    QByteArray makefile = readFile(folder + QStringLiteral("/Makefile"));
    makefile.replace("TARGET ?= KIT1", "TARGET=KIT_A");
    app.writeFile(QStringLiteral("Makefile"), makefile);
    // The template depends on B at release-v1.0.0.
    app.writeFile(QStringLiteral("deps/B.nbk"), localReference(QStringLiteral("B")));
    app.writeFile(QStringLiteral(".nbkLaunchConfigs/run.launch"), "<launch/>\n");
    app.writeFile(QStringLiteral("source/main.c"), "int main(void) { return 0; }\n");
    app.writeBsp(QStringLiteral("KIT_A"));
}

void ProjectFixture::writeApplication(const QString& folder, int dataVersion, const QString& target,
                                      const QMap<QString, QByteArray>& files,
                                      const QMap<QString, QString>& answer) const
{
    const AppFixture app(folder, toolsDir(), m_root + QStringLiteral("/run.log"));
    QMap<QString, QString> extra = answer;
    // Any data version other than 2 takes the untyped path, with FLOW_VERSION forced to 2.
    if (dataVersion == 2) {
        extra.insert(QStringLiteral("NBK_APP_NAME"), QFileInfo(folder).fileName());
        app.writeCombined(extra);
    } else {
        extra.insert(QStringLiteral("FLOW_VERSION"), QStringLiteral("2"));
        app.writeUntyped(extra);
    }
    QByteArray makefile = readFile(folder + QStringLiteral("/Makefile"));
    // replace() does nothing if the AppFixture Makefile lacks that exact line, in which case
    // TARGET stays unset.
    makefile.replace("TARGET ?= KIT1", "TARGET=" + target.toUtf8());
    app.writeFile(QStringLiteral("Makefile"), makefile);
    // Version 2 keeps the BSPs under "bsps/". Otherwise they sit beside the Makefile.
    const QString bsps = dataVersion == 2 ? QStringLiteral("bsps/") : QString();
    for (const char* name : {"KIT_A", "KIT_B"}) {
        const QString bsp = bsps + QStringLiteral("TARGET_") + QLatin1String(name);
        app.writeFile(bsp + QStringLiteral("/bsp.mk"), QByteArray("# BSP ") + name + '\n');
        app.writeFile(bsp + QStringLiteral("/props.json"),
                      QByteArray("{\"core\": {\"id\": \"TARGET_") + name + "\"}}\n");
    }
    // Written last, so entries can overwrite the Makefile or the BSP files above.
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        app.writeFile(it.key(), it.value());
}

// The order matters. C exists before TARGET_KIT_A references it. The template is written into
// work/tmpl before buildRepository("tmpl", {}) commits that folder. The manifests need repoUrl()
// of each repository. The environment variables are set last, once the files they point at exist.
void ProjectFixture::build()
{
    GitFixture::installShell(m_root);
    FixtureInstallation installation(m_root);
    installation.createShellBin(FixtureInstallation::ShellMake::SystemMake);
    // One program has both project and application make targets. The other, typed "project",
    // offers only an application make target.
    QJsonObject forwarded = FixtureInstallation::programJson("cfg-a", "cfg-a", "bin/cfg-a");
    forwarded.insert("display-name", "Config A");
    forwarded.insert("open-file", "$$FINDFILE$$");
    forwarded.insert("extensions", QJsonArray {"cfga"});
    forwarded.insert("prj-make-targets", QJsonArray {"config_a", "config_a_with_a_long_name"});
    forwarded.insert("app-make-targets", QJsonArray {"config_a"});
    QJsonObject projectOnly = FixtureInstallation::programJson("cfg-b", "cfg-b", "bin/cfg-b");
    projectOnly.insert("type", "project");
    projectOnly.insert("app-make-targets", QJsonArray {"config_b"});
    installation.addTool(toolsDir() + QStringLiteral("/cfgtool"),
                         FixtureInstallation::toolJson("cfgtool", "cfgtool", "1.0.0", {forwarded, projectOnly}));

    buildRepository("C", {{"props.json", "{\"core\": {\"id\": \"C\", \"version\": \"1.0.0\"}}\n"},
                          {"src/c.c", "int c(void) { return 1; }\n"},
                          {"export/config/c_config.h", "#define C_CONFIG 1\n"}});
    buildRepository("B", {{"props.json", "{\"core\": {\"id\": \"B\", \"version\": \"1.0.0\"}}\n"},
                          {"src/b.c", "int b(void) { return 2; }\n"}});
    buildRepository("TARGET_KIT_A", {{"props.json", "{\"core\": {\"id\": \"TARGET_KIT_A\"}}\n"},
                                     {"bsp.mk", "# BSP KIT_A\nDEVICE:=DEV1\n"},
                                     {"KIT_A.mk", "# KIT_A settings\n"},
                                     {"deps/C.nbkx", localReference("C")}});
    const QString templateWork = m_root + QStringLiteral("/work/tmpl");
    writeTemplate(templateWork);
    buildRepository("tmpl", {});

    const QString manifests = m_root + QStringLiteral("/manifests/");
    // The board is listed as KIT_A, but its repository is named TARGET_KIT_A.
    writeFile(manifests + "boards.xml",
              "<boards version=\"2.0\">\n<board default_location=\"local\"><id>KIT_A</id><board_uri>"
                  + repoUrl("TARGET_KIT_A").toUtf8()
                  + "</board_uri><category>Kits</category><name>Kit A</name><summary>A kit</summary>"
                    "<prov_capabilities>bsp_gen4 kit_a</prov_capabilities><description>Kit A</description>"
                    "<chips><mcu>MCU1</mcu><radio>R1</radio></chips>"
                  + version() + "</board>\n</boards>\n");
    // Only C lists latest-v1.X, the commit that the dependencies manifest asks of it for B.
    writeFile(manifests + "middleware.xml", "<middleware version=\"2.0\">\n" + library("B", repoUrl("B"), false)
                                                + library("C", repoUrl("C"), true) + "</middleware>\n");
    writeFile(manifests + "apps.xml",
              "<apps version=\"2.0\">\n<app keywords=\"demo\"><name>Template</name><id>tmpl</id><uri>"
                  + repoUrl("tmpl").toUtf8()
                  + "</uri><description>A template</description><category>Examples</category>" + version()
                  + "</app>\n</apps>\n");
    writeFile(manifests + "dependencies.xml",
              "<dependencies version=\"2.0\">\n<depender><id>B</id><versions><version><commit>release-v1.0.0"
              "</commit><dependees><dependee><id>C</id><commit>latest-v1.X</commit></dependee></dependees>"
              "</version></versions></depender>\n</dependencies>\n");
    QByteArray super = "<super-manifest version=\"2.0\">\n";
    // For "app", this writes "<app-manifest-list><app-manifest
    // dependency-url=\"dependencies.xml\"><uri>apps.xml</uri></app-manifest></app-manifest-list>".
    // The URIs are relative names.
    for (const char* kind : {"app", "board", "middleware"}) {
        const QByteArray file = kind == QByteArray("app") ? "apps.xml"
            : kind == QByteArray("board")                 ? "boards.xml"
                                                          : "middleware.xml";
        super += QByteArray("<") + kind + "-manifest-list><" + kind
            + "-manifest dependency-url=\"dependencies.xml\"><uri>" + file + "</uri></" + kind + "-manifest></" + kind
            + "-manifest-list>\n";
    }
    super += "</super-manifest>\n";
    const QString superPath = writeFile(manifests + "super.xml", super);

    writeFile(QStringLiteral("gitconfig"), "[user]\n\tname = Fixture\n\temail = fixture@example.invalid\n");
    QDir().mkpath(m_root + QStringLiteral("/home"));
    qputenv("HOME", QFile::encodeName(m_root + QStringLiteral("/home")));
    qputenv("GIT_CONFIG_GLOBAL", QFile::encodeName(m_root + QStringLiteral("/gitconfig")));
    qputenv("VX_GETLIBS_GLOBAL_PATH", QFile::encodeName(m_root + QStringLiteral("/global")));
    qputenv("VX_GETLIBS_OFFLINE_PATH", QFile::encodeName(m_root + QStringLiteral("/offline")));
    qputenv("TEST_LCS_DIR", QFile::encodeName(m_root + QStringLiteral("/lcs")));
    qputenv("VxRemoteManifestOverride", QFile::encodeName(superPath));
    // Cleared so a value from the outer environment cannot compete with VxRemoteManifestOverride.
    qunsetenv("VxManifestLocOverride");
}

ProjectFixture::EnvPtr ProjectFixture::createEnv(bool withTools) const
{
    // The tools folder reaches the factory as a command-line argument, next to a program name.
    QByteArray tools = "@TEST_TOOLS_DIR=" + QFile::encodeName(toolsDir());
    char program[] = "prog";
    char* argv[] = {program, tools.data()};
    // ignoreMessage is only called while a test function runs. Outside a test, such as in the
    // bench, the warning is simply printed.
    if (QTest::currentTestFunction())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^TESTVAR OVERRIDE: ")));
    EnvPtr env(createNimbarraEnv(0, 2, argv));
    if (!env)
        return env;
    env->setOperatingMode(Direct);
    const LoadFlags steps = withTools ? LoadFlags::TOOLS : LoadFlags::NONE;
    // On a failed load, the empty pointer is returned and the environment is destroyed through the
    // deleter as `env` goes out of scope.
    if (!env->loadEnvironmentData(LoadFlags::SYNCHRONOUS | LoadFlags::MANIFEST_DATA | steps))
        return EnvPtr();
    return env;
}

bool ProjectFixture::loadApplication(INimbarraEnv& env, const QString& folder)
{
    return env.loadEnvironmentData(LoadFlags::SYNCHRONOUS | LoadFlags::APP_INFO, QDir(folder));
}

// Walks breadth-first with a queue of folders. Links are checked before folders, so a link to a
// folder is recorded as "link <target>" and not entered. Folders map to an empty value. Files map
// to the MD5 hex of their bytes, and an unreadable file hashes as empty.
QMap<QString, QString> ProjectFixture::snapshot(const QString& folder)
{
    QMap<QString, QString> entries;
    QStringList pending {folder};
    const QDir base(folder);
    while (!pending.isEmpty()) {
        const QString current = pending.takeFirst();
        const QFileInfoList list = QDir(current).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : list) {
            const QString relative = base.relativeFilePath(entry.absoluteFilePath());
            if (entry.isSymLink()) {
                entries.insert(relative, QStringLiteral("link ") + entry.symLinkTarget());
            } else if (entry.isDir()) {
                entries.insert(relative + QLatin1Char('/'), QString());
                // ".git" is listed but its contents are skipped, so git's own changes do not show.
                if (entry.fileName() != QLatin1String(".git"))
                    pending.append(entry.absoluteFilePath());
            } else {
                entries.insert(relative, QString::fromLatin1(
                                             QCryptographicHash::hash(readFile(entry.absoluteFilePath()),
                                                                      QCryptographicHash::Md5)
                                                 .toHex()));
            }
        }
    }
    return entries;
}

// Reports paths that were removed or whose value changed, then paths that were added. Each path
// appears once, because the two loops cover disjoint cases.
QStringList ProjectFixture::changedPaths(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QStringList paths;
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (!after.contains(it.key()) || after.value(it.key()) != it.value())
            paths << it.key();
    }
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (!before.contains(it.key()))
            paths << it.key();
    }
    paths.sort();
    return paths;
}

QByteArray ProjectFixture::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
