// BSPDataModel: the device change through "dravik-cli", the component and
// define questions of the template, and the device-support description.

#include "projects/bsp/bspdatamodel.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/atomicfile.h"
#include "environment/packs_and_tools/program.h"
#include "environment/programs/programrunner.h"
#include "environment/programs/runner.h"
#include "projects/boundedread.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// A device name goes to the tool as one argument of a comma-separated list.
bool isDeviceName(const QString& name)
{
    // A comma or any white space would split one name into several arguments, and a leading '-'
    // would be read as an option. For example "MCU1" passes, while "MCU1 MCU2", "A,B", "-x" and ""
    // fail.
    static const QRegularExpression forbidden(QStringLiteral("[,\\s]"));
    return !name.isEmpty() && !name.startsWith(QLatin1Char('-')) && !forbidden.match(name).hasMatch();
}

} // namespace

// Picks the device-support library that the device tool receives as "--library", then loads the
// template. With a props.json in the Kivra folder, the library is two paths joined by a comma, the
// device data folder's props.json first. Otherwise it is Kivra's devicesupport.xml. An empty Kivra
// folder leaves the library as it was.
bool BSPDataModel::setDeviceSupport(const QString& deviceDataFolder, const QString& templateFolder,
                                    const QString& kivraFolder,
                                    const QMap<QString, QHash<QString, QString>>& deviceParameters)
{
    if (!kivraFolder.isEmpty()) {
        const QDir kivra(kivraFolder);
        const QString props = QStringLiteral("props.json");
        const QString description = QStringLiteral("devicesupport.xml");
        if (QFileInfo::exists(kivra.filePath(props)))
            m_deviceSupportLibrary
                = QDir(deviceDataFolder).absoluteFilePath(props) + QLatin1Char(',') + kivra.absoluteFilePath(props);
        else if (QFileInfo::exists(kivra.filePath(description)))
            m_deviceSupportLibrary = kivra.absoluteFilePath(description);
        else
            return report(QStringLiteral("Kivra contained neither %1 nor %2").arg(props, description));
    }
    return loadTemplate(templateFolder, deviceParameters);
}

// Evaluates the template for the first MPN and appends its questions to out, all component
// questions before all define questions; out is not cleared first. Needs a loaded BSP and a
// template.
bool BSPDataModel::questions(const QStringList& mpnList, QVector<BspQuestion>& out)
{
    if (!isLoaded() || !hasTemplate())
        return false;
    if (mpnList.isEmpty())
        return report(QStringLiteral("The BSP has no device."));
    TemplateJson::Result result;
    try {
        result = m_templateJson->evaluate(parametersOf(mpnList.first()));
    } catch (const std::runtime_error& error) {
        return report(QString::fromUtf8(error.what()));
    }
    for (const QVector<TemplateJson::Question>* list : {&result.components, &result.defines}) {
        for (const TemplateJson::Question& question : *list) {
            BspQuestion entry;
            entry.isComponent = question.isComponent;
            entry.display = question.display;
            entry.description = question.description;
            entry.required = question.required;
            entry.options = question.options;
            out.append(entry);
        }
    }
    return true;
}

// Gathers the template files of the options chosen in components and defines: a component
// question's options are looked up in components, a define question's in defines. When two chosen
// options name the same destination, the one met later wins.
QHash<QString, QString> BSPDataModel::questionFiles(const QVector<BspQuestion>& questions,
                                                    const QStringList& components, const QStringList& defines) const
{
    QHash<QString, QString> files;
    for (const BspQuestion& question : questions) {
        const QStringList& chosen = question.isComponent ? components : defines;
        for (const TemplateJson::Option& option : question.options) {
            if (!chosen.contains(option.name))
                continue;
            for (auto it = option.files.constBegin(); it != option.files.constEnd(); ++it)
                files.insert(it.key(), it.value());
        }
    }
    return files;
}

