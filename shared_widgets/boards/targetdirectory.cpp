/*
 * Finds the one TARGET_ sub-folder left in a folder, and loads a BSP from a folder with every
 * exception turned into an entry in an error list. The two functions share no state.
 */
#include "shared_widgets/boards/targetdirectory.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/bspinstance.h"

#include <QDirIterator>
#include <QFileInfo>

#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

using nbkqueryapi::QueryAPIError;

QString findTargetDirectory(QString directory)
{
    // A folder that was replaced by a link names another folder: no BSP of its own.
    const QFileInfo folder(directory);
    if (folder.isSymLink() || !folder.isDir())
        return QString();
    // Links to folders are left out of the listing, so a link named TARGET_X neither counts as the
    // BSP nor as a second sub-folder.
    QDirIterator entries(directory, QDir::Dirs | QDir::NoSymLinks | QDir::NoDot | QDir::NoDotDot);
    if (!entries.hasNext())
        return QString();
    entries.next();
    const QString name = entries.fileName();
    // A second entry fails the check, so a folder holding both TARGET_A and TARGET_B gives an
    // empty result, as does one holding only "build".
    if (!name.startsWith(QStringLiteral("TARGET_")) || entries.hasNext())
        return QString();
    return directory + QLatin1Char('/') + name;
}

std::shared_ptr<nbkqueryapi::BspInstance> loadBspInstance(nbkqueryapi::QueryAPIErrorList& errors, const QDir& directory)
{
    try {
        // Both catch branches below append one error-severity entry, with false as the second
        // argument, and fall through to the null return.
        return nbkqueryapi::BspInstance::fromDirectory(&errors, directory);
    } catch (const std::runtime_error& error) {
        errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                    QStringLiteral("Runtime error: %1").arg(QString::fromUtf8(error.what()))),
                      false);
    } catch (...) {
        errors.append(QueryAPIError(QueryAPIError::SeverityError, QStringLiteral("An unknown exception occurred")),
                      false);
    }
    return nullptr;
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
