#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class ProjectChangeMgr;

// Where a new application's BSP comes from. `acquire` queues it in one
// project's change manager, makes it the active target and refreshes the
// dependencies; failures are the manager's messages.
class BspSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool acquire(std::shared_ptr<ProjectChangeMgr> projectChangeMgr) = 0;
    virtual QString displayText() = 0;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
