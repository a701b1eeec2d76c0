#pragma once

#include "policy_app/keltrove/vxcertificatefields.h"

#include <QString>
#include <QStringList>

namespace nimbar {
namespace security {

// Every Keltrove command line the configurator builds, as pure functions:
// what "Provision" (or any other command) runs is read here. The driver
// (KeltroveController) only refuses, installs its output handlers and starts
// what these return.
class KeltroveCommands
{
public:
    struct Line
    {
        // After the program.
        QStringList arguments;
        // Empty: the configurator's current folder when the command starts.
        QString workingDirectory;
        // Whether the command line is written to the log before it starts.
        bool echo = true;
    };

    static Line version();
    static Line deviceList();
    static Line probeList();
    // Runs in `dir`, the new project's folder.
    static Line createPolicyFiles(const QString& device, const QString& dir);
    // A negative key id creates every key.
    static Line createKeys(const QString& device, const QString& policyFile, int keyId);
    static Line createCertificate(const QString& device, const QString& probe, const VxCertificateFields& fields,
                                  const QString& outputFile);
    static Line entranceExam(const QString& device, const QString& probe);
    static Line eraseUserFlash(const QString& device, const QString& probe);
    static Line provisionDevice(const QString& device, const QString& probe, const QString& policyFile);
    static Line reprovisionDevice(const QString& device, const QString& probe, const QString& policyFile);
    static Line deviceInfo(const QString& device, const QString& probe);
    // Runs in the output file's folder.
    static Line readPublicKey(const QString& device, const QString& probe, int keyId, const QString& outputFile);

    // The folder above the policy's folder, where the tool looks for the
    // project; at a file-system root the folder itself.
    static QString policyProjectDirectory(const QString& policyFile);
};

} // namespace security
} // namespace nimbar
