#pragma once

#include "environment/installation/nbkcanceltoken.h"

#include <QDir>
#include <QObject>
#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Where a new application's starting tree comes from. `acquire` puts it
// into the application folder; the outcome is signalled by `appAcquired`
// (a folder source before `acquire` returns, a git source later).
class AppSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool acquire(QDir targetDir, NbkCancelToken::ptr_t cancelToken) = 0;
    virtual QString displayText() = 0;

signals:
    void appAcquired(bool success);
    void streamStdout(QString text);
    void streamStderr(QString text);
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
