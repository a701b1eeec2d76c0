#pragma once

#include "environment/applications/appstructure.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class ManifestItem;

// Makes new applications from a template and a BSP, each a folder or a
// manifest item; made by INimbarraEnv::createApplicationCreator.
//
// A handler connected directly to one of its signals (`finishStep`,
// `startingGitCommand`, ...) must not destroy the creator or the environment
// that made it: the creation, with its project commits and asset jobs, goes
// on after the signal. Use deleteLater() or a queued connection.
class IApplicationCreator : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool createApplication(QDir templateFolder, QDir bspFolder, QDir targetDir, QString appName,
                                   QString bspName)
        = 0;
    virtual bool createApplication(std::shared_ptr<ManifestItem> templateItem, QDir bspFolder, QDir targetDir,
                                   QString appName, QString bspName)
        = 0;
    virtual bool createApplication(QDir templateFolder, std::shared_ptr<ManifestItem> bspItem, QDir targetDir,
                                   QString appName, QString bspName)
        = 0;
    virtual bool createApplication(std::shared_ptr<ManifestItem> templateItem, std::shared_ptr<ManifestItem> bspItem,
                                   QDir targetDir, QString appName, QString bspName)
        = 0;
    // Starts reading the structure of an existing application; appStructureReady follows.
    virtual bool loadAppStructure(QDir appDir) = 0;

signals:
    void applicationCreated(bool success);
    void streamStdout(QString msg);
    void streamStderr(QString msg);
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
    void startingGitCommand(QString text);
    void finishedGitCommand(QString text, bool success);
    void appStructureReady(bool success, tessaro::nbk::nbkqueryapi::AppStructure appStructure);
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
