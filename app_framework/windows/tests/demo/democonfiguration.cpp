/*
 * Sets up a demo configuration with three property groups and derives notices from its values. The
 * constructor sets the values and defaults, adds each property to its group, and wires every group
 * to the base. Any value change sets the modified flag, an edit in a widget emits
 * configurationChanged with a sentence for the undo history, and configLoaded is passed on to each
 * group. notices rebuilds its list on each call, adding one notice for each rule that fires, and
 * each notice points at its property by a "group|property" path.
 */
#include "app_framework/windows/tests/demo/democonfiguration.h"

#include "configurator_core/notices/vxgenericlocation.h"
#include "configurator_core/notices/vxnoticetype.h"

#include <algorithm>
#include <memory>

namespace demo {

namespace {

// The path is the group name, '|' and the property name, for example "target|address", which is
// the same form the window uses for its widgets' object names and splits in gotoNoticeOwner.
std::shared_ptr<VxLocation> at(const VxProperties& group, const VxProperty& property)
{
    return std::make_shared<VxGenericLocation>(property.displayName(),
                                               QStringList {group.name() + QLatin1Char('|') + property.name()});
}

} // namespace

DemoConfiguration::DemoConfiguration()
    : VxConfigurationBase(1, 2, 0, nullptr, 1)
    , keys(QStringLiteral("keys"), QStringLiteral("Keys"))
    , keyList(QStringLiteral("list"), QStringLiteral("Key list"), QString())
    , target(QStringLiteral("target"), QStringLiteral("Target"))
    , address(QStringLiteral("address"), QStringLiteral("Address"), 0x1000)
    , port(QStringLiteral("port"), QStringLiteral("Port"), QStringLiteral("uart"))
    , enabled(QStringLiteral("enabled"), QStringLiteral("Enabled"), true)
    , misc(QStringLiteral("misc"), QStringLiteral("Miscellaneous"))
    , comment(QStringLiteral("comment"), QStringLiteral("Comment"), QStringLiteral("Demo"))
    , retries(QStringLiteral("retries"), QStringLiteral("Retries"), 3)
{
    // The current value and the default both hold "signing", so a fresh document lists one key and
    // gives no key warning.
    keyList.setValue(QStringList {QStringLiteral("signing")});
    keyList.setDefaultValue(QStringList {QStringLiteral("signing")});
    address.setPreferredBase(16);
    port.setItems({VxEnumItem(QStringLiteral("uart"), QStringLiteral("UART"), QStringLiteral("UART")),
                   VxEnumItem(QStringLiteral("spi"), QStringLiteral("SPI"), QStringLiteral("SPI")),
                   VxEnumItem(QStringLiteral("i2c"), QStringLiteral("I2C"), QStringLiteral("I2C"))});

    // Groups receive the addresses of these member properties, which live exactly as long as this
    // configuration.
    keys.addProperty(&keyList);
    target.addProperty(&address);
    target.addProperty(&port);
    target.addProperty(&enabled);
    misc.addProperty(&comment);
    misc.addProperty(&retries);

    // As the policy does: any value change marks the document modified, and
    // an edit in a widget is described in words for the undo history.
    for (VxProperties* group : {&keys, &target, &misc}) {
        // The change's arguments are ignored; any change in any of the three groups counts.
        connect(group, &VxProperties::propertyValueChanged, this, [this] { setModified(true); });
        connect(group, &VxProperties::senderPropertyValueChanged, this,
                [this](const QString& groupName, const QString&, const QString& property, const QString&,
                       const QString& oldText, const QString& newText) {
                    // Only the group name, the property name and the old and new texts go into the
                    // sentence, in that order.
                    emit configurationChanged(
                        tr("%1 %2 changed from '%3' to '%4'").arg(groupName, property, oldText, newText), 0);
                });
        connect(this, &VxConfigurationBase::configLoaded, group, &VxProperties::onConfigLoaded);
    }
}

void DemoConfiguration::resetToDefaults()
{
    keys.resetToDefaults();
    target.resetToDefaults();
    misc.resetToDefaults();
}

QString DemoConfiguration::misalignedText(quint32 value)
{
    // arg(value, 0, 16) writes lowercase hex with no padding, so 4098 gives "Address 0x1002 is not
    // aligned to 4 bytes."
    return tr("Address 0x%1 is not aligned to 4 bytes.").arg(value, 0, 16);
}

void DemoConfiguration::notices(VxNotices& out)
{
    // Clearing first makes each call report only the current values.
    out.clear();
    // Example: 0x1002 % 4 is 2, giving the error, while the default 0x1000 leaves 0 and gives
    // none.
    if (address.typedValue() % 4 != 0)
        out.emplace_back(policyErrorNoticeType(), at(target, address), misalignedText(address.typedValue()));
    const QStringList listed = keyList.typedValue();
    // all_of is true for an empty list, so both an empty list and a list of only blank names, such
    // as {" ", ""}, give the warning.
    if (std::all_of(listed.begin(), listed.end(), [](const QString& key) { return key.trimmed().isEmpty(); }))
        out.emplace_back(VxNoticeType::warning(), at(keys, keyList), tr("No key is listed."));
    if (comment.typedValue().trimmed().isEmpty())
        out.emplace_back(VxNoticeType::task(), at(misc, comment), tr("Describe the configuration in the comment."));
    if (!enabled.typedValue())
        out.emplace_back(infoNoticeType(), at(target, enabled), tr("The target is disabled."));
    // The comparison is with the stored value "spi", not its display text "SPI".
    if (port.typedValue() == QLatin1String("spi"))
        out.emplace_back(VxNoticeType::sideEffect(), at(target, port), tr("SPI takes the pins P1 to P4."));
}

} // namespace demo
