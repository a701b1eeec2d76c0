#pragma once

#include "policy_app/keltrove/ikeltrovecontroller.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vxtest {

// An in-process tool driver. Every request is recorded as its command name
// followed by its arguments as text, e.g. {"createKeys", "T", "/p/policy.json", "7"},
// also when it is refused. The device and probe lists are answered at once;
// any other accepted command keeps the driver busy until the test calls finish().
class FakeKeltroveController : public nimbar::security::IKeltroveController
{
public:
    using IKeltroveController::IKeltroveController;

    void setLogger(nimbar::config_toolkit::IVxLog*) override { }
    bool isRunning() const override { return busy; }
    void setToolPath(const QString&) override { }
    bool lastStartFailed() const override { return false; }

    bool version() override { return start({QStringLiteral("version")}); }
    bool deviceList() override
    {
        if (!accept({QStringLiteral("deviceList")}))
            return false;
        emit finished(true);
        emit deviceListChanged(devices);
        return true;
    }
    bool probeList() override
    {
        if (!accept({QStringLiteral("probeList")}))
            return false;
        emit finished(true);
        emit probeListChanged(probes);
        return true;
    }
    bool createPolicyFiles(QString device, QString dir) override
    {
        return start({QStringLiteral("createPolicyFiles"), device, dir});
    }
    bool createKeys(QString device, QString policyFile, int keyId) override
    {
        return start({QStringLiteral("createKeys"), device, policyFile, QString::number(keyId)});
    }
    bool createCertificate(QString device, QString probe, nimbar::security::VxCertificateFields fields,
                           QString outputFile) override
    {
        return start({QStringLiteral("createCertificate"), device, probe, fields.subject, fields.country, fields.state,
                      fields.organization, fields.issuer, fields.privateKey,
                      nimbar::security::VxCertificateFields::encodingWord(fields.encoding), outputFile});
    }
    bool entranceExam(QString device, QString probe) override
    {
        return start({QStringLiteral("entranceExam"), device, probe});
    }
    bool eraseUserFlash(QString device, QString probe) override
    {
        return start({QStringLiteral("eraseUserFlash"), device, probe});
    }
    bool provisionDevice(QString device, QString probe, QString policyFile) override
    {
        return start({QStringLiteral("provisionDevice"), device, probe, policyFile});
    }
    bool reprovisionDevice(QString device, QString probe, QString policyFile) override
    {
        return start({QStringLiteral("reprovisionDevice"), device, probe, policyFile});
    }
    bool deviceInfo(QString device, QString probe) override
    {
        return start({QStringLiteral("deviceInfo"), device, probe});
    }
    bool readPublicKey(QString device, QString probe, int keyId, QString outputFile) override
    {
        return start({QStringLiteral("readPublicKey"), device, probe, QString::number(keyId), outputFile});
    }

    // Ends the command that runs, as the driver does when the tool exits.
    void finish(bool ok)
    {
        const bool wasBusy = busy;
        busy = false;
        if (wasBusy)
            emit runningChanged();
        emit finished(ok);
    }

    // The requests of one command, in the order made.
    QList<QStringList> requestsOf(const QString& command) const
    {
        QList<QStringList> found;
        for (const QStringList& request : requests) {
            if (request.value(0) == command)
                found << request;
        }
        return found;
    }

    QList<QStringList> requests;
    bool busy = false;
    bool acceptRequests = true;
    // Whether an accepted command (other than the lists) makes the driver busy.
    bool runs = true;
    QList<nimbar::security::VxDeviceInfo> devices;
    QList<nimbar::security::VxProbeInfo> probes;

private:
    bool accept(const QStringList& request)
    {
        requests << request;
        return !busy && acceptRequests;
    }
    bool start(const QStringList& request)
    {
        if (!accept(request))
            return false;
        if (runs) {
            busy = true;
            emit runningChanged();
        }
        return true;
    }
};

} // namespace vxtest
