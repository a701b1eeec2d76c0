#include "shared_widgets/boards/temporarystoragebsps.h"

#include "environment/installation/foldertrees.h"

#include <QDir>
#include <QTemporaryDir>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

namespace {

// Deletes the folder and what it holds without following any link. The tool
// writing into it may have put a link to another folder in its place, and
// QTemporaryDir would empty that folder and leave the link.
void removeFolder(QTemporaryDir* directory)
{
    nbkqueryapi::removeTreeNoFollow(directory->path());
    delete directory;
}

} // namespace

TemporaryStorageBSPs::TemporaryStorageBSPs(QObject* parent)
    : QObject(parent)
{ }

TemporaryStorageBSPs::~TemporaryStorageBSPs()
{
    // Each folder is deleted with its contents; links, in it or in its
    // place, are removed, not followed.
    for (QTemporaryDir* directory : qAsConst(m_directories))
        removeFolder(directory);
    m_directories.clear();
}

QString TemporaryStorageBSPs::createTemporaryDirectory()
{
    // Qt answers an empty path when the temporary folder (TMPDIR) does not
    // exist; the template would then name a folder at the file system's root.
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty())
        return QString();
    auto* directory = new QTemporaryDir(temporary + QStringLiteral("/BSPfromMPN-XXXXXX"));
    if (!directory->isValid()) {
        delete directory;
        return QString();
    }
    directory->setAutoRemove(false);
    m_directories.append(directory);
    return directory->path();
}

bool TemporaryStorageBSPs::removeTemporaryDirectory(QString path)
{
    for (int i = 0; i < m_directories.size(); ++i) {
        if (m_directories.at(i)->path() == path) {
            removeFolder(m_directories.takeAt(i));
            return true;
        }
    }
    return false;
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
