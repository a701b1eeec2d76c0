#pragma once

#include "configurator_core/properties/vxproperty.h"
#include "configurator_core/properties/vxpropertystring.h"

#include <QObject>
#include <QVector>

namespace nimbar {
namespace config_toolkit {

// A named set of properties: one group of a configuration. It lists its
// properties (owned elsewhere, normally by the subclass that holds them as
// members), funnels their change signals into its own signals that also name
// the set, and can list reorderable sub-sets for views that nest groups.
class VxProperties : public QObject
{
    Q_OBJECT

public:
    VxProperties(const QString& name, const QString& displayName, QObject* parent = nullptr);
    ~VxProperties() override;

    // Lists the property and receives its change signals; a property added
    // twice is listed twice.
    virtual void addProperty(VxProperty* property);

    const QString& name() const { return m_nameProperty->name(); }
    const QString& displayName() const { return m_nameProperty->displayName(); }
    VxPropertyString* nameProperty() const { return m_nameProperty; }

    const QVector<VxProperty*>& properties() const { return m_properties; }
    const QVector<VxProperties*>& groups() const { return m_groups; }

    // The first listed property of that exact name; null when none. Sub-sets are not searched.
    VxProperty* findProperty(const QString& name) const;
    void resetToDefaults(const QList<VxProperty*>& except = {});

    void addGroup(VxProperties* group);
    void moveGroupUp(VxProperties* group);
    void moveGroupDown(VxProperties* group);
    void removeGroup(VxProperties* group);
    void removeProperty(VxProperty* property);

public slots:
    // Asks every bound widget to read its property again.
    virtual void onConfigLoaded();
    virtual void onPropertyValueChanged(QString propertyName, QString oldStrValue, QString newStrValue);
    virtual void onSenderPropertyValueChanged(QString senderName, QString propertyName, QString senderStrValue,
                                              QString oldStrValue, QString newStrValue);

signals:
    // propertiesName is the set's display name.
    void propertyValueChanged(QString propertiesName, QString propertyName, QString oldStrValue, QString newStrValue);
    void senderPropertyValueChanged(QString propertiesName, QString senderName, QString propertyName,
                                    QString senderStrValue, QString oldStrValue, QString newStrValue);

private:
    VxPropertyString* m_nameProperty;
    QVector<VxProperty*> m_properties;
    QVector<VxProperties*> m_groups;
};

} // namespace config_toolkit
} // namespace nimbar
