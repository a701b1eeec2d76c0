/*
 * Backs the string-list property with VxPropertyImpl<QStringList>: the QVariant setter and getter
 * carry the list as it is, while the integer and code-text forms are inert.
 */
#include "policy_model/vxpropertystringcollection.h"

namespace nimbar {
namespace security {

VxPropertyStringCollection::VxPropertyStringCollection(const QString& name, const QString& displayName,
                                                       const QStringList& value, QObject* parent)
    : VxPropertyImpl<QStringList>(name, displayName, value, parent)
{ }

VxPropertyStringCollection::~VxPropertyStringCollection() = default;

bool VxPropertyStringCollection::setValue(const QVariant& value)
{
    if (!value.canConvert<QStringList>())
        return false;
    storeValue(value.toStringList());
    return true;
}

QVariant VxPropertyStringCollection::value() const
{
    return QVariant(typedValue());
}

// A list has no integer form, so integer writes are dropped and intValue() gives 0.
void VxPropertyStringCollection::setIntValue(quint32)
{ }

quint32 VxPropertyStringCollection::intValue() const
{
    return 0;
}

QString VxPropertyStringCollection::codeText() const
{
    return QString();
}

} // namespace security
} // namespace nimbar
