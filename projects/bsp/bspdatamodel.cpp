/*
 * Holds the BSP model's state, its template copying, its creation from a template and its
 * configurator macro expansion. Failures go through report(), which appends an error and returns
 * false, so callers can return its result directly. createFromTemplate runs a fixed order: make
 * the TARGET_ folder, evaluate the loaded template for the MPN, copy its files, write asset
 * reference files, parse the new makefile, load indirect references, then update and save
 * props.json. A failure before the folder exists only clears the model; a later one goes through
 * failCreation, which also notes that the folder remains.
 */
#include "projects/bsp/bspdatamodel.h"

#include "assets/assetrequest.h"
#include "assets/latestlockmgr.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/atomicfile.h"
#include "environment/installation/foldertrees.h"
#include "environment/installation/inimbarraenv.h"
#include "environment/packs_and_tools/itooldb.h"
#include "environment/packs_and_tools/program.h"
#include "environment/programs/programrunner.h"
#include "manifests/manifestdb.h"
#include "projects/boundedread.h"
#include "projects/bspreferencefiles.h"
#include "projects/relativepaths.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>

#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Every BSP folder name starts with this prefix; createFromTemplate builds the folder name from it
// and refuses BSP names that already carry it.
const QString kTargetPrefix = QStringLiteral("TARGET_");

} // namespace

BSPDataModel::BSPDataModel(QueryAPIErrorList* errors, INimbarraEnv* env)
    : m_errors(errors)
    , m_env(env)
    , m_bspJson(errors)
    , m_templateDir(QString())
    , m_bspDir(QString())
    , m_designDir(QString())
{
    // Throws when no tool database is loaded; a missing program is no error here.
    m_deviceConfigurator = m_env->toolDb()->programByShortName(QStringLiteral("dravik-cli"));
}

BSPDataModel::~BSPDataModel() = default;

// Always returns false, so a check can end with return report(...); with no error list the message
// is dropped.
bool BSPDataModel::report(const QString& text, int severity)
{
    if (m_errors)
        m_errors->append(QueryAPIError(severity, text), false);
    return false;
}

// A model counts as loaded exactly while it has a BSP name, which createFromTemplate sets once the
// folder exists and clear() empties.
bool BSPDataModel::isLoaded()
{
    if (!m_bspName.isEmpty())
        return true;
    return report(QStringLiteral("The BSP must be loaded first."));
}

bool BSPDataModel::hasTemplate()
{
    if (m_templateJson)
        return true;
    return report(QStringLiteral("No BSP template is loaded."));
}

// Looking up an unknown MPN inserts an empty set, so the template is evaluated with no parameters
// instead of failing, and the map grows by one entry.
QHash<QString, QString> BSPDataModel::parametersOf(const QString& mpn)
{
    auto found = m_deviceParameters.find(mpn);
    if (found == m_deviceParameters.end())
        found = m_deviceParameters.insert(mpn, QHash<QString, QString>());
    return found.value();
}

std::shared_ptr<ManifestDb> BSPDataModel::manifestDatabase() const
{
    // The reference writers take the database as they take it from the
    // project; none of them changes it.
    return std::const_pointer_cast<ManifestDb>(m_env->manifestDb());
}

void BSPDataModel::releaseRunner()
{
    if (!m_runner)
        return;
    std::shared_ptr<ProgramRunner> finished = std::move(m_runner);
    m_runner.reset();
    // The lambda's copy keeps the runner alive until the queued call runs in the event loop, after
    // the current signal delivery has returned; isRunning() is already false by then.
    QMetaObject::invokeMethod(
        this, [finished] { Q_UNUSED(finished) }, Qt::QueuedConnection);
}

// Drops the loaded BSP's content but keeps the folders, the props.json model, the line ending, the
// deps folder name and any running runner as they are.
void BSPDataModel::clear()
{
    m_deviceParameters.clear();
    m_templateJson.reset();
    m_bspName.clear();
    m_deviceSupportLibrary.clear();
    m_makefileLines.clear();
    m_makefileAssignments.clear();
    m_dependencies.clear();
    m_configuratorNames.clear();
    m_configurators.clear();
    m_newConfigurators.clear();
}