// answers[i] answers questions[i]. Fewer answers than questions leave the rest alone, and an empty
// answer removes the option chosen so far. For each question, the chosen option is swapped in
// BSP_COMPONENTS or BSP_DEFINES, and the template files move from the old option's set to the new
// one's. The makefile is written once at the end.
bool BSPDataModel::setAnswers(const QVector<BspQuestion>& questions, const QVector<QString>& answers)
{
    if (!isLoaded())
        return false;
    if (answers.size() > questions.size())
        return report(QStringLiteral("More answers than questions."));
    // Every answer goes into the makefile: one it cannot hold stops all of them.
    bool writable = true;
    for (int i = 0; i < answers.size(); ++i) {
        // Empty answers are not checked, as they write nothing. The check runs for each answer
        // even after an earlier one failed, so every bad answer is reported.
        if (!answers.at(i).isEmpty())
            writable = canWriteMakeValues(questions.at(i).isComponent ? QStringLiteral("BSP_COMPONENTS")
                                                                      : QStringLiteral("BSP_DEFINES"),
                                          {answers.at(i)})
                && writable;
    }
    if (!writable)
        return false;
    bool filesHeld = true;
    for (int i = 0; i < answers.size(); ++i) {
        const BspQuestion& question = questions.at(i);
        const QString& answer = answers.at(i);
        const QString variable
            = question.isComponent ? QStringLiteral("BSP_COMPONENTS") : QStringLiteral("BSP_DEFINES");
        QHash<QString, QString> oldFiles;
        bool found = false;
        auto assignments = m_makefileAssignments.find(variable);
        if (assignments != m_makefileAssignments.end()) {
            // An assignment holds this question's choice when one of its values is an option name;
            // the first matching option in the question's order is taken.
            for (MakefileAssignment& assignment : assignments.value()) {
                const auto chosen = std::find_if(question.options.cbegin(), question.options.cend(),
                                                 [&assignment](const TemplateJson::Option& option) {
                                                     return assignment.values.contains(option.name);
                                                 });
                if (chosen == question.options.cend())
                    continue;
                found = true;
                oldFiles = chosen->files;
                // An unchanged answer keeps its line. applyTemplateFiles then gets the same set
                // twice and only backs up or refreshes files.
                if (chosen->name == answer)
                    continue;
                assignment.values.removeOne(chosen->name);
                if (!answer.isEmpty())
                    assignment.values.append(answer);
                // Only this line is rebuilt; other assignments' line indices stay valid because no
                // line is added or removed.
                m_makefileLines[assignment.line] = rebuiltLine(variable, assignment);
            }
        }
        // When the makefile held none of the options, a non-empty answer is added as a new value.
        if (!found && !answer.isEmpty())
            appendMakeValues(variable, {answer});
        QHash<QString, QString> newFiles;
        for (const TemplateJson::Option& option : question.options) {
            if (option.name == answer) {
                newFiles = option.files;
                break;
            }
        }
        // Written so that applyTemplateFiles runs for every question, with failures gathered into
        // filesHeld.
        filesHeld = applyTemplateFiles(oldFiles, newFiles, firstMpn()) && filesHeld;
    }
    return writeMakefile() && filesHeld;
}

// Runs "dravik-cli" on the design file to set the device to device plus the comma-separated
// additional devices, and waits for it. It returns true without running anything when the BSP has
// no design.nimbar. Exit code 1 or an abnormal end counts as failure and restores the design file
// as read beforehand. Exit code 2 succeeds with a warning.
bool BSPDataModel::runDeviceChange(const QString& device, const QString& additionalDevices)
{
    if (m_runner)
        return report(QStringLiteral("Please wait while the current operation completes."));
    // e.g. device "A" with additionalDevices "B,C" gives ["A","B","C"], later passed as "A,B,C".
    QStringList devices {device};
    if (!additionalDevices.isEmpty())
        devices += additionalDevices.split(QLatin1Char(','));
    for (const QString& name : qAsConst(devices)) {
        if (!isDeviceName(name))
            return report(QStringLiteral("Invalid device name '%1'.").arg(name));
    }
    // The scan refreshes m_designDir and m_designFileFound, which decide whether the tool runs and
    // on which file.
    if (!scanDesignFiles({device, additionalDevices}))
        return false;
    // Empty configurator maps say only that none is enabled: the design file
    // itself decides whether the tool must change it.
    if (!m_designFileFound)
        return true;
    if (!m_deviceConfigurator)
        return report(QStringLiteral("The device configuration program dravik-cli is not in the tool database."));

    const QString designFile = m_designDir.absoluteFilePath(QStringLiteral("design.nimbar"));
    QByteArray designBytes;
    // The bytes read before the run are what a failed run restores. If they could not be read,
    // nothing is restored.
    const bool designKept = readBspFile(designFile, designBytes);
    const QStringList arguments {QStringLiteral("--build"),      designFile,
                                 QStringLiteral("--library"),    m_deviceSupportLibrary,
                                 QStringLiteral("--set-device"), devices.join(QLatin1Char(',')),
                                 QStringLiteral("--force")};
    m_runner = m_deviceConfigurator->createRunner(arguments);
    Runner* runner = m_runner->runner();
    runner->setOutputMode(true, false);
    // A tool that hangs is ended with whatever it started.
    runner->setTimeLimit(m_deviceChangeTimeLimitMs);
    connect(m_runner.get(), &ProgramRunner::standardOutReady, this, &BSPDataModel::standardOutReadySlot);
    connect(m_runner.get(), &ProgramRunner::standardErrorReady, this, &BSPDataModel::standardErrorReadySlot);
    m_runner->start(ProgramRunner::StartAndWait);

    // A tool that did not start, crashed or ran out of time did not change
    // the device, whatever number its end left behind.
    const bool normalExit = runner->exitedNormally();
    const int exitCode = runner->exitCode();
    releaseRunner();
    if (!normalExit || exitCode == 1) {
        QString reason;
        if (designKept && !writeFileAtomically(designFile, designBytes, &reason))
            report(QStringLiteral("The design file %1 could not be restored: %2").arg(designFile, reason));
        return report(QStringLiteral("Changing devices failed."));
    }
    if (exitCode == 2)
        report(QStringLiteral("Run dravik and fix all of the discrepancies between the old and new MCUs."),
               QueryAPIError::SeverityWarning);
    return true;
}

