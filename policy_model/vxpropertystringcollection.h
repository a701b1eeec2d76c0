#pragma once

#include "configurator_core/properties/vxpropertyimpl.h"

#include <QStringList>

namespace nimbar {
namespace security {

// A list of texts (the chain of trust). Unlike VxPropertyStringList it keeps
// the list as given, and its generic setter is silent: the certificate view
// changes the list and announces the change itself.
class VxPropertyStringCollection : public config_toolkit::VxPropertyImpl<QStringList>
{
    Q_OBJECT

public:
    VxPropertyStringCollection(const QString& name, const QString& displayName, const QStringList& value,
                               QObject* parent = nullptr);
    ~VxPropertyStringCollection() override;

    using VxPropertyImpl<QStringList>::setValue;

    // Stores the variant's string list without a signal; a variant that is no
    // string list is refused and the stored list stays as it was.
    bool setValue(const QVariant& value) override;
    QVariant value() const override;
    void setIntValue(quint32 value) override;
    quint32 intValue() const override;
    QString codeText() const override;
};

} // namespace security
} // namespace nimbar
