#pragma once

#include "configurator_core/properties/vxconfigurationbase.h"
#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/properties/vxpropertybool.h"
#include "configurator_core/properties/vxpropertystring.h"
#include "configurator_core/properties/vxpropertystringlist.h"
#include "configurator_core/properties/vxpropertyuint.h"

namespace demo {

using namespace nimbar::config_toolkit;

// A small document shaped like the policy: three groups of properties, and
// notices of every type from its values.
//
// - keys: the key list. Empty gives a Warning.
// - target: a hexadecimal address (not a multiple of 4 gives an Error), a
//   port choice (uart, spi, i2c; spi gives a Side Effect) and a flag (off
//   gives an Info).
// - misc: a comment (empty gives a Task) and a retry count.
//
// The defaults give no notice.
class DemoConfiguration : public VxConfigurationBase
{
    Q_OBJECT

public:
    DemoConfiguration();

    void resetToDefaults() override;
    void notices(VxNotices& out) override;

    // "Address 0x1002 is not aligned to 4 bytes." and the like, as listed.
    static QString misalignedText(quint32 address);

    VxProperties keys;
    VxPropertyStringList keyList;
    VxProperties target;
    VxPropertyUInt address;
    VxPropertyString port;
    VxPropertyBool enabled;
    VxProperties misc;
    VxPropertyString comment;
    VxPropertyUInt retries;
};

} // namespace demo
