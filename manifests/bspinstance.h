#pragma once

#include "manifests/capabilitydef.h"
#include "manifests/instance.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AssetRequest;
class BspJson;
class CapabilitiesProvider;
class LatestLockMgr;
class ManifestDb;
class ManifestItem;

// A board support package folder found on disk: an instance with the BSP's
// name, the format of its folder, its "props.json" as a BspJson document and
// the capabilities it provides. Made by fromDirectory; a clone shares the
// document and the provided set of the instance it came from.
class BspInstance : public Instance
{
public:
    // `errors` is not owned; it must outlive the instance and its clones.
    explicit BspInstance(QueryAPIErrorList* errors);
    QVariant emptyValue() const override;
    ~BspInstance() override;
    void copyFrom(const Instance& other) override;
    // A new instance on the same error list, copied from this one, named `name`.
    virtual std::shared_ptr<BspInstance> cloneWithName(const QString& name) const;

    // The BSP in `directory`, or null when it is none: its "props.json" is
    // missing or cannot be read (reported in `errors`).
    static std::shared_ptr<BspInstance> fromDirectory(QueryAPIErrorList* errors, const QDir& directory);

    // 2 not examined, 1 "props.json" and "bsp.mk" present, 0 otherwise.
    int format() const { return m_format; }
    // "Provided capabilities: …" of the provided set (empty without one).
    QString capabilitiesText() const;
    // Whether the BSP can take `item`: by capabilities for formats 1 and 2,
    // by the item's BSP generations (one below 4, or none) for format 0.
    bool supportsItem(const std::shared_ptr<ManifestItem>& item, const QStringList& types,
                      const QVector<CapabilityDef>& definitions) const;

    // Finishes a fresh copy of the BSP's repository in this instance's
    // folder: removes its ".git", renames "<request's BSP name>.mk" to
    // "<newName>.mk" (empty: the folder's name without "TARGET_") and writes
    // the manifest's dependencies of `request` latest-locked into the
    // dependency folder; that folder and each file written must lie inside
    // the BSP (no link may lead them out). `lockMgr` may be null (one is
    // made for that folder). Errors go to the instance's list.
    // Defined with the BSP's other reference writing in projects/.
    bool finalizeClone(const std::shared_ptr<const AssetRequest>& request, const std::shared_ptr<ManifestDb>& db,
                       std::shared_ptr<LatestLockMgr> lockMgr, const QString& newName);

    QString name() const { return m_name; }
    std::shared_ptr<const CapabilitiesProvider> provided() const { return m_provided; }
    std::shared_ptr<BspJson> bspJson() const { return m_bspJson; }
    QueryAPIErrorList* errors() const { return m_errors; }

private:
    std::shared_ptr<const CapabilitiesProvider> m_provided;
    std::shared_ptr<BspJson> m_bspJson;
    QueryAPIErrorList* m_errors;
    int m_format = 2;
    QString m_name;
};

// The folder's name without a leading "TARGET_"; else, when the parent's name
// starts with "TARGET_", the parent's name without it; else the folder's name.
QString bspNameFromDirectory(const QDir& directory);

// The nearest folder above `filePath` (its own folder first) that holds a
// regular file "bsp.mk", as an absolute path; empty when there is none below
// the root. The root itself is never searched.
QString findBspDirectory(const QString& filePath);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
