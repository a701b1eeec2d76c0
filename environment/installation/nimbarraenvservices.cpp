// Services of NimbarraEnv beyond loading. Those that need the application,
// manifest, macro and content classes answer "not available" until that work
// is in the library: a plain error entry and no object, never a pretended
// result.

#include "environment/installation/nimbarraenv.h"

#include "environment/installation/errorreporting.h"
#include "manifests/manifestwriter.h"

#include <QFileInfo>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

void NimbarraEnv::reportNotAvailable(QueryAPIErrorList& errors, const QString& what)
{
    const QString message = what + QStringLiteral(" is not available in this version of nbkqueryapi.");
    errors.append(QueryAPIError(QueryAPIError::SeverityError, message), false);
    logMessage(QueryAPIError::SeverityError, message);
}

bool NimbarraEnv::findApplicationDir(const QString& path, QString& applicationDir)
{
    Q_UNUSED(path)
    applicationDir.clear();
    reportNotAvailable(m_errors, QStringLiteral("findApplicationDir"));
    return false;
}

bool NimbarraEnv::flushAppInfo()
{
    if (!m_appInfo)
        return true;
    reportNotAvailable(m_errors, QStringLiteral("flushAppInfo"));
    return false;
}

bool NimbarraEnv::runCodeGenerators(QueryAPIErrorList& errors, const QString& pass,
                                    std::shared_ptr<const ProjectInfo> project)
{
    Q_UNUSED(pass)
    Q_UNUSED(project)
    reportNotAvailable(errors, QStringLiteral("runCodeGenerators"));
    return false;
}

QString NimbarraEnv::evaluateMacros(QueryAPIErrorList& errors, std::shared_ptr<const Tool> tool, const QString& text,
                                    const QString& projectName)
{
    Q_UNUSED(tool)
    Q_UNUSED(text)
    Q_UNUSED(projectName)
    reportNotAvailable(errors, QStringLiteral("evaluateMacros"));
    return QString();
}

std::shared_ptr<GlobalContentMgr> NimbarraEnv::globalContentMgr()
{
    if (!isDataLoaded(LoadFlags::MANIFEST_DATA)) {
        m_errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                      QStringLiteral("Unable to initialize global content directory because the "
                                                     "manifest data is not loaded.")),
                        false);
        return nullptr;
    }
    reportNotAvailable(m_errors, QStringLiteral("globalContentMgr"));
    return nullptr;
}

std::shared_ptr<ILocalContentStorage> NimbarraEnv::localContentStorage()
{
    reportNotAvailable(m_errors, QStringLiteral("localContentStorage"));
    return nullptr;
}

QString NimbarraEnv::docsDir()
{
    QString folder = m_toolsDirPath;
    Version version = m_toolsVersion;
    if (folder.isEmpty()) {
        // Look without adopting: a later load still resolves on its own.
        QString source;
        if (!resolveToolsDir(folder, source) || !parseToolsVersion(folder, version))
            return QString();
    }
    const QString candidate
        = QStringLiteral("%1/docs_%2.%3").arg(QFileInfo(folder).absolutePath()).arg(version.major).arg(version.minor);
    return QFileInfo(candidate).isDir() ? candidate : QString();
}

QFileInfo NimbarraEnv::docLandingPage()
{
    const QString docs = docsDir();
    if (docs.isEmpty())
        return QFileInfo();
    const QFileInfo page(docs + QStringLiteral("/doc_landing.html"));
    return page.exists() ? page : QFileInfo();
}

std::unique_ptr<IManifestWriter> NimbarraEnv::createManifestWriter()
{
    return std::make_unique<ManifestWriter>();
}

std::shared_ptr<ProjectChangeMgr> NimbarraEnv::createProjectChangeMgr(std::shared_ptr<const ProjectInfo> project,
                                                                      int32_t verbosity)
{
    Q_UNUSED(project)
    Q_UNUSED(verbosity)
    if (!m_manifestDb) {
        m_errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                      QStringLiteral("The manifest db is not loaded but it is needed for the "
                                                     "ProjectChangeMgr. Unable to create a ProjectChangeMgr for "
                                                     "this project.")),
                        false);
        return nullptr;
    }
    reportNotAvailable(m_errors, QStringLiteral("createProjectChangeMgr"));
    return nullptr;
}

std::shared_ptr<IApplicationCreator>
NimbarraEnv::createApplicationCreator(bool synchronous, NbkCancelToken::ptr_t token, int32_t verbosity)
{
    Q_UNUSED(synchronous)
    Q_UNUSED(token)
    Q_UNUSED(verbosity)
    reportNotAvailable(m_errors, QStringLiteral("createApplicationCreator"));
    return nullptr;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
