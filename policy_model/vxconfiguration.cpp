/*
 * Holds the policy configuration as seven property groups and links them. The constructor narrows
 * both cores' monotonic counter ranges, binds three misc key properties to key ids and wires the
 * signals between the groups and this object. A plain change marks the configuration modified,
 * while a change that names its sender becomes a sentence naming a view tab.
 */
#include "policy_model/vxconfiguration.h"

#include "policy_model/vxpolicytexts.h"
#include "policy_model/vxpolicyvalidation.h"

namespace nimbar {
namespace security {

using config_toolkit::VxProperties;

VxConfiguration::VxConfiguration(int major, int minor, int patch, QObject* parent)
    : VxConfigurationBase(major, minor, patch, parent, 2)
    , keys(QStringLiteral("keys"))
    , bootloader(QStringLiteral("bootloader"))
    , cm4(QStringLiteral("cm4"))
    , cm0p(QStringLiteral("cm0p"))
    , debug(QStringLiteral("debug"))
    , misc(QStringLiteral("misc"))
    , gui(QStringLiteral("gui"))
{
    // cm0p may use counter ids 0 to 15, cm4 only 8 to 15.
    cm0p.monotonic.options().minimum = 0;
    cm0p.monotonic.options().maximum = 15;
    cm4.monotonic.options().minimum = 8;
    cm4.monotonic.options().maximum = 15;

    // Key id 12 goes to misc.group_private_key, 4 to hsm_public_key and 5 to oem_public_key.
    keys.bindKeyProperty(12, &misc.group_private_key);
    keys.bindKeyProperty(4, &misc.hsm_public_key);
    keys.bindKeyProperty(5, &misc.oem_public_key);

    const QList<VxProperties*> all = groups();
    for (VxProperties* group : all)
        connect(group, &VxProperties::propertyValueChanged, this, &VxConfiguration::onPropertyValueChanged);
    for (VxProperties* group : all)
        connect(group, &VxProperties::senderPropertyValueChanged, this, &VxConfiguration::onSenderPropertyValueChanged);
    // Each signal gets its own loop; since Qt calls a signal's slots in connection order, the
    // groups receive configLoaded in groups() order, cm0p before cm4.
    for (VxProperties* group : all)
        connect(this, &VxConfigurationBase::configLoaded, group, &VxProperties::onConfigLoaded);
}

QList<VxProperties*> VxConfiguration::groups()
{
    // cm0p before cm4 (unlike the members): the order in which the groups are
    // connected and so told of a load.
    return {&keys, &bootloader, &cm0p, &cm4, &debug, &misc, &gui};
}

// Linear search over the names given in the constructor, such as "cm4"; returns nullptr when none
// matches.
VxProperties* VxConfiguration::group(const QString& name)
{
    for (VxProperties* candidate : groups()) {
        if (candidate->name() == name)
            return candidate;
    }
    return nullptr;
}

VxConfiguration::~VxConfiguration() = default;

void VxConfiguration::notices(config_toolkit::VxNotices& out)
{
    if (!m_configManager) {
        out.clear();
        return;
    }
    out = validatePolicy(m_configManager);
}

void VxConfiguration::reset()
{
    policyDocument = QJsonDocument();
    VxConfigurationBase::reset();
}

void VxConfiguration::resetToDefaults()
{
    // Blocking this object drops the re-emits from both change slots, so a reset sends one
    // propertyValueChanged at the end instead of one per property and no "changed on tab"
    // messages. The groups' own signals still reach the slots.
    const bool wasBlocked = blockSignals(true);
    // Member order, which differs from groups() in cm4 and cm0p.
    for (VxProperties* group :
         std::initializer_list<VxProperties*> {&keys, &bootloader, &cm4, &cm0p, &debug, &misc, &gui})
        group->resetToDefaults({});
    // The earlier state is restored, so a caller's own block stays in force.
    blockSignals(wasBlocked);
    VxConfigurationBase::resetToDefaults();
    emit propertyValueChanged();
}

bool VxConfiguration::isSingleImage() const
{
    // The image is single when both cores' multi_image values are equal, whatever that value is.
    return cm4.multi_image.typedValue() == cm0p.multi_image.typedValue();
}

void VxConfiguration::onPropertyValueChanged(QString, QString, QString, QString)
{
    emit propertyValueChanged();
    setModified(true);
}

void VxConfiguration::onSenderPropertyValueChanged(QString, QString senderName, QString propertyName, QString,
                                                   QString oldStrValue, QString newStrValue)
{
    int kind = 7; // misc has no view of its own: "View"
    if (isSingleImage() && senderName.startsWith(cm0p.name())) {
        kind = CoreSingleImageView;
    } else {
        // The group is the text before the first '|', so "debug|x" selects AdvancedView and a misc
        // sender keeps 7.
        const QString group = senderName.split(QLatin1Char('|')).first();
        if (group == cm4.name())
            kind = CoreCm4View;
        else if (group == cm0p.name())
            kind = isSingleImage() ? CoreSingleImageView : CoreCm0pView;
        else if (group == keys.name())
            kind = KeyPairView;
        else if (group == gui.name())
            kind = CreateCertificateView;
        else if (group == debug.name() || group == bootloader.name())
            kind = AdvancedView;
    }
    const QString description
        = tr("%1 changed from '%2' to '%3' on %4 tab.").arg(propertyName, oldStrValue, newStrValue, viewTitle(kind));
    emit configurationChanged(description, 0);
}

// Stored as given; while it is null, notices() returns an empty list.
void VxConfiguration::setConfigManager(const VxConfigManager* cfgMgr)
{
    m_configManager = cfgMgr;
}

} // namespace security
} // namespace nimbar
