#pragma once

#include "configurator_core/notices/vxlocation.h"

namespace nimbar {
namespace config_toolkit {

// A location that is just a text and a path; the policy's locations have a
// one-element path "group|property".
class VxGenericLocation : public VxLocation
{
public:
    VxGenericLocation(QString text, QStringList path);

    QString text() const override;
    QStringList path() const override;
    std::unique_ptr<VxLocation> clone() const override;

private:
    QString m_text;
    QStringList m_path;
};

} // namespace config_toolkit
} // namespace nimbar
