/*
 * Keeps the key table: a description for each id from 1 to 12 and a path property for the ids that
 * have one. The constructor creates path properties for 1, 2, 3, 6 to 10 and 11; ids 4, 5 and 12
 * have descriptions only until bindKeyProperty attaches a property supplied by the caller.
 */
#include "policy_model/vxkeycollection.h"

#include "configurator_core/properties/vxpropertystring.h"

namespace nimbar {
namespace security {

using config_toolkit::VxProperty;
using config_toolkit::VxPropertyString;

VxKeyCollection::VxKeyCollection(const QString& name, QObject* parent)
    : VxProperties(name, name, parent)
{
    // The order of the path properties is the group's property order.
    m_descriptions.insert(1, tr("Device Private Key for key derivation"));
    addKeyPathProperty(1);
    m_descriptions.insert(2, tr("Device Private Key for signing (This is a copy of Key ID 1)"));
    addKeyPathProperty(2);
    m_descriptions.insert(3, tr("Arvelle Public Key"));
    addKeyPathProperty(3);
    m_descriptions.insert(4, tr("HSM Public Key"));
    m_descriptions.insert(5, tr("OEM Public Key"));
    for (int id : customKeyIds()) {
        // Custom keys are numbered from 1 for display: id 6 reads "Custom Key 1", id 10 "Custom
        // Key 5".
        m_descriptions.insert(id, tr("Custom Key %1").arg(id - 5));
        addKeyPathProperty(id);
    }
    m_descriptions.insert(11, tr("AES 256-bit Key derived from 128-bit UDS for key derivation (Reserved)"));
    addKeyPathProperty(11);
    m_descriptions.insert(12, tr("Group Encryption Key"));
}

VxKeyCollection::~VxKeyCollection() = default;

VxProperty* VxKeyCollection::keyProperty(int id) const
{
    // Null for an id without a path property, such as 4 before one is bound.
    return m_keyPaths.value(id, nullptr);
}

QString VxKeyCollection::keyDescription(int id) const
{
    return m_descriptions.value(id);
}

QList<int> VxKeyCollection::keyIds() const
{
    return m_keyPaths.keys();
}

QList<int> VxKeyCollection::customKeyIds()
{
    static const QList<int> ids {6, 7, 8, 9, 10};
    return ids;
}

bool VxKeyCollection::isUserKey(int id) const
{
    // True for 4 to 10 and 12; false for 1, 2, 3 and 11.
    return customKeyIds().contains(id) || id == 4 || id == 5 || id == 12;
}

void VxKeyCollection::bindKeyProperty(int id, VxProperty* property)
{
    // Refuses a null property, any custom id and an id already bound, so a path made by the
    // constructor, such as id 1's, is never replaced.
    if (!property || customKeyIds().contains(id) || m_keyPaths.value(id, nullptr) != nullptr)
        return;
    m_keyPaths.insert(id, property);
    addProperty(property);
}

void VxKeyCollection::addKeyPathProperty(int id)
{
    const QString name = QStringLiteral("key%1").arg(id);
    auto* property = new VxPropertyString(name, name, QString(), this);
    m_keyPaths.insert(id, property);
    addProperty(property);
}

} // namespace security
} // namespace nimbar
