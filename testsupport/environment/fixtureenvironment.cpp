/*
 * A real environment, built over a fixture installation, fills FixtureEnvironment's tool database
 * once; isDataLoaded and the two database accessors then answer from what has been set. loadTools
 * passes the installation's folders as "@NAME=value" program arguments, loads packs and tools
 * synchronously, copies out the tool database, the tools version and the tools path, then destroys
 * the real environment. Warnings about those overrides are filtered out only while this runs.
 */
#include "testsupport/environment/fixtureenvironment.h"

#include "environment/installation/environmentfactory.h"
#include "environment/packs_and_tools/itooldb.h"
#include "manifests/imanifestwriter.h"
#include "manifests/manifestdb.h"
#include "testsupport/environment/fixtureinstallation.h"

#include <QList>
#include <QVector>

#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// The real environment says where its overrides came from; loading a fixture
// is no news.
QtMessageHandler g_previousHandler = nullptr;

// Only warnings starting with one of the two prefixes are dropped; every other message goes to the
// handler installed before, when there is one.
void quietOverrides(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg
        && (message.startsWith(QLatin1String("TESTVAR OVERRIDE: "))
            || message.startsWith(QLatin1String("PackScanner: using the "))))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

FixtureEnvironment::FixtureEnvironment() = default;

FixtureEnvironment::~FixtureEnvironment() = default;

void FixtureEnvironment::loadTools(const FixtureInstallation& installation)
{
    // The byte arrays own the text and `argv` points into them, so both must live until
    // createNimbarraEnv returns; "prog" fills the place of the program name.
    QList<QByteArray> arguments {"prog", "@TEST_TOOLS_DIR=" + installation.toolsDir().toLocal8Bit(),
                                 "@TEST_CVN_USER_DIR=" + installation.userRegistryDir().toLocal8Bit(),
                                 "@TEST_CVN_ALL_DIR=" + installation.allUsersRegistryDir().toLocal8Bit()};
    QVector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.append(argument.data());
    // The filter is in place only around creation and loading and is removed right after, so the
    // test's own warnings still show.
    g_previousHandler = qInstallMessageHandler(quietOverrides);
    // A null environment counts as a failed load, so env is never used when it is null.
    INimbarraEnv* env = createNimbarraEnv(0, argv.size(), argv.data());
    const bool loaded
        = env && env->loadEnvironmentData(LoadFlags::SYNCHRONOUS | LoadFlags::NBK_PACKS | LoadFlags::TOOLS);
    qInstallMessageHandler(g_previousHandler);
    // qFatal aborts the run, so the lines below only run after a successful load.
    if (!loaded)
        qFatal("FixtureEnvironment: the tools of %s did not load", qPrintable(installation.toolsDir()));
    // The shared pointer keeps the tool database alive after the environment that made it is
    // destroyed.
    m_toolDb = env->toolDb();
    m_toolsVersion = env->toolsVersion();
    m_toolsDir = env->toolsDirPath();
    destroyNimbarraEnv(env);
}

bool FixtureEnvironment::isDataLoaded(LoadFlags flags) const
{
    int32_t loaded = 0;
    // A tool database counts for both TOOLS and NBK_PACKS because loadTools always loads them
    // together.
    if (m_toolDb)
        loaded |= static_cast<int32_t>(LoadFlags::TOOLS) | static_cast<int32_t>(LoadFlags::NBK_PACKS);
    if (m_manifestDb)
        loaded |= static_cast<int32_t>(LoadFlags::MANIFEST_DATA);
    // SYNCHRONOUS says how to load, not what, so it is masked out. TOOLS|SYNCHRONOUS with only a
    // tool database gives wanted TOOLS inside loaded TOOLS|NBK_PACKS: true. MANIFEST_DATA with no
    // manifest database gives false, and NONE gives 0 == 0: true.
    const int32_t wanted = static_cast<int32_t>(flags) & ~static_cast<int32_t>(LoadFlags::SYNCHRONOUS);
    return (wanted & loaded) == wanted;
}

std::shared_ptr<const ManifestDb> FixtureEnvironment::manifestDb() const
{
    if (!m_manifestDb)
        throw std::runtime_error(
            "Retrieving the manifest database, but it was not requested in the call to loadEnvironmentData()");
    return m_manifestDb;
}

std::shared_ptr<const IToolDb> FixtureEnvironment::toolDb() const
{
    if (!m_toolDb)
        throw std::runtime_error(
            "Retrieving the tools database, but it was not requested in the call to loadEnvironmentData()");
    return m_toolDb;
}

std::unique_ptr<IManifestWriter> FixtureEnvironment::createManifestWriter()
{
    // Always null: this environment has no writer.
    return nullptr;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
