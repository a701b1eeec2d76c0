#include "shared_widgets/boards/temporarystoragebsps.h"

#include <QDir>
#include <QTemporaryDir>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

TemporaryStorageBSPs::TemporaryStorageBSPs(QObject* parent)
    : QObject(parent)
{ }

TemporaryStorageBSPs::~TemporaryStorageBSPs()
{
    // Each folder is deleted with its contents; links in it are removed, not
    // followed.
    qDeleteAll(m_directories);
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
    m_directories.append(directory);
    return directory->path();
}

bool TemporaryStorageBSPs::removeTemporaryDirectory(QString path)
{
    for (int i = 0; i < m_directories.size(); ++i) {
        if (m_directories.at(i)->path() == path) {
            delete m_directories.takeAt(i);
            return true;
        }
    }
    return false;
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