// For example name BSP_DEFINES, operator "+=" and values A and B give "BSP_DEFINES+=A B"; nothing
// else of the original line is kept.
QString BSPDataModel::rebuiltLine(const QString& name, const MakefileAssignment& assignment) const
{
    return name + assignment.assignOperator + assignment.values.join(QLatin1Char(' '));
}

bool BSPDataModel::appendMakeVariable(const QString& name, const QStringList& values)
{
    // The next write of any variable takes these values into the file.
    if (!canWriteMakeValues(name, values))
        return false;
    appendMakeValues(name, values);
    return true;
}

void BSPDataModel::appendMakeValues(const QString& name, const QStringList& values)
{
    QVector<MakefileAssignment>& assignments = m_makefileAssignments[name];
    if (assignments.isEmpty()) {
        MakefileAssignment assignment;
        // The line index is taken before the append, so it is the index of the new last line.
        assignment.line = m_makefileLines.size();
        assignment.assignOperator = QStringLiteral(":=");
        assignments.append(assignment);
        m_makefileLines.append(name + QStringLiteral(":="));
    }
    // The first unconditional assignment gets the values; when every one is conditional, the first
    // one is used.
    int chosen = 0;
    for (int i = 0; i < assignments.size(); ++i) {
        if (!assignments.at(i).conditional) {
            chosen = i;
            break;
        }
    }
    MakefileAssignment& assignment = assignments[chosen];
    assignment.values += values;
    // The in-memory line is replaced whole, e.g. "X := a" with b appended becomes "X:=a b".
    m_makefileLines[assignment.line] = rebuiltLine(name, assignment);
}

QStringList BSPDataModel::additionalDevices()
{
    return makeVariableValues(QStringLiteral("ADDITIONAL_DEVICES"));
}

QStringList BSPDataModel::bspComponents()
{
    return makeVariableValues(QStringLiteral("BSP_COMPONENTS"));
}

QStringList BSPDataModel::bspDefines()
{
    return makeVariableValues(QStringLiteral("BSP_DEFINES"));
}

bool BSPDataModel::copyTemplateFile(const QString& source, const QString& destination, const QString& mpn,
                                    QString* reason)
{
    const auto fail = [reason](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    const QString bspRoot = m_bspDir.absolutePath();
    // The destination must be a relative path that stays in the BSP folder; the source is checked
    // only to stay in the template folder.
    if (!isRelativePathInside(destination) || !staysInside(destination, bspRoot))
        return fail(QStringLiteral("the destination '%1' leads outside the BSP folder").arg(destination));
    if (!staysInside(source, m_templateDir.absolutePath()))
        return fail(QStringLiteral("the source '%1' leads outside the template folder").arg(source));

    // The target's folder is created before the source is read, so a failed read can still leave a
    // new empty folder behind.
    const QString target = cleanPathBelow(m_bspDir, destination);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(target));
    const QString input = cleanPathBelow(m_templateDir, source);
    QByteArray bytes;
    switch (readBoundedFile(input, kMaxBspFileBytes, bytes)) {
    case BoundedRead::CannotOpen:
        return fail(QStringLiteral("cannot open %1").arg(input));
    case BoundedRead::TooLarge:
        return fail(QStringLiteral("%1 is larger than %2 bytes").arg(input).arg(kMaxBspFileBytes));
    case BoundedRead::Read:
        break;
    }
    // Byte for byte as the Latin-1 text would be: every other byte stays.
    bytes.replace(QByteArrayLiteral("$$TARGET_MPN$$"), mpn.toLatin1());

    QString why;
    const QFileInfo targetInfo(target);
    // isSymLink covers a dangling link, for which exists() is false; such a target also goes
    // through the atomic replace.
    if (targetInfo.exists() || targetInfo.isSymLink()) {
        // Replacing a BSP file: the old one stays whole when the write fails.
        if (!writeFileAtomically(target, bytes, &why))
            return fail(why);
        return true;
    }
    QFile output(target);
    // NewOnly fails when a file appeared at the target since the check above, instead of
    // overwriting it without the atomic path.
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return fail(output.errorString());
    }
    if (output.write(bytes) != bytes.size() || !output.flush()) {
        why = output.errorString();
        output.close();
        // A short write removes the partial new file, so a failed copy leaves no new file at the
        // target.
        output.remove();
        return fail(why);
    }
    return true;
}

