#pragma once

#include "configurator_core/notices/vxlocation.h"
#include "configurator_core/notices/vxnoticefixup.h"
#include "configurator_core/notices/vxnoticetype.h"

#include <QString>

#include <memory>
#include <vector>

namespace nimbar {
namespace config_toolkit {

using VxNoticeFixups = std::vector<std::shared_ptr<VxNoticeFixup>>;

// A message about a configuration. Copies share the location and the fix
// objects; the location is never deep-copied with the notice and must not be
// null once the notice is put into a VxNotices or VxNoticeSet.
class VxNotice
{
public:
    VxNotice(VxNoticeType type, std::shared_ptr<VxLocation> location, QString message, VxNoticeFixups fixups = {});

    const VxNoticeType& type() const { return m_type; }
    const std::shared_ptr<VxLocation>& location() const { return m_location; }
    const VxNoticeFixups& fixups() const { return m_fixups; }
    const QString& message() const { return m_message; }

private:
    VxNoticeType m_type;
    std::shared_ptr<VxLocation> m_location;
    VxNoticeFixups m_fixups;
    QString m_message;
};

using VxNotices = std::vector<VxNotice>;

} // namespace config_toolkit
} // namespace nimbar
