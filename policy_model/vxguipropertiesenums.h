#pragma once

#include <QObject>

namespace nimbar {
namespace security {

namespace vxguiproperties_enums {
Q_NAMESPACE

enum class VxCertificateEncoding : int {
    PEM = 0,
    DER = 1,
};
Q_ENUM_NS(VxCertificateEncoding)

} // namespace vxguiproperties_enums
} // namespace security
} // namespace nimbar
