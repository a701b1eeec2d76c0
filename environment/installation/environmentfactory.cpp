/*
 * Entry points of the library. createNimbarraEnv registers the query API resources once per
 * process, turns argv into Qt strings and builds a NimbarraEnv, catching any std::exception so
 * that nothing throws out of it. destroyNimbarraEnv deletes the result. Two folder tests classify
 * application and BSP folders by the makefiles they hold.
 */
#include "environment/installation/environmentfactory.h"

#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierror.h"
#include "environment/errors_and_log/queryapiresources.h"
#include "environment/installation/nimbarraenv.h"

#include <QFileInfo>
#include <QStringList>

#include <exception>
#include <mutex>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

INimbarraEnv* createNimbarraEnv(int32_t apiVersion, int32_t argc, char** argv)
{
    // call_once runs the registration once even when several threads create environments at the
    // same time. It runs before the version check, so a refused version still registers.
    static std::once_flag resourcesOnce;
    std::call_once(resourcesOnce, [] { registerQueryApiResources(); });

    if (apiVersion != 0)
        return nullptr;

    QStringList arguments;
    // A null argv counts as no arguments, whatever argc says.
    for (int32_t i = 0; argv && i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    try {
        return new NimbarraEnv(arguments);
    } catch (const std::exception& e) {
        Logger logger;
        logger.beginMessage(LogMessage(QueryAPIError::SeverityFatal, 0))
            << QStringLiteral("Failed to create the INimbarraEnv object.");
        logger.end(EndLine) << e.what();
        logger.end(EndLine);
        logger.end(EndMessage);
        return nullptr;
    }
}

INimbarraEnv* createNimbarraEnv(int32_t apiVersion)
{
    return createNimbarraEnv(apiVersion, 0, nullptr);
}

void destroyNimbarraEnv(INimbarraEnv* env)
{
    delete env;
}

bool isNimbarraEnvHeld(const INimbarraEnv* env)
{
    const auto* own = dynamic_cast<const NimbarraEnv*>(env);
    return own && own->heldOutside();
}

bool isApplicationDirectory(const QDir& dir)
{
    // QDir name filters match without regard to letter case unless asked to.
    return !dir.entryList({QStringLiteral("makefile")}, QDir::Files).isEmpty();
}

bool isBspDirectory(const QDir& dir)
{
    const QString prefix = QStringLiteral("TARGET_");
    const QString name = dir.dirName();
    if (!dir.exists() || !name.startsWith(prefix))
        return false;
    // For example, a folder TARGET_board qualifies when it holds board.mk or bsp.mk. mid drops the
    // seven characters of the prefix.
    return QFileInfo(dir.filePath(name.mid(prefix.size()) + QStringLiteral(".mk"))).isFile()
        || QFileInfo(dir.filePath(QStringLiteral("bsp.mk"))).isFile();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
