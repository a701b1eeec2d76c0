#pragma once

#include <QString>

namespace nimbar {
namespace security {

class VxConfiguration;

// Kinds of the policy views, as viewTitle knows them.
enum VxViewKind : int {
    CoreCm4View = 0,
    CoreSingleImageView = 1,
    CoreCm0pView = 2,
    KeyPairView = 3,
    CertificateView = 4,
    CreateCertificateView = 5,
    AdvancedView = 6,
};

// "0x" and at least two lower-case hexadecimal digits in base 16, decimal
// in any other base.
QString numberText(uint value, int base);

// Title of a policy view; "View" for an unknown kind.
QString viewTitle(int kind);

// How messages name the view of a group: "... tab" or "Advanced view".
QString groupViewText(const VxConfiguration& configuration, const QString& groupName);

// "group|property": the location of notices and the object name of bound widgets.
QString propertyPath(const QString& groupName, const QString& propertyName);

} // namespace security
} // namespace nimbar
