// The project scan: asset references, search roots, ignore and add-me sets,
// BSPs and asset instances, and the lookups from an asset request to its
// folder in this project.

#include "environment/applications/projectinfo.h"

#include "assets/assetrequest.h"
#include "environment/applications/ignorefile.h"
#include "environment/applications/jsonobjectfile.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/platform/regularfile.h"
#include "manifests/assetinstance.h"
#include "manifests/bspinstance.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

const QString kTargetPrefix = QStringLiteral("TARGET_");
// Ignore files are a few lines; this bounds what a hostile one costs.
constexpr qint64 kMaxIgnoreFileBytes = 4 * 1024 * 1024;

bool backwardCompatibleSearch()
{
    return !qEnvironmentVariable("NBK_SEARCH_BACKWARD_COMPAT").isEmpty();
}

void appendError(QueryAPIErrorList* errors, int severity, const QString& message)
{
    if (errors)
        errors->append(QueryAPIError(severity, message), false);
}

// Holds a file "<name>.mk", or failing that "bsp.mk".
bool isBspFolderFor(const QFileInfo& folder, const QString& name)
{
    if (!folder.isDir())
        return false;
    const QDir dir(folder.absoluteFilePath());
    return QFileInfo(dir.filePath(name + QStringLiteral(".mk"))).isFile()
        || QFileInfo(dir.filePath(QStringLiteral("bsp.mk"))).isFile();
}

} // namespace

bool ProjectInfo::loadAssets(QueryAPIErrorList* errors, const QStringList& searchList, const QStringList& ignoreList)
{
    m_searchList = searchList;
    m_ignoreList = ignoreList;
    if (!m_depsDir.exists() && !QDir().mkpath(m_depsDir.absolutePath())) {
        appendError(errors, QueryAPIError::SeverityError, QStringLiteral("unable to create 'deps' folder"));
        return false;
    }
    m_assetRequests.clear();
    m_bsps.clear();
    m_assetInstances.clear();
    return scan(errors);
}

bool ProjectInfo::rescan(QueryAPIErrorList* errors)
{
    m_searchRoots.clear();
    m_ignoreSet.clear();
    m_addmeSet.clear();
    m_conflictingAssets.clear();
    m_assetRequests.clear();
    m_bsps.clear();
    m_assetInstances.clear();
    return scan(errors);
}

bool ProjectInfo::scan(QueryAPIErrorList* errors)
{
    if (!collectAssetRequests(errors))
        return false;
    collectSearchRoots();

    m_ignoreSet.clear();
    for (const QString& entry : qAsConst(m_ignoreList)) {
        if (entry.isEmpty())
            continue;
        const QFileInfo resolved(resolvePath(entry, m_projectDir));
        if (resolved.exists())
            m_ignoreSet.insert(resolved);
    }
    QueryAPIErrorList ignoreErrors;
    for (const QFileInfo& root : m_searchRoots.entries()) {
        const QFileInfo ignoreFile(QDir(root.absoluteFilePath()).filePath(QStringLiteral(".vxignore")));
        if (root.isDir() && ignoreFile.isFile())
            readIgnoreFile(ignoreFile.absoluteFilePath(), m_ignoreSet, &ignoreErrors);
    }
    if (!ignoreErrors.isEmpty()) {
        if (errors)
            errors->appendList(ignoreErrors, false);
        return false;
    }

    if (!findBsps(errors))
        return false;
    if (!readAssetInstances(errors))
        return false;
    QueryAPIErrorList discarded;
    applyActiveBspRules(&discarded);
    keepEffectiveAddme(errors);
    return true;
}

