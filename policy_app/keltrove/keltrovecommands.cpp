/*
 * Builds each Keltrove command line as a Line value: the arguments that follow the program, the
 * folder to run in, and whether the line is echoed to the log. Nothing here starts a process. Two
 * helpers give the shared shapes of commands that go through a probe, and policyProjectDirectory
 * picks the working folder for commands that take a policy file.
 */
#include "policy_app/keltrove/keltrovecommands.h"

#include <QDir>
#include <QFileInfo>

namespace nimbar {
namespace security {

namespace {

const QString kNoInteraction = QStringLiteral("--no-interactive-mode");
const QString kLogFileOff = QStringLiteral("--logfile-off");
const QString kTarget = QStringLiteral("--target");
const QString kPolicy = QStringLiteral("--policy");
const QString kProbeId = QStringLiteral("--probe-id");

// "--no-interactive-mode --target <device> <command> --probe-id <probe>", the
// shape of every command that talks to a device through a probe.
QStringList probeCommand(const QString& device, const QString& command, const QString& probe)
{
    return {kNoInteraction, kTarget, device, command, kProbeId, probe};
}

QStringList policyProbeCommand(const QString& device, const QString& policyFile, const QString& command,
                               const QString& probe)
{
    return {kNoInteraction, kTarget, device, kPolicy, policyFile, command, kProbeId, probe};
}

} // namespace

// The only line without --no-interactive-mode; it is echoed, and the driver scans its output for
// the version.
KeltroveCommands::Line KeltroveCommands::version()
{
    return {{kLogFileOff, QStringLiteral("version")}, QString(), true};
}

KeltroveCommands::Line KeltroveCommands::deviceList()
{
    // Not echoed: the driver runs this for its own device cache, and its stdout goes to a parser
    // rather than to the log.
    return {{kNoInteraction, kLogFileOff, QStringLiteral("device-list"), QStringLiteral("--extended")}, QString(),
            false};
}

KeltroveCommands::Line KeltroveCommands::probeList()
{
    // Not echoed, like the device list; the driver parses each stdout line as a probe.
    return {{kNoInteraction, kLogFileOff, QStringLiteral("probe-list")}, QString(), false};
}

KeltroveCommands::Line KeltroveCommands::createPolicyFiles(const QString& device, const QString& dir)
{
    // Runs in dir itself; after it finishes, the driver looks for the created files in dir/policy.
    return {{kNoInteraction, kTarget, device, QStringLiteral("init")}, dir, true};
}

KeltroveCommands::Line KeltroveCommands::createKeys(const QString& device, const QString& policyFile, int keyId)
{
    QStringList arguments {kNoInteraction,
                           kTarget,
                           device,
                           kPolicy,
                           policyFile,
                           QStringLiteral("create-keys"),
                           QStringLiteral("--overwrite")};
    // Only a key id of 0 or more adds --kid: keyId 3 appends "--kid 3", while keyId -1 appends
    // nothing.
    if (keyId >= 0)
        arguments << QStringLiteral("--kid") << QString::number(keyId);
    // The tool runs in the folder above the policy file's folder, not in the folder that holds the
    // file.
    return {arguments, policyProjectDirectory(policyFile), true};
}

KeltroveCommands::Line KeltroveCommands::createCertificate(const QString& device, const QString& probe,
                                                           const VxCertificateFields& fields,
                                                           const QString& outputFile)
{
    QStringList arguments = probeCommand(device, QStringLiteral("create-certificate"), probe);
    // Each value follows its flag as one separate argument, so values with spaces need no quoting;
    // an empty field still yields an empty argument after its flag.
    arguments << QStringLiteral("--name") << outputFile << QStringLiteral("--encoding")
              << VxCertificateFields::encodingWord(fields.encoding) << QStringLiteral("--subject-name")
              << fields.subject << QStringLiteral("--country") << fields.country << QStringLiteral("--state")
              << fields.state << QStringLiteral("--organization") << fields.organization
              << QStringLiteral("--issuer-name") << fields.issuer << QStringLiteral("--private-key")
              << fields.privateKey;
    return {arguments, QString(), true};
}

KeltroveCommands::Line KeltroveCommands::entranceExam(const QString& device, const QString& probe)
{
    return {probeCommand(device, QStringLiteral("entrance-exam"), probe), QString(), true};
}

KeltroveCommands::Line KeltroveCommands::eraseUserFlash(const QString& device, const QString& probe)
{
    // The same entrance-exam line as entranceExam with --erase-flash appended; QStringList's <<
    // returns the extended list, which the braces then take.
    return {probeCommand(device, QStringLiteral("entrance-exam"), probe) << QStringLiteral("--erase-flash"),
            QString(), true};
}

KeltroveCommands::Line KeltroveCommands::provisionDevice(const QString& device, const QString& probe,
                                                         const QString& policyFile)
{
    return {policyProbeCommand(device, policyFile, QStringLiteral("provision-device"), probe),
            policyProjectDirectory(policyFile), true};
}

KeltroveCommands::Line KeltroveCommands::reprovisionDevice(const QString& device, const QString& probe,
                                                           const QString& policyFile)
{
    return {policyProbeCommand(device, policyFile, QStringLiteral("re-provision-device"), probe),
            policyProjectDirectory(policyFile), true};
}

KeltroveCommands::Line KeltroveCommands::deviceInfo(const QString& device, const QString& probe)
{
    return {probeCommand(device, QStringLiteral("device-info"), probe), QString(), true};
}

KeltroveCommands::Line KeltroveCommands::readPublicKey(const QString& device, const QString& probe, int keyId,
                                                       const QString& outputFile)
{
    // The working folder is outputFile's folder made absolute, so a relative outputFile is
    // resolved against the configurator's current folder.
    return {probeCommand(device, QStringLiteral("read-public-key"), probe)
                << QStringLiteral("--key-id") << QString::number(keyId) << QStringLiteral("--key-format")
                << QStringLiteral("pem") << QStringLiteral("--out-file") << outputFile,
            QFileInfo(outputFile).absolutePath(), true};
}

QString KeltroveCommands::policyProjectDirectory(const QString& policyFile)
{
    // For /work/proj/policy/p.json the folder is /work/proj/policy and the answer is /work/proj.
    const QString folder = QFileInfo(policyFile).absolutePath();
    // For a file directly under a root, such as /p.json, the folder is the root and is returned as
    // it stands.
    if (QDir(folder).isRoot())
        return folder;
    return QFileInfo(folder).absolutePath();
}

} // namespace security
} // namespace nimbar
