// BSPDataModel: design files and the configurators that edit them, the
// template files of a BSP and loading a template.

#include "projects/bsp/bspdatamodel.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/atomicfile.h"
#include "environment/installation/foldertrees.h"
#include "environment/installation/inimbarraenv.h"
#include "environment/packs_and_tools/itooldb.h"
#include "environment/packs_and_tools/program.h"
#include "environment/programs/programrunner.h"
#include "environment/programs/runner.h"
#include "projects/boundedread.h"
#include "projects/relativepaths.h"

#include <QFileInfo>

#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Tells whether a path lies in a hidden folder or is a hidden file under root by checking each
// component of its path relative to root for a leading dot. For example "src/.cache/design.c" is
// hidden, and so is any path outside root, because its relative path starts with "..".
bool isHiddenBelow(const QDir& root, const QString& path)
{
    const QStringList parts = root.relativeFilePath(path).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.startsWith(QLatin1Char('.')))
            return true;
    }
    return false;
}

} // namespace

// Rebuilds both configurator maps from scratch, so a failed scan leaves them cleared or partly
// filled rather than as they were. Returns true with empty maps when no design.nimbar is present,
// since configurators are only looked for beside a design.
bool BSPDataModel::scanDesignFiles(const QStringList& mpnList)
{
    m_configurators.clear();
    m_newConfigurators.clear();
    m_designFileFound = false;
    QMap<QString, QStringList> filesByExtension;
    // The walk takes no link out of the BSP: a configurator or "dravik-cli"
    // writes what it finds.
    for (const QString& path : filesBelow(m_bspDir, QStringLiteral("design.*"))) {
        if (isHiddenBelow(m_bspDir, path))
            continue;
        const QFileInfo info(path);
        // The name test is exact and case-sensitive. Each hit moves m_designDir to that file's
        // folder, and findConfigurators places the new design files it plans there.
        if (info.fileName() == QLatin1String("design.nimbar")) {
            m_designDir = QDir(info.absolutePath());
            m_designFileFound = true;
        }
        // Files are grouped by their complete suffix in lower case, so "design.NIMBAR" lands under
        // "nimbar" and "design.tar.gz" under "tar.gz". That key is what the tool database is asked
        // about.
        filesByExtension[info.completeSuffix().toLower()].append(info.absoluteFilePath());
    }
    if (!m_designFileFound)
        return true;
    return findConfigurators(mpnList, m_configuratorNames, filesByExtension, m_configurators, m_newConfigurators);
}

// Fills withFile with the enabled configurators that claim an extension found in the BSP, and
// withoutFile with enabled "bsp" programs that have no file yet; both are keyed by short name. The
// first pass must run first because it fills handled, which keeps a program that already has a
// file out of the second pass.
bool BSPDataModel::findConfigurators(const QStringList& mpnList, const QStringList& enabledNames,
                                     const QMap<QString, QStringList>& filesByExtension,
                                     QMap<QString, std::shared_ptr<BSPConfiguratorInfo>>& withFile,
                                     QMap<QString, std::shared_ptr<BSPConfiguratorInfo>>& withoutFile)
{
    const std::shared_ptr<const IToolDb> toolDb = m_env->toolDb();
    QVector<std::shared_ptr<const Program>> handled;
    for (auto it = filesByExtension.constBegin(); it != filesByExtension.constEnd(); ++it) {
        bool priorityFound = false;
        // The priority flag the database sets is not used here: every program returned for the
        // extension is considered, and several programs may share the same file.
        for (const auto& program : toolDb->programsForExtension(it.key(), priorityFound)) {
            if (!enabledNames.contains(program->shortName()))
                continue;
            // Two files with the same extension make the choice ambiguous, so the whole search
            // stops with a report. This is checked only once an enabled program claims the
            // extension.
            if (it.value().size() > 1)
                return report(QStringLiteral("The BSP contained multiple files named %1.").arg(it.value().first()));
            const QString& file = it.value().first();
            withFile.insert(program->shortName(),
                            std::make_shared<BSPConfiguratorInfo>(
                                it.key(), file, program, configuratorMacros(program->openFile(), file, mpnList)));
            if (!handled.contains(program))
                handled.append(program);
        }
    }
    for (const auto& program : toolDb->allPrograms()) {
        if (program->type() != QLatin1String("bsp") || !enabledNames.contains(program->shortName())
            || program->priorityExtensions().isEmpty() || handled.contains(program))
            continue;
        // A planned design file is named from the program's first listed extension, e.g.
        // "design.xyz" for extensions ["xyz", ...]. Its macros come from the new-file profile.
        const QString extension = program->extensions().value(0);
        const QString file = m_designDir.absoluteFilePath(QStringLiteral("design.") + extension);
        // The configurator makes the file: a link in its place must not lead it out.
        if (!staysInside(file, m_bspDir.absolutePath()))
            return report(QStringLiteral("The design file %1 is not in the BSP.").arg(file));
        withoutFile.insert(program->shortName(),
                           std::make_shared<BSPConfiguratorInfo>(
                               extension, file, program, configuratorMacros(program->newFile(), file, mpnList)));
    }
    return true;
}