bool ProjectInfo::collectAssetRequests(QueryAPIErrorList* errors)
{
    QVector<QFileInfo> candidates;
    if (!backwardCompatibleSearch()) {
        for (const QDir* folder : {&m_depsDir, &m_libsDir}) {
            for (const QFileInfo& file :
                 folder->entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
                if (file.suffix() == QLatin1String("nbk"))
                    candidates.append(file);
            }
        }
    } else {
        QueryAPIErrorList walkErrors;
        const QRegularExpression pattern(QStringLiteral(".*\\.nbk$"));
        candidates = walkFrom(QFileInfo(m_projectDir.absolutePath()), false, FileSet(), &pattern, true, &walkErrors);
        if (!walkErrors.isEmpty()) {
            if (errors)
                errors->appendList(walkErrors, false);
            return false;
        }
    }

    bool result = true;
    const QFileInfo libs(m_libsDir.absolutePath());
    for (const QFileInfo& file : qAsConst(candidates)) {
        const bool inLibs = file.absolutePath() == libs.absoluteFilePath() || isInside(file, libs);
        const bool direct = !inLibs && !file.fileName().endsWith(QLatin1String(".nbkx"));
        const std::shared_ptr<AssetRequest> request
            = AssetRequest::readReferenceFile(file.absoluteFilePath(), direct, errors);
        if (!request) {
            result = false;
            continue;
        }
        const QString name = request->name();
        int existing = -1;
        for (int i = 0; i < m_assetRequests.size(); ++i) {
            if (m_assetRequests.at(i)->name() == name) {
                existing = i;
                break;
            }
        }
        if (existing < 0) {
            if (!m_conflictingAssets.contains(name))
                m_assetRequests.append(request);
        } else {
            m_assetRequests.remove(existing);
            m_conflictingAssets.insert(name);
        }
    }
    for (const QString& name : qAsConst(m_conflictingAssets)) {
        appendError(errors, QueryAPIError::SeverityError,
                    QStringLiteral("Found conflicting asset '%1' in several .nbk files. All '%1' assets will be "
                                   "discarded.")
                        .arg(name));
    }
    return result;
}

void ProjectInfo::collectSearchRoots()
{
    m_searchRoots.clear();
    if (m_dataVersion == 2 && !m_combined)
        m_searchRoots.insert(QFileInfo(resolvePath(QStringLiteral("../bsps"), m_projectDir)));
    if (!m_appPath.isEmpty()) {
        if (QFileInfo::exists(m_appPath))
            m_searchRoots.insert(QFileInfo(m_appPath));
    } else {
        m_searchRoots.insert(QFileInfo(m_projectDir.absolutePath()));
    }
    for (const QString& entry : qAsConst(m_searchList)) {
        if (entry.isEmpty())
            continue;
        const QFileInfo resolved(resolvePath(entry, m_projectDir));
        if (resolved.exists())
            m_searchRoots.insert(resolved);
    }
    const QString activeName = kTargetPrefix + m_target;
    for (bool localPass : {true, false}) {
        for (const auto& request : qAsConst(m_assetRequests)) {
            if ((request->locationKind() == LocationLocal) != localPass)
                continue;
            if (request->isBsp() && request->name() != activeName)
                continue;
            const QFileInfo folder(assetPath(*request));
            if (folder.isDir())
                m_searchRoots.insert(folder);
        }
    }
}

void ProjectInfo::readIgnoreFile(const QString& path, FileSet& target, QueryAPIErrorList* errors) const
{
    QFile file(path);
    if (!openRegularFileForReading(file, QIODevice::ReadOnly | QIODevice::Text)) {
        appendError(errors, QueryAPIError::SeverityError,
                    QStringLiteral("cannot open file '%1' for reading").arg(path));
        return;
    }
    if (file.size() > kMaxIgnoreFileBytes) {
        appendError(errors, QueryAPIError::SeverityError,
                    QStringLiteral("the vxignore file '%1' is larger than %2 bytes").arg(path).arg(kMaxIgnoreFileBytes));
        return;
    }
    const QDir folder = QFileInfo(path).absoluteDir();
    const auto assetFolder = [this](const QString& name) { return assetPathByName(name); };
    QTextStream stream(&file);
    QString line;
    qint64 read = 0;
    while (stream.readLineInto(&line) && (read += line.size() + 1) <= kMaxIgnoreFileBytes) {
        bool invalid = false;
        const QString text = expandIgnoreLine(line, assetFolder, &invalid);
        if (invalid) {
            appendError(errors, QueryAPIError::SeverityError,
                        QStringLiteral("the vxignore file '%1' contains a line '%2' that is invalid")
                            .arg(path, line.trimmed()));
            continue;
        }
        if (text.isEmpty())
            continue;
        const QFileInfo resolved(resolvePath(text, folder));
        if (resolved.exists())
            target.insert(resolved);
    }
}

