/*
 * Maps a certificate encoding to the word Keltrove's command line takes for it.
 */
#include "policy_app/keltrove/vxcertificatefields.h"

#include <QHash>

namespace nimbar {
namespace security {

QString VxCertificateFields::encodingWord(vxguiproperties_enums::VxCertificateEncoding encoding)
{
    using vxguiproperties_enums::VxCertificateEncoding;
    static const QHash<int, QString> words {
        {static_cast<int>(VxCertificateEncoding::PEM), QStringLiteral("PEM")},
        {static_cast<int>(VxCertificateEncoding::DER), QStringLiteral("DER")},
    };
    // An encoding missing from the table gives an empty string.
    return words.value(static_cast<int>(encoding));
}

} // namespace security
} // namespace nimbar