// Starts the configurator with that short name on its design file without waiting for it. Only one
// runner may exist at a time. An entry with an existing file is preferred over a planned new one
// of the same name.
bool BSPDataModel::launchConfigurator(const QString& shortName)
{
    if (!isLoaded())
        return false;
    if (m_runner)
        return report(QStringLiteral("Please wait while the current operation completes."));
    std::shared_ptr<BSPConfiguratorInfo> entry = m_configurators.value(shortName);
    if (!entry)
        entry = m_newConfigurators.value(shortName);
    if (!entry)
        return report(QStringLiteral("There is no configurator with the short name '%1'").arg(shortName));
    m_runner = entry->program->createProfileRunner(Program::OpenProfile, m_env, entry->macros, m_errors, nullptr);
    // A null runner returns false with no report here; whatever went wrong is left to the error
    // list handed to createProfileRunner.
    if (!m_runner)
        return false;
    m_runner->runner()->setOutputMode(true, false);
    // This connection is what later calls runnerFinishedSlot and so releases m_runner; without it
    // the model would stay busy.
    connect(m_runner.get(), &ProgramRunner::finished, this, &BSPDataModel::runnerFinishedSlot);
    connect(m_runner.get(), &ProgramRunner::standardOutReady, this, &BSPDataModel::standardOutReadySlot);
    connect(m_runner.get(), &ProgramRunner::standardErrorReady, this, &BSPDataModel::standardErrorReadySlot);
    // Unlike the device change, this start does not wait; runnerFinishedSlot completes the run.
    m_runner->start(ProgramRunner::StartAttached);
    return true;
}

// Forwards the end of a configurator run, then on success rescans the design files, since the tool
// may have created one. designFilesChanged is emitted only when the configurator map differs in
// size, or in keys or entries compared pairwise in key order.
void BSPDataModel::runnerFinishedSlot(std::shared_ptr<const Program> program, bool success)
{
    Q_UNUSED(program)
    emit runnerFinished(success);
    if (success) {
        const QMap<QString, std::shared_ptr<BSPConfiguratorInfo>> before = m_configurators;
        // A failed rescan is signalled, yet the comparison and the release still run.
        if (!scanDesignFiles(mpnList()))
            emit errorDetected();
        bool changed = before.size() != m_configurators.size();
        for (auto a = before.constBegin(), b = m_configurators.constBegin(); !changed && a != before.constEnd();
             ++a, ++b)
            changed = a.key() != b.key() || a.value() != b.value();
        if (changed)
            emit designFilesChanged();
    }
    // Until here the model counts as running.
    releaseRunner();
}

// Passes the runner's output text on to the model's listeners without the program.
void BSPDataModel::standardOutReadySlot(std::shared_ptr<const Program> program, QString text)
{
    Q_UNUSED(program)
    emit standardOutReady(text);
}

void BSPDataModel::standardErrorReadySlot(std::shared_ptr<const Program> program, QString text)
{
    Q_UNUSED(program)
    emit standardErrorReady(text);
}

