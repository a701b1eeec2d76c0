#include "policy_model/vxconfigmanager.h"

#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicyreader.h"
#include "policy_model/vxpolicywriter.h"

#include <QBuffer>

namespace nimbar {
namespace security {

using config_toolkit::VxError;
using config_toolkit::VxLastSavedWithInfo;
using config_toolkit::VxResult;

VxConfigManager::VxConfigManager(VxConfiguration* configuration)
    : VxConfigFileManagerBase(configuration, nullptr)
    , m_policyConfiguration(configuration)
{ }

VxConfigManager::~VxConfigManager() = default;

QString VxConfigManager::fileExtension() const
{
    return QStringLiteral(".json");
}

VxResult<QByteArray> VxConfigManager::serialize()
{
    // The base asks the editors to commit pending input first.
    const VxResult<QByteArray> base = VxConfigFileManagerBase::serialize();
    if (!base.isSuccess())
        return base;

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    const VxError written = writePolicyFile(*m_policyConfiguration, buffer, absoluteFilePath());
    if (written.isFailure())
        return written;
    return buffer.data();
}

VxResult<VxLastSavedWithInfo> VxConfigManager::deserialize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QString path = absoluteFilePath();
    const VxError read = readPolicyFile(*m_policyConfiguration, buffer, path);
    if (read.isFailure()) {
        // The base puts the path of the file it read in front of the message;
        // a reader message that names the path itself would say it twice
        // (and, on an import, name the open document instead of the import).
        const QString named = path + QStringLiteral(": ");
        if (read.message().startsWith(named))
            return VxError(read.code(), read.message().mid(named.size()));
        return read;
    }
    return currentSavedWithInfo();
}

} // namespace security
} // namespace nimbar