// Changes the BSP's device. It records the template files of the current selection, writes the new
// make variables and runs the device tool. It then moves the template files from the old device's
// set to the new one's and updates the capabilities in props.json. With noCurrentSelection the old
// set is empty, so no old file is compared or deleted. A failure in the variables or the tool puts
// the makefile back as it was.
bool BSPDataModel::changeDevice(const QString& newDevice, const QString& additionalDevices,
                                const QMap<QString, QStringList>& variables, const QStringList& enabledNames,
                                const QStringList& capabilitiesToRemove, const QStringList& capabilitiesToAdd,
                                bool noCurrentSelection)
{
    if (!isLoaded())
        return false;
    if (m_runner)
        return report(QStringLiteral("Please wait while the current operation completes."));
    if (!hasTemplate())
        return false;

    const QString questionsFailed = QStringLiteral("The component/define questions could not be retrieved.");
    QHash<QString, QString> oldQuestionFiles;
    // The current answers are read from the makefile under the old device, before any variable
    // changes.
    if (!noCurrentSelection) {
        QVector<BspQuestion> current;
        if (!questions(mpnList(), current))
            return report(questionsFailed);
        oldQuestionFiles = questionFiles(current, bspComponents(), bspDefines());
    }
    TemplateJson::Result oldResult;
    TemplateJson::Result newResult;
    try {
        if (!noCurrentSelection)
            oldResult = m_templateJson->evaluate(parametersOf(firstMpn()));
        newResult = m_templateJson->evaluate(parametersOf(newDevice));
    } catch (const std::runtime_error& error) {
        return report(QString::fromUtf8(error.what()));
    }

    // These snapshots of the parsed makefile and of its bytes, taken before any variable is
    // written, are what the failure branch restores.
    const QStringList linesBefore = m_makefileLines;
    const QMap<QString, QVector<MakefileAssignment>> assignmentsBefore = m_makefileAssignments;
    const QString makefile = m_bspDir.absoluteFilePath(QStringLiteral("bsp.mk"));
    QByteArray makefileBytes;
    const bool makefileKept = readBspFile(makefile, makefileBytes);
    // The enabled configurator names are set before runDeviceChange because its design scan uses
    // them.
    m_configuratorNames = enabledNames;
    if (!setMakeVariables(variables) || !runDeviceChange(newDevice, additionalDevices)) {
        // The parsed state is restored first, so the fallback writeMakefile writes the old lines.
        m_makefileLines = linesBefore;
        m_makefileAssignments = assignmentsBefore;
        // Byte for byte as it was, whatever line ending or final break it had.
        QString reason;
        if (!makefileInBsp()) {
            // Reported; what the link names is not written.
        } else if (makefileKept) {
            if (!writeFileAtomically(makefile, makefileBytes, &reason))
                report(QStringLiteral("The makefile %1 could not be written: %2").arg(makefile, reason));
        } else {
            // No bytes were read before, so the old lines are written with the file's recorded
            // line ending.
            writeMakefile();
        }
        return false;
    }

    // Question files overlay the device files: where both name a destination, the question's
    // source wins.
    QHash<QString, QString> oldFiles = oldResult.files;
    for (auto it = oldQuestionFiles.constBegin(); it != oldQuestionFiles.constEnd(); ++it)
        oldFiles.insert(it.key(), it.value());
    QVector<BspQuestion> next;
    // The questions are asked again under the new device, whose options and files may differ.
    if (!questions(mpnList(), next))
        return report(questionsFailed);
    QHash<QString, QString> newFiles = newResult.files;
    const QHash<QString, QString> newQuestionFiles = questionFiles(next, bspComponents(), bspDefines());
    for (auto it = newQuestionFiles.constBegin(); it != newQuestionFiles.constEnd(); ++it)
        newFiles.insert(it.key(), it.value());
    if (!applyTemplateFiles(oldFiles, newFiles, newDevice))
        return false;

    QStringList capabilities;
    if (!m_bspJson.capabilities(capabilities))
        return false;
    for (const QString& capability : capabilitiesToRemove)
        capabilities.removeAll(capability);
    capabilities += capabilitiesToAdd;
    // Every copy of a removed capability goes, the added ones join, and the list is saved sorted.
    std::sort(capabilities.begin(), capabilities.end());
    return m_bspJson.setCapabilities(capabilities) && m_bspJson.save();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
