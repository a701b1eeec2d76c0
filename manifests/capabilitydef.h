#pragma once

#include <QString>
#include <QStringList>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// One definition of a capabilities manifest; the token identifies it.
struct CapabilityDef
{
    QString name;
    QString token;
    QString category;
    QString description;
    QStringList types;

    bool operator==(const CapabilityDef& other) const
    {
        return name == other.name && token == other.token && category == other.category
            && description == other.description && types == other.types;
    }
    bool operator!=(const CapabilityDef& other) const { return !(*this == other); }
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
