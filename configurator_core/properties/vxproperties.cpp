/*
 * Implements the property set: a flat list of properties plus a list of sub-sets. Adding a
 * property connects both of its change signals to slots that re-emit them with the set's display
 * name in front. onConfigLoaded emits the empty-text signal for each property so bound widgets
 * re-read their values. Moving a group swaps it in the group list and, when the flat list holds
 * the two groups' runs side by side, swaps those runs too.
 */
#include "configurator_core/properties/vxproperties.h"

#include <algorithm>

namespace nimbar {
namespace config_toolkit {

VxProperties::VxProperties(const QString& name, const QString& displayName, QObject* parent)
    : QObject(parent)
    , m_nameProperty(new VxPropertyString(name, displayName, QString(), this))
{
    // The name property only carries the set's name and display name; it is not offered for
    // editing.
    m_nameProperty->setEditable(false);
}

VxProperties::~VxProperties() = default;

void VxProperties::addProperty(VxProperty* property)
{
    m_properties.append(property);
    // Each call adds new connections, so a property added twice forwards every change twice.
    connect(property, &VxProperty::valueChanged, this, &VxProperties::onPropertyValueChanged);
    connect(property, &VxProperty::senderValueChanged, this, &VxProperties::onSenderPropertyValueChanged);
}

VxProperty* VxProperties::findProperty(const QString& name) const
{
    for (VxProperty* property : m_properties) {
        if (property->name() == name)
            return property;
    }
    return nullptr;
}

void VxProperties::resetToDefaults(const QList<VxProperty*>& except)
{
    for (VxProperty* property : m_properties) {
        // Exceptions are matched by pointer, not by name.
        if (!except.contains(property))
            property->resetToDefault();
    }
}

void VxProperties::addGroup(VxProperties* group)
{
    m_groups.append(group);
}

void VxProperties::moveGroupUp(VxProperties* group)
{
    const int i = m_groups.indexOf(group);
    // Covers both an unknown group (-1) and one already first (0).
    if (i < 1)
        return;
    VxProperties* previous = m_groups.at(i - 1);
    m_groups[i - 1] = group;
    m_groups[i] = previous;

    const QVector<VxProperty*>& moved = group->properties();
    const QVector<VxProperty*>& passed = previous->properties();
    // With an empty sub-set only the group order changes; the flat list stays as it is.
    if (moved.isEmpty() || passed.isEmpty())
        return;
    const int b = m_properties.indexOf(passed.first());
    if (b < 0)
        return;
    // The flat list should hold the previous sub-set's properties followed by
    // the group's. Only a run that lies inside the list and holds exactly
    // those is rewritten; anything else would run past the end or overwrite
    // properties of other sets.
    const QVector<VxProperty*> expected = passed + moved;
    if (b + expected.size() > m_properties.size() || m_properties.mid(b, expected.size()) != expected)
        return;
    const QVector<VxProperty*> reordered = moved + passed;
    // Example: flat list [x, p1, p2, g1], passed [p1, p2], moved [g1], b = 1 gives [x, g1, p1,
    // p2].
    std::copy(reordered.cbegin(), reordered.cend(), m_properties.begin() + b);
}

void VxProperties::moveGroupDown(VxProperties* group)
{
    const int i = m_groups.indexOf(group);
    // Moving down is moving the next group up; the last or an unknown group stays put.
    if (i >= 0 && i + 1 < m_groups.size())
        moveGroupUp(m_groups.at(i + 1));
}

void VxProperties::removeGroup(VxProperties* group)
{
    // A copy: the group may be this set itself.
    const QVector<VxProperty*> properties = group->properties();
    for (VxProperty* property : properties)
        removeProperty(property);
    // removeOne drops only the first occurrence, so a property listed twice stays listed once.
    m_groups.removeOne(group);
}

void VxProperties::removeProperty(VxProperty* property)
{
    m_properties.removeOne(property);
}

void VxProperties::onConfigLoaded()
{
    // A copy, since a receiver may change the list.
    const QVector<VxProperty*> properties = m_properties;
    for (VxProperty* property : properties)
        emit property->valueChanged(QString(), QString(), QString());
}

void VxProperties::onPropertyValueChanged(QString propertyName, QString oldStrValue, QString newStrValue)
{
    emit propertyValueChanged(displayName(), propertyName, oldStrValue, newStrValue);
}

void VxProperties::onSenderPropertyValueChanged(QString senderName, QString propertyName, QString senderStrValue,
                                                QString oldStrValue, QString newStrValue)
{
    emit senderPropertyValueChanged(displayName(), senderName, propertyName, senderStrValue, oldStrValue, newStrValue);
}

} // namespace config_toolkit
} // namespace nimbar
