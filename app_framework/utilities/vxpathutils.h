#pragma once

#include "app_framework/utilities/ivxlocalpathutils.h"
#include "app_framework/utilities/vxpathutilsdata.h"

namespace nimbar {
namespace config_toolkit {

// Answers a configurator's questions about tools (through the environment
// bridge) and about the support-library content of one VxPathUtilsData.
class VxPathUtils : public IVxLocalPathUtils
{
    Q_DECLARE_TR_FUNCTIONS(VxPathUtils)

public:
    explicit VxPathUtils(VxPathUtilsData data);
    ~VxPathUtils() override;

    VxResult<QDir> toolDirectory(const QString& toolKey) const override;
    VxResult<QString> programExecutable(const QString& programId) const override;
    int tag() const override;
    QStringList libraryDescriptions() const override;
    const QStringList& supportLibraryFiles() const override;
    const QVector<SupportLibraryEntry>& entries(int kind) const override;
    VxVersion newestVersion(int kind, const VxVersion& floor) const override;
    void forEachFile(int kind, const QStringList& extensions,
                     const std::function<void(const QFileInfo&)>& callback) const override;
    VxError checkNotOlder() const override;
    VxError checkNotNewer() const override;

private:
    // The first entry of the checked kinds, in order, beyond its kind's limit:
    // above it (newer) or below it; the message names it.
    VxError firstOutOfRange(const QHash<int, VxVersion>& limits, bool newer, const QString& message) const;

    VxPathUtilsData m_data;
};

} // namespace config_toolkit
} // namespace nimbar
