#pragma once

#include "configurator_core/properties/vxpropertyimpl.h"

namespace nimbar {
namespace config_toolkit {

// A list of texts, read and shown joined with ",". With an item count the
// list is padded to that length: a single text fills every element, missing
// elements take the default element.
class VxPropertyStringList : public VxPropertyImpl<QStringList>
{
    Q_OBJECT

public:
    VxPropertyStringList(const QString& name, const QString& displayName, const QString& defaultElement,
                         QObject* parent = nullptr);

    using VxPropertyImpl<QStringList>::setValue;

    bool setValue(const QVariant& value) override;
    QVariant value() const override;
    QVariant defaultValue() const override;
    void setIntValue(quint32 value) override;
    quint32 intValue() const override;
    QString codeText() const override;
    QString valueText() const override;
    QString defaultText() const override;
    void copyFrom(const VxProperty* other) override;

    const QString& defaultElement() const { return m_defaultElement; }
    void setDefaultElement(const QString& element) { m_defaultElement = element; }
    int itemCount() const { return m_itemCount; }
    // Resizes value and default to n elements (no signal); -1 allows any length.
    void setItemCount(int n);

private:
    QString joined(const QStringList& list) const;

    QString m_defaultElement;
    int m_itemCount = -1;
};

} // namespace config_toolkit
} // namespace nimbar
