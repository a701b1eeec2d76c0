#pragma once

#include "policy_app/keltrove/vxcertificatefields.h"
#include "policy_app/keltrove/vxdeviceinfo.h"
#include "policy_app/keltrove/vxprobeinfo.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace nimbar {
namespace config_toolkit {
class IVxLog;
}

namespace security {

// The provisioning tool as the main window sees it: one command at a time,
// each ending in exactly one finished().
//
// Every command request answers whether it was accepted. A refused request
// (another command runs) logs why and emits nothing. An accepted request may
// emit finished() before it returns (a device list served from the cache, a
// refused value). A caller that wants the end of its own command uses runThen
// below rather than connecting by hand.
class IKeltroveController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void setLogger(config_toolkit::IVxLog* logger) = 0;
    virtual bool isRunning() const = 0;
    virtual void setToolPath(const QString& path) = 0;
    // True when the last command that got as far as starting the program
    // could not start it (not found, not executable).
    virtual bool lastStartFailed() const = 0;

public slots:
    virtual bool version() = 0;
    virtual bool deviceList() = 0;
    virtual bool probeList() = 0;
    virtual bool createPolicyFiles(QString device, QString dir) = 0;
    virtual bool createKeys(QString device, QString policyFile, int keyId) = 0;
    virtual bool createCertificate(QString device, QString probe, nimbar::security::VxCertificateFields fields,
                                   QString outputFile)
        = 0;
    virtual bool entranceExam(QString device, QString probe) = 0;
    virtual bool eraseUserFlash(QString device, QString probe) = 0;
    virtual bool provisionDevice(QString device, QString probe, QString policyFile) = 0;
    virtual bool reprovisionDevice(QString device, QString probe, QString policyFile) = 0;
    virtual bool deviceInfo(QString device, QString probe) = 0;
    virtual bool readPublicKey(QString device, QString probe, int keyId, QString outputFile) = 0;

signals:
    // The running state changed; read isRunning().
    void runningChanged();
    // True when the tool ran and exited normally with exit code 0.
    void finished(bool successful);
    void deviceListChanged(QList<nimbar::security::VxDeviceInfo> deviceFamilies);
    void probeListChanged(QList<nimbar::security::VxProbeInfo> probes);
};

// Makes `request` (one command request of `driver`) and, when the driver
// accepts it, runs `then(successful)` once, on that command's finished(),
// while `context` lives. A refused request leaves nothing connected, and a
// command started from inside `then` does not run `then` again. Answers what
// the request answered.
bool runThen(IKeltroveController* driver, QObject* context, const std::function<bool()>& request,
             std::function<void(bool successful)> then);

} // namespace security
} // namespace nimbar