// Moves the BSP from one set of template files to another. Each set maps a destination relative to
// the BSP to a source relative to the template folder. Each old destination is checked and backed
// up when its BSP file no longer matches the old template. It is then kept, left to be replaced,
// or deleted when the new set drops it, and whatever remains in toCopy is copied last. Failures
// are reported while the other files go on, and the result is false if any failed.
bool BSPDataModel::applyTemplateFiles(const QHash<QString, QString>& oldSet, const QHash<QString, QString>& newSet,
                                      const QString& mpn)
{
    bool allHeld = true;
    const auto failed = [this, &allHeld](const QString& text) {
        report(text);
        allHeld = false;
    };
    const QString bspRoot = m_bspDir.absolutePath();
    const QString templateRoot = m_templateDir.absolutePath();
    // toCopy starts as the whole new set and shrinks as old destinations prove unchanged or unsafe
    // to replace. Destinations found only in the new set are always copied.
    QHash<QString, QString> toCopy = newSet;
    for (auto it = oldSet.constBegin(); it != oldSet.constEnd(); ++it) {
        const QString& destination = it.key();
        // Nothing outside the BSP is compared, backed up or deleted.
        if (!isRelativePathInside(destination) || !staysInside(destination, bspRoot)) {
            failed(QStringLiteral("The template file destination %1 is not in the BSP.").arg(destination));
            toCopy.remove(destination);
            continue;
        }
        const QString bspFile = cleanPathBelow(m_bspDir, destination);
        QByteArray bspBytes;
        // A BSP file that cannot be read, for example one that is absent, is neither backed up nor
        // deleted. If the new set holds it, it is still copied below.
        if (!readBspFile(bspFile, bspBytes))
            continue;

        // An old template file that cannot be read cannot show that the BSP
        // file is unchanged: it is backed up as a changed one is.
        QByteArray oldBytes;
        const bool oldReadable
            = staysInside(it.value(), templateRoot) && readBspFile(cleanPathBelow(m_templateDir, it.value()), oldBytes);
        // A backup is taken only when the BSP file differs from the old template or that template
        // cannot be read. An unchanged file is replaced or deleted without one.
        if (!oldReadable || oldBytes != bspBytes) {
            const QString backup = bspFile + QStringLiteral(".bak");
            QString reason;
            // The writer replaces what a link names: a ".bak" leading out is not written.
            const bool backupInside = staysInside(destination + QStringLiteral(".bak"), bspRoot);
            if (!backupInside)
                reason = QStringLiteral("it is not in the BSP");
            if (!backupInside || !writeFileAtomically(backup, bspBytes, &reason)) {
                // Without its backup the file stays as it is.
                failed(QStringLiteral("Cannot back up %1 to %2: %3").arg(bspFile, backup, reason));
                toCopy.remove(destination);
                continue;
            }
            report(QStringLiteral("Due to a manual edit or a template update since the BSP was created, '%1' does "
                                  "not match the version found in the template. A backup was placed in %1.bak.")
                       .arg(bspFile),
                   QueryAPIError::SeverityWarning);
        }

        // The destination goes on in the new set: its new template is read to decide whether a
        // copy is needed at all.
        const auto next = toCopy.constFind(destination);
        if (next != toCopy.constEnd()) {
            QByteArray newBytes;
            if (!staysInside(next.value(), templateRoot)
                || !readBspFile(cleanPathBelow(m_templateDir, next.value()), newBytes)) {
                // The BSP file stays rather than being lost to a copy that cannot succeed.
                failed(QStringLiteral("Cannot read the template file %1.")
                           .arg(cleanPathBelow(m_templateDir, next.value())));
                toCopy.remove(destination);
                continue;
            }
            // Identical bytes need no copy, so the file is left untouched.
            if (newBytes == bspBytes)
                toCopy.remove(destination);
            // Otherwise the copy below replaces the file whole.
            continue;
        }
        // The destination is absent from the new set, so its file is removed from the BSP after
        // any backup made above.
        if (!QFile::remove(bspFile))
            failed(QStringLiteral("Cannot delete %1.").arg(bspFile));
    }
    for (auto it = toCopy.constBegin(); it != toCopy.constEnd(); ++it) {
        QString reason;
        // copyTemplateFile takes the template-relative source, the BSP-relative destination and
        // the MPN.
        if (!copyTemplateFile(it.value(), it.key(), mpn, &reason))
            failed(QStringLiteral("Cannot copy the template file %1 to %2: %3")
                       .arg(m_templateDir.absoluteFilePath(it.value()), m_bspDir.absoluteFilePath(it.key()), reason));
    }
    return allHeld;
}

// Stores the device parameters and the template folder, then parses the template's props.json into
// a TemplateJson. A runtime_error from parsing becomes a report and a false result.
bool BSPDataModel::loadTemplate(const QString& folder, const QMap<QString, QHash<QString, QString>>& deviceParameters)
{
    m_deviceParameters = deviceParameters;
    m_templateDir = QDir(folder);
    try {
        m_templateJson = std::make_unique<TemplateJson>(m_templateDir.absoluteFilePath(QStringLiteral("props.json")));
    } catch (const std::runtime_error& error) {
        return report(QString::fromUtf8(error.what()));
    }
    return true;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
