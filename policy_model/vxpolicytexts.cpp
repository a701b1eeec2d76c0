/*
 * Builds the texts that policy messages show: numbers in a property's display base, view titles,
 * how a group's view is named, and the "group|property" path. groupViewText maps a group name to a
 * VxViewKind and then wraps the title that viewTitle gives.
 */
#include "policy_model/vxpolicytexts.h"

#include "policy_model/vxconfiguration.h"

#include <QObject>

namespace nimbar {
namespace security {

QString numberText(uint value, int base)
{
    // Pads to at least two lower-case digits: 5 gives "0x05", 0xAB gives "0xab" and 0x400 gives
    // "0x400".
    if (base == 16)
        return QStringLiteral("0x%1").arg(QString::number(value, 16).rightJustified(2, QLatin1Char('0')));
    return QString::number(value);
}

QString viewTitle(int kind)
{
    switch (kind) {
    case CoreCm4View:
        return QObject::tr("CM4 Configuration");
    case CoreSingleImageView:
        return QObject::tr("Configuration");
    case CoreCm0pView:
        return QObject::tr("CM0+ Configuration");
    case KeyPairView:
        return QObject::tr("Keys");
    case CertificateView:
    case CreateCertificateView:
        return QObject::tr("Certificates");
    case AdvancedView:
        return QObject::tr("Advanced");
    default:
        return QObject::tr("View");
    }
}

QString groupViewText(const VxConfiguration& configuration, const QString& groupName)
{
    // The debug and bootloader groups both appear as "Advanced view" rather than as a tab.
    if (groupName == configuration.debug.name() || groupName == configuration.bootloader.name())
        return QObject::tr("%1 view").arg(viewTitle(AdvancedView));

    // 7 lies outside VxViewKind, so viewTitle falls back to "View" and the result is "View tab".
    int kind = 7; // misc has no view of its own
    if (groupName == configuration.cm4.name())
        kind = CoreCm4View;
    else if (groupName == configuration.cm0p.name())
        kind = configuration.isSingleImage() ? CoreSingleImageView : CoreCm0pView;
    else if (groupName == configuration.keys.name())
        kind = KeyPairView;
    else if (groupName == configuration.gui.name())
        kind = CreateCertificateView;
    return QObject::tr("%1 tab").arg(viewTitle(kind));
}

QString propertyPath(const QString& groupName, const QString& propertyName)
{
    // Group "A" and property "b" give "A|b".
    return QStringLiteral("%1|%2").arg(groupName).arg(propertyName);
}

} // namespace security
} // namespace nimbar
