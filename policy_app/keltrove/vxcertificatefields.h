#pragma once

#include "policy_model/vxguipropertiesenums.h"

#include <QMetaType>
#include <QString>

namespace nimbar {
namespace security {

// What Keltrove needs to request a device certificate.
struct VxCertificateFields
{
    QString subject;
    QString country;
    QString state;
    QString organization;
    QString issuer;
    QString privateKey;
    vxguiproperties_enums::VxCertificateEncoding encoding = vxguiproperties_enums::VxCertificateEncoding::PEM;

    // The command-line word of an encoding: "PEM" or "DER".
    static QString encodingWord(vxguiproperties_enums::VxCertificateEncoding encoding);
};

} // namespace security
} // namespace nimbar

Q_DECLARE_METATYPE(nimbar::security::VxCertificateFields)
