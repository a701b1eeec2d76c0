/*
 * Resolves the three per-user content folders: each comes from its environment variable when that
 * is set and non-empty, and otherwise from a fixed sub-folder name in the per-user environment
 * folder.
 */
#include "environment/installation/contentfolders.h"

#include "environment/installation/wellknownfolders.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

QString variableOrUserFolder(const char* variable, const QString& name)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty())
        return value;
    // A variable that is set but empty falls through to here, just as an unset one does.
    return userEnvironmentDir().absoluteFilePath(name);
}

} // namespace

QString globalContentDir()
{
    return variableOrUserFolder("VX_GETLIBS_GLOBAL_PATH", QStringLiteral("global"));
}

QString lcsDir()
{
    return variableOrUserFolder("TEST_LCS_DIR", QStringLiteral("lcs"));
}

QString offlineContentDir()
{
    return variableOrUserFolder("VX_GETLIBS_OFFLINE_PATH", QStringLiteral("offline"));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
