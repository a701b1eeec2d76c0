#pragma once

#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>

class QTemporaryDir;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// Fresh folders "BSPfromMPN-XXXXXX" under the system's temporary folder for
// the BSP tool Tarvix to write a new BSP into, and the tool's path. Every
// folder it made goes, with its contents, when it is removed or when the
// storage is destroyed; nothing is deleted through a link, so a folder that
// was replaced by a link loses only the link. GUI thread only.
class TemporaryStorageBSPs : public QObject
{
    Q_OBJECT

public:
    explicit TemporaryStorageBSPs(QObject* parent = nullptr);
    ~TemporaryStorageBSPs() override;

    // The new folder's absolute path; empty when none could be made.
    QString createTemporaryDirectory();
    // Deletes the storage's folder of that path; false when it has none.
    bool removeTemporaryDirectory(QString path);

    void setBspTool(const QFileInfo& tool) { m_bspTool = tool; }
    QString bspToolPath() const { return m_bspTool.absoluteFilePath(); }

private:
    QFileInfo m_bspTool;
    QList<QTemporaryDir*> m_directories;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
