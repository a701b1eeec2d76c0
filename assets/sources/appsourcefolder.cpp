/*
 * Copies a template folder into a new application folder, following links, then deletes the copied
 * launch configurations. `acquire` reports the outcome three ways before it returns: through
 * `streamStdout`, through `appAcquired` and as its return value. Failures and left-out links go to
 * the optional error list, and `displayText` shows the source path.
 */
#include "assets/sources/appsourcefolder.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/foldertrees.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

AppSourceFolder::AppSourceFolder(QueryAPIErrorList* errors, const QDir& folder)
    : mDir(folder)
    , mErrors(errors)
{ }

bool AppSourceFolder::acquire(QDir targetDir, NbkCancelToken::ptr_t cancelToken)
{
    Q_UNUSED(cancelToken)
    const QString source = mDir.absolutePath();
    const QString target = targetDir.absolutePath();
    emit streamStdout(tr("Copying %1 to %2.").arg(source, target));
    QString text;
    bool result = false;
    QStringList leftOut;
    QStringList unreadable;
    // The copy fills `leftOut` and `unreadable`, but only one of them is reported: left-out links
    // when the copy succeeded, unreadable names when it failed.
    if (copyDirectory(mDir, targetDir, false, TreeLinks::Follow, &leftOut, nullptr, &unreadable)) {
        // A copy that succeeded still fails as a whole when the launch configurations cannot be
        // removed from the target.
        if (removeTreeNoFollow(targetDir.absoluteFilePath(QStringLiteral(".nbkLaunchConfigs")))) {
            text = tr("Copied %1 to %2.").arg(source, target);
            result = true;
            // The application does not hold what those links name.
            if (!leftOut.isEmpty() && mErrors)
                mErrors->append(
                    QueryAPIError(QueryAPIError::SeverityWarning, leftOutLinksWarning(source, target, leftOut)), false);
        } else {
            text = QStringLiteral("Error copying %1 to %2. Failed to cleanup Launch Configs in the destination "
                                  "folder '%2'")
                       .arg(source, target);
        }
    } else {
        text = QStringLiteral("Error copying %1 to %2.").arg(source, target);
        if (!unreadable.isEmpty() && mErrors)
            mErrors->append(
                QueryAPIError(QueryAPIError::SeverityError, unreadableNamesError(source, target, unreadable)), false);
    }
    // Every failure adds this summary. When unreadable names stopped the copy, the summary follows
    // the error that lists them, so the list gets two entries.
    if (!result && mErrors)
        mErrors->append(QueryAPIError(QueryAPIError::SeverityError, text), false);
    emit streamStdout(text);
    emit appAcquired(result);
    return result;
}

QString AppSourceFolder::displayText()
{
    return mDir.absolutePath();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