bool ProjectInfo::findBsps(QueryAPIErrorList* errors)
{
    bool result = true;
    for (const QFileInfo& root : m_searchRoots.entries()) {
        if (!root.isDir())
            continue;
        const QString parentName = QFileInfo(root.absolutePath()).fileName();
        const QString ownName = root.fileName();
        if (parentName.startsWith(kTargetPrefix) && isBspFolderFor(root, parentName.mid(kTargetPrefix.size()))) {
            if (!addBsp(QDir(root.absoluteFilePath()), errors))
                result = false;
        } else if (ownName.startsWith(kTargetPrefix) && isBspFolderFor(root, ownName.mid(kTargetPrefix.size()))) {
            if (!addBsp(QDir(root.absoluteFilePath()), errors))
                result = false;
        }
    }

    const QRegularExpression pattern(QStringLiteral("TARGET_.*"));
    QueryAPIErrorList walkErrors;
    QVector<QFileInfo> candidates;
    if (!backwardCompatibleSearch()) {
        candidates = findDirsInProject(pattern, &walkErrors);
        candidates += findDirsInBspDir(pattern, &walkErrors);
    } else {
        candidates = findInSearchRoots(true, pattern, false, QString(), &walkErrors);
    }
    if (walkErrors.countOfType(QueryAPIError::SeverityError) > 0) {
        if (errors)
            errors->appendList(walkErrors, false);
        return false;
    }
    for (const QFileInfo& candidate : qAsConst(candidates)) {
        if (isBspFolderFor(candidate, candidate.fileName().mid(kTargetPrefix.size()))
            && !addBsp(QDir(candidate.absoluteFilePath()), errors)) {
            result = false;
        }
    }
    return result;
}

bool ProjectInfo::addBsp(const QDir& folder, QueryAPIErrorList* errors)
{
    if (hasBspDirectory(folder))
        return true;
    const std::shared_ptr<BspInstance> bsp = BspInstance::fromDirectory(errors, folder);
    if (!bsp)
        return false;
    if (!m_conflictingAssets.contains(kTargetPrefix + bsp->name()))
        m_bsps.append(bsp);
    return true;
}

void ProjectInfo::insertOptions(const QJsonValue& opt, const QDir& folder, bool* hadIgnore)
{
    const QJsonObject options = opt.toObject();
    const auto insertEach = [&folder](const QJsonValue& list, FileSet& target) {
        bool any = false;
        for (const QJsonValue& element : list.toArray()) {
            if (!element.isString())
                continue;
            any = true;
            const QFileInfo resolved(resolvePath(element.toString(), folder));
            if (resolved.exists())
                target.insert(resolved);
        }
        return any;
    };
    const bool ignored = insertEach(options.value(QStringLiteral("ignore")), m_ignoreSet);
    insertEach(options.value(QStringLiteral("addme")), m_addmeSet);
    if (hadIgnore)
        *hadIgnore = ignored;
}

bool ProjectInfo::readAssetInstances(QueryAPIErrorList* errors)
{
    bool result = true;
    for (const auto& request : qAsConst(m_assetRequests)) {
        const QString path = assetPath(*request);
        if (!QFileInfo::exists(path))
            continue;
        const QDir folder(path);
        const std::shared_ptr<AssetInstance> instance = createAssetInstance(errors, folder);
        if (!instance) {
            result = false;
            continue;
        }
        bool hadIgnore = false;
        insertOptions(instance->properties().value(QStringLiteral("opt")), folder, &hadIgnore);
        if (hadIgnore && QFileInfo::exists(folder.filePath(QStringLiteral(".vxignore")))) {
            appendError(errors, QueryAPIError::SeverityWarning,
                        QStringLiteral("%1: .vxignore should not be used with opt.ignore").arg(folder.path()));
        }
        m_assetInstances.append(instance);
    }
    return result;
}

