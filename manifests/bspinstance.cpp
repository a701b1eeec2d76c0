/*
 * Builds BSP instances from folders on disk and decides whether a BSP can take a manifest item.
 * fromDirectory runs the base load, names the instance after its folder, sets the format from
 * which files are present, reads "props.json" into a BspJson and builds the provided capability
 * set from that document. copyFrom and cloneWithName carry these fields over to copies.
 * supportsItem picks its rule by format: the item's generation numbers for format 0, capability
 * matching for the others. The free functions map a folder to a BSP name and search upward from a
 * file for the folder that holds "bsp.mk".
 */
#include "manifests/bspinstance.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/capabilitiesprovider.h"
#include "manifests/manifestitem.h"
#include "projects/bspjson.h"

#include <QFileInfo>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// bspNameFromDirectory strips this prefix, so "TARGET_FOO" yields "FOO".
const QString kTargetPrefix = QStringLiteral("TARGET_");

} // namespace

BspInstance::BspInstance(QueryAPIErrorList* errors)
    : m_errors(errors)
{ }

QVariant BspInstance::emptyValue() const
{
    return QVariant();
}

BspInstance::~BspInstance() = default;

void BspInstance::copyFrom(const Instance& other)
{
    // The BSP fields are copied only from another BspInstance; for any other Instance they keep
    // their values and only the base copy runs.
    if (const auto* bsp = dynamic_cast<const BspInstance*>(&other)) {
        m_provided = bsp->m_provided;
        m_bspJson = bsp->m_bspJson;
        m_format = bsp->m_format;
        m_name = bsp->m_name;
    }
    Instance::copyFrom(other);
}

std::shared_ptr<BspInstance> BspInstance::cloneWithName(const QString& name) const
{
    auto clone = std::make_shared<BspInstance>(m_errors);
    clone->copyFrom(*this);
    // Set after copyFrom, which would otherwise overwrite it with the source's name.
    clone->m_name = name;
    return clone;
}

std::shared_ptr<BspInstance> BspInstance::fromDirectory(QueryAPIErrorList* errors, const QDir& directory)
{
    auto instance = std::make_shared<BspInstance>(errors);
    // Fails before any BSP file is checked when the base load fails.
    if (!instance->load(errors, directory))
        return nullptr;
    instance->m_name = bspNameFromDirectory(directory);
    const QString propsPath = directory.filePath(QStringLiteral("props.json"));
    const bool hasProps = QFileInfo::exists(propsPath);
    // Format 1 needs both files. A folder with "props.json" but no "bsp.mk" gets 0.
    instance->m_format = hasProps && QFileInfo::exists(directory.filePath(QStringLiteral("bsp.mk"))) ? 1 : 0;

    // The document loads a missing file as an empty one; a BSP needs the file.
    if (!hasProps) {
        if (errors)
            errors->append(QueryAPIError(QueryAPIError::SeverityError,
                                         QStringLiteral("File %1 could not be opened.").arg(propsPath)),
                           false);
        return nullptr;
    }
    auto document = std::make_shared<BspJson>(errors);
    if (!document->load(propsPath))
        return nullptr;
    instance->m_bspJson = document;

    QStringList capabilities;
    // An empty or unreadable capability list still gets an empty provider, so every instance
    // returned here has a non-null provided set.
    if (document->capabilities(capabilities) && !capabilities.isEmpty())
        instance->m_provided = std::make_shared<const CapabilitiesProvider>(capabilities.toVector());
    else
        instance->m_provided = std::make_shared<const CapabilitiesProvider>();
    return instance;
}

QString BspInstance::capabilitiesText() const
{
    // m_provided is null on an instance that fromDirectory did not build, so the shared empty
    // provider supplies the text.
    return m_provided ? m_provided->text() : emptyCapabilitiesProvider().text();
}

bool BspInstance::supportsItem(const std::shared_ptr<ManifestItem>& item, const QStringList& types,
                               const QVector<CapabilityDef>& definitions) const
{
    if (!item)
        return false;
    // Format 0 accepts an item with no generations or with any generation below 4. Generations
    // {4,5} give false; {2,5} give true.
    if (m_format == 0) {
        const QVector<int> generations = item->bspGenerations();
        if (generations.isEmpty())
            return true;
        for (int generation : generations) {
            if (generation < 4)
                return true;
        }
        return false;
    }
    // Without a provided set, the requirements are checked against the shared empty provider.
    const Capabilities& provided = m_provided ? static_cast<const Capabilities&>(*m_provided)
                                              : static_cast<const Capabilities&>(emptyCapabilitiesProvider());
    return item->requirementsMetBy(provided, types, definitions);
}

QString bspNameFromDirectory(const QDir& directory)
{
    const QString name = directory.dirName();
    if (name.startsWith(kTargetPrefix))
        return name.mid(kTargetPrefix.size());
    // The first path() call gives the folder's parent and fileName() gives that parent's name, so
    // "/a/TARGET_FOO/bsp" yields "FOO".
    const QString parent = QFileInfo(QFileInfo(directory.absolutePath()).path()).fileName();
    if (parent.startsWith(kTargetPrefix))
        return parent.mid(kTargetPrefix.size());
    return name;
}

QString findBspDirectory(const QString& filePath)
{
    QString folder = QDir::cleanPath(QFileInfo(filePath).absolutePath());
    // The loop stops on reaching the root, so the root's own "bsp.mk" is never looked at.
    while (!QDir(folder).isRoot()) {
        if (QFileInfo(QDir(folder).filePath(QStringLiteral("bsp.mk"))).isFile())
            return folder;
        const QString parent = QFileInfo(folder).path();
        // Ends the loop if taking the parent no longer shortens the path.
        if (parent == folder)
            break;
        folder = parent;
    }
    return QString();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