bool BSPDataModel::failCreation(const QString& message)
{
    // An empty message adds nothing but the info note about the folder.
    if (!message.isEmpty())
        report(message);
    report(QStringLiteral("The incomplete BSP folder %1 was left on disk.").arg(m_bspDir.absolutePath()),
           QueryAPIError::SeverityInfo);
    clear();
    return false;
}

bool BSPDataModel::createFromTemplate(const QString& name, const QDir& parent, const QString& mpn,
                                      const QString& minTools, const QString& templateId,
                                      const QString& templateVersion)
{
    // Used only before the folder exists: it reports and clears but adds no note about a folder.
    const auto fail = [this](const QString& message) {
        report(message);
        clear();
        return false;
    };
    if (!m_templateJson)
        return fail(QStringLiteral("No BSP template is loaded."));
    // A name beginning with the prefix would give a folder named TARGET_TARGET_...
    if (name.startsWith(kTargetPrefix))
        return fail(QStringLiteral("BSP name %1 begins with %2.").arg(name, kTargetPrefix));
    if (!parent.exists())
        return fail(QStringLiteral("Directory %1 does not exist.").arg(parent.absolutePath()));
    const QString folderName = kTargetPrefix + name;
    // mkdir fails on an existing folder, so an earlier BSP of the same name is never reused or
    // overwritten; isPlainName is checked first on the full folder name.
    if (!isPlainName(folderName) || !QDir(parent.absolutePath()).mkdir(folderName))
        return fail(QStringLiteral("Cannot create %1 in %2.").arg(name, parent.absolutePath()));
    m_bspDir = QDir(QDir(parent.absolutePath()).absoluteFilePath(folderName));
    m_bspName = name;

    // From here on the new folder stays on disk whatever fails.
    TemplateJson::Result result;
    try {
        // Only std::runtime_error is caught here; its text becomes the reported message.
        result = m_templateJson->evaluate(parametersOf(mpn));
    } catch (const std::runtime_error& error) {
        return failCreation(QString::fromUtf8(error.what()));
    }
    if (result.filesInit.isEmpty())
        return failCreation(QStringLiteral("%1 has no files in the template asset to use to create the BSP.").arg(mpn));
    // Every copy is tried; a failed one fails the creation afterwards.
    if (!applyTemplateFiles(QHash<QString, QString>(), result.filesInit, mpn))
        return failCreation(QString());

    QVector<std::shared_ptr<const AssetRequest>> requests;
    // The first reference file that cannot be read stops the creation; requests read before it are
    // not written.
    for (const QString& entry : qAsConst(result.deps)) {
        const std::shared_ptr<AssetRequest> request
            = AssetRequest::readReferenceFile(cleanPathBelow(m_templateDir, entry), false, m_errors);
        if (!request)
            return failCreation(QString());
        requests.append(request);
    }

    const QDir depsFolder(m_bspDir.absoluteFilePath(QStringLiteral("deps/")));
    const std::shared_ptr<ManifestDb> db = manifestDatabase();
    const std::shared_ptr<LatestLockMgr> lockMgr = LatestLockMgr::create(depsFolder, db, m_errors);
    if (!writeAssetReferenceFiles(requests, depsFolder, lockMgr, db, m_errors, m_bspDir.absolutePath()))
        return failCreation(QString());

    // Emptied so the parse and the indirect references start from the new BSP alone, not from an
    // earlier model's lines or dependencies.
    m_makefileLines.clear();
    m_makefileAssignments.clear();
    m_dependencies.clear();
    if (!parseMakefile(false))
        return failCreation(QString());
    if (!AssetRequest::loadIndirectReferences(m_bspDir, m_dependencies, m_errors))
        return failCreation(QString());

    const QString jsonPath = m_bspDir.absoluteFilePath(QStringLiteral("props.json"));
    if (!m_bspJson.load(jsonPath))
        return failCreation(QStringLiteral("Cannot open %1.").arg(jsonPath));
    // The calls stop at the first that returns false, and nothing is saved then.
    if (!m_bspJson.depsDir(m_depsDirName) || !m_bspJson.setDependencies(m_dependencies)
        || !m_bspJson.setMinTools(minTools) || !m_bspJson.setTemplate(templateId, templateVersion))
        return failCreation(QStringLiteral("%1 is malformed and cannot be edited.").arg(jsonPath));
    if (!m_bspJson.save())
        return failCreation(QStringLiteral("Cannot save %1.").arg(jsonPath));
    return true;
}

