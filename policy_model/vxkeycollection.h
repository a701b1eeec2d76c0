#pragma once

#include "configurator_core/properties/vxproperties.h"

#include <QList>
#include <QMap>
#include <QString>

namespace nimbar {
namespace security {

// The "keys" group: the twelve key ids a policy can name, a description of
// each and the property holding the path of each key's file. Ids 4, 5 and 12
// have no path property of their own: the configuration binds misc
// properties to them, so both groups list and report those.
class VxKeyCollection : public config_toolkit::VxProperties
{
public:
    explicit VxKeyCollection(const QString& name, QObject* parent = nullptr);
    ~VxKeyCollection() override;

    // Null when the id has no path property.
    config_toolkit::VxProperty* keyProperty(int id) const;
    // Empty when the id is unknown.
    QString keyDescription(int id) const;
    // Ids with a path property, ascending.
    QList<int> keyIds() const;
    // 6 to 10.
    static QList<int> customKeyIds();
    // Keys whose files the user provides: the custom keys and 4, 5 and 12.
    bool isUserKey(int id) const;

    // Makes a property of another group the path property of id; refused
    // silently for custom ids and for ids already bound.
    void bindKeyProperty(int id, config_toolkit::VxProperty* property);

private:
    void addKeyPathProperty(int id);

    QMap<int, config_toolkit::VxProperty*> m_keyPaths; // not owned
    QMap<int, QString> m_descriptions;
};

} // namespace security
} // namespace nimbar
