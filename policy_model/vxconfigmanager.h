#pragma once

#include "configurator_core/files/vxconfigfilemanagerbase.h"

namespace nimbar {
namespace security {

class VxConfiguration;

// The file manager of the policy configurator: the base handles the file as
// a file (lock, modified state, save); this class converts between the
// configuration and policy JSON bytes through the policy reader and writer.
// A policy file carries no "last saved with" record of its own, so a load
// reports the running application's record.
class VxConfigManager : public config_toolkit::VxConfigFileManagerBase
{
    Q_OBJECT

public:
    // The configuration is not owned and must outlive the manager.
    explicit VxConfigManager(VxConfiguration* configuration);
    ~VxConfigManager() override;

    VxConfiguration* policyConfiguration() const { return m_policyConfiguration; }

    QString fileExtension() const override;
    config_toolkit::VxResult<QByteArray> serialize() override;
    config_toolkit::VxResult<config_toolkit::VxLastSavedWithInfo> deserialize(const QByteArray& bytes) override;

private:
    VxConfiguration* m_policyConfiguration;
};

} // namespace security
} // namespace nimbar