QMap<QString, QString> BSPDataModel::configuratorMacros(const QString& argumentText, const QString& defaultDesignFile,
                                                        const QStringList& mpnList) const
{
    static const QRegularExpression findFile(QStringLiteral("\\$\\$FINDFILE:([^:]*):([^:]*):([^:]*)\\$\\$"));
    static const QRegularExpression extension(QStringLiteral("\\.([a-zA-Z0-9]+)"));
    static const QRegularExpression configuratorArguments(
        QStringLiteral("\\$\\$CFGARGS:([^:]*):([^:]*):([^:]*):([^:]*):([^:]*):([^:]*)\\$\\$"));

    QMap<QString, QString> macros;
    // For mpnList A, B, C: DEVICE is A, ADDITIONAL_DEVICES is "B,C" and MPN_LIST_OPT is
    // "--check-mpn-list A,B,C"; with an empty list none of the three is set.
    if (!mpnList.isEmpty()) {
        macros.insert(QStringLiteral("DEVICE"), mpnList.first());
        macros.insert(QStringLiteral("ADDITIONAL_DEVICES"), mpnList.mid(1).join(QLatin1Char(',')));
        macros.insert(QStringLiteral("MPN_LIST_OPT"),
                      QStringLiteral("--check-mpn-list ") + mpnList.join(QLatin1Char(',')));
    }
    macros.insert(QStringLiteral("DEVICE_SUPPORT_LIB"), m_deviceSupportLibrary);
    macros.insert(QStringLiteral("DEVICE_SUPPORT_LIB_OPT"), QStringLiteral("--library ") + m_deviceSupportLibrary);
    macros.insert(QStringLiteral("PROJECT_DIR"), m_designDir.absolutePath());

    // The first field of a FINDFILE macro picks the extension: "$$FINDFILE:*.cfg:x:y$$" gives
    // design.cfg in the design folder; without a macro or an extension the default file stays.
    QString designFile = defaultDesignFile;
    const QRegularExpressionMatch found = findFile.match(argumentText);
    if (found.hasMatch()) {
        const QRegularExpressionMatch ext = extension.match(found.captured(1));
        if (ext.hasMatch())
            designFile = m_designDir.absoluteFilePath(QStringLiteral("design.") + ext.captured(1));
    }
    macros.insert(QStringLiteral("FINDFILE"), designFile);

    // Fields four, two, five and three are used in that order, two and three as design-folder
    // paths: "$$CFGARGS:a:in.x:out.y:-i:-o:b$$" gives "-i <design>/in.x -o <design>/out.y"; fields
    // one and six are unused. Without a match there is no CFGARGS entry.
    const QRegularExpressionMatch arguments = configuratorArguments.match(argumentText);
    if (arguments.hasMatch()) {
        macros.insert(QStringLiteral("CFGARGS"),
                      QStringList {arguments.captured(4), m_designDir.absoluteFilePath(arguments.captured(2)),
                                   arguments.captured(5), m_designDir.absoluteFilePath(arguments.captured(3))}
                          .join(QLatin1Char(' ')));
    }
    return macros;
}

bool BSPDataModel::removeDesignFile(const QString& path)
{
    if (!isLoaded())
        return false;
    // Only the BSP's own files: the path may come from anywhere.
    if (!resolvesInside(path, m_bspDir.absolutePath()))
        return report(QStringLiteral("File %1 is not in the BSP.").arg(path));
    if (!QFile::remove(path))
        return report(QStringLiteral("File %1 did not exist.").arg(path));
    // The rescan runs before the signal, so listeners read the updated design files.
    scanDesignFiles(mpnList());
    emit designFilesChanged();
    return true;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