void ProjectInfo::applyActiveBspRules(QueryAPIErrorList* errors)
{
    for (const QFileInfo& file : findInActiveBsp(QRegularExpression(QStringLiteral("\\.vxignore")), errors))
        readIgnoreFile(file.absoluteFilePath(), m_ignoreSet, errors);
    const std::shared_ptr<BspInstance> bsp = activeBsp();
    if (!bsp || findAssetByDirectory(bsp->directory()))
        return;
    const QDir folder(bsp->directoryPath());
    const QString props = folder.filePath(QStringLiteral("props.json"));
    if (!QFileInfo::exists(props))
        return;
    QJsonObject object;
    QString error;
    if (!readJsonObjectFile(props, object, error)) {
        appendError(errors, QueryAPIError::SeverityError,
                    QStringLiteral("%1: %2").arg(QFileInfo(props).fileName(), error));
        return;
    }
    insertOptions(object.value(QStringLiteral("opt")), folder, nullptr);
}

void ProjectInfo::keepEffectiveAddme(QueryAPIErrorList* errors)
{
    FileSet kept;
    for (const QFileInfo& entry : m_addmeSet.entries()) {
        bool effective = m_ignoreSet.contains(entry);
        for (auto it = m_ignoreSet.begin(); !effective && it != m_ignoreSet.end(); ++it)
            effective = isInside(entry, *it);
        if (effective)
            kept.insert(entry);
        else
            appendError(errors, QueryAPIError::SeverityDebug,
                        QStringLiteral("addme path has no effect: %1").arg(entry.filePath()));
    }
    m_addmeSet = kept;
}

std::shared_ptr<AssetRequest> ProjectInfo::findAssetByDirectory(const QDir& folder) const
{
    const QString wanted = folder.absolutePath();
    for (const auto& request : m_assetRequests) {
        if (request->resolvedPath(m_projectDir, m_libsDir, m_sharedDir, m_globalDir) == wanted)
            return request;
    }
    return nullptr;
}

QString ProjectInfo::assetParentDirOf(const AssetRequest& request) const
{
    return request.parentDirectory(m_projectDir, m_libsDir, m_sharedDir, m_globalDir);
}

QString ProjectInfo::assetPath(const AssetRequest& request) const
{
    return assetParentDirOf(request) + QLatin1Char('/')
        + request.directoryName(m_projectDir, m_libsDir, m_sharedDir, m_globalDir);
}

QString ProjectInfo::assetParentDirByName(const QString& name) const
{
    for (const auto& request : m_assetRequests) {
        if (request->name() == name)
            return assetParentDirOf(*request);
    }
    return QString();
}

QString ProjectInfo::assetPathByName(const QString& name) const
{
    for (const auto& request : m_assetRequests) {
        if (request->name() == name)
            return assetPath(*request);
    }
    return QString();
}

QString ProjectInfo::assetParentDir(const AssetRequest& request, const QString& project, const QString& local,
                                    const QString& shared, const QString& global)
{
    return request.parentDirectory(QDir(project), QDir(local), QDir(shared), QDir(global));
}

QString ProjectInfo::assetDirName(const AssetRequest& request, const QString& project, const QString& local,
                                  const QString& shared, const QString& global)
{
    return request.directoryName(QDir(project), QDir(local), QDir(shared), QDir(global));
}

QString ProjectInfo::assetPathIn(const AssetRequest& request, const QString& project, const QString& local,
                                 const QString& shared, const QString& global)
{
    return assetParentDir(request, project, local, shared, global) + QLatin1Char('/')
        + assetDirName(request, project, local, shared, global);
}

std::shared_ptr<AssetInstance> createAssetInstance(QueryAPIErrorList* errors, const QDir& folder)
{
    auto instance = std::make_shared<AssetInstance>();
    if (!instance->load(errors, QDir(folder.absolutePath())))
        return nullptr;
    return instance;
}

bool loadIndirectReferences(const std::shared_ptr<Instance>& instance,
                            QVector<std::shared_ptr<const AssetRequest>>& requests, QueryAPIErrorList* errors)
{
    if (!instance)
        return false;
    return AssetRequest::loadIndirectReferences(instance->directory(), requests, errors);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
