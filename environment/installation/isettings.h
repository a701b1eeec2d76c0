#pragma once

#include "environment/installation/settingvalue.h"

#include <QVariant>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Identifiers of the settings shared by the environment's tools.
enum SettingId : int { OperatingModeSetting = 0, ProxyModeSetting = 1, ProxyServerSetting = 2, LcsPathSetting = 3 };

// The environment's settings store as its clients see it.
class ISettings
{
public:
    virtual QVariant value(int id) = 0;
    virtual SettingValue setting(int id) = 0;
    // Whether the id names a setting at all (not whether it has a value).
    virtual bool hasValue(int id) = 0;
    // Stores the value in memory and in the shared file; false on any failure.
    virtual bool setValue(int id, const QVariant& value) = 0;
    virtual ~ISettings() = default;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
