/*
 * Builds the gui group: eight string properties that start empty, and the certificate encoding,
 * which starts at PEM with its choices from the shared enum table.
 */
#include "policy_model/vxguiproperties.h"

#include "policy_model/vxpolicyenumtables.h"

namespace nimbar {
namespace security {

using config_toolkit::VxProperty;
using vxguiproperties_enums::VxCertificateEncoding;

// The certificate fields get display texts of their own; target uses its name as its display text.
VxGuiProperties::VxGuiProperties(const QString& name, QObject* parent)
    : VxProperties(name, name, parent)
    , target(QStringLiteral("target"), QStringLiteral("target"), QString())
    , certSubjectName(QStringLiteral("certSubjectName"), QStringLiteral("Subject"), QString())
    , certCountry(QStringLiteral("certCountry"), QStringLiteral("Country"), QString())
    , certState(QStringLiteral("certState"), QStringLiteral("State"), QString())
    , certOrganization(QStringLiteral("certOrganization"), QStringLiteral("Organization"), QString())
    , certIssuer(QStringLiteral("certIssuer"), QStringLiteral("Issuer"), QString())
    , certPrivateKeyPath(QStringLiteral("certPrivateKeyPath"), QStringLiteral("Key Path"), QString())
    , certEncoding(QStringLiteral("certEncoding"), QStringLiteral("Certificate encoding"), VxCertificateEncoding::PEM,
                   certificateEncodingTable())
    , certOutputPath(QStringLiteral("certOutputPath"), QStringLiteral("Device certificate path"), QString())
{
    // Registration order sets the group's property order: target first, then the certificate
    // fields, ending with the encoding and the output path.
    for (VxProperty* property :
         std::initializer_list<VxProperty*> {&target, &certSubjectName, &certCountry, &certState, &certOrganization,
                                             &certIssuer, &certPrivateKeyPath, &certEncoding, &certOutputPath})
        addProperty(property);
}

VxGuiProperties::~VxGuiProperties() = default;

} // namespace security
} // namespace nimbar
