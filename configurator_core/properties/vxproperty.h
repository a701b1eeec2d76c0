#pragma once

#include "configurator_core/properties/vxenumitem.h"
#include "configurator_core/values/vxerror.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace nimbar {
namespace config_toolkit {

// One named, observable value of a configuration document. Values cross this
// interface as QVariants and every change is announced as text, so widgets,
// the undo history and the change descriptions need no knowledge of the type.
class VxProperty : public QObject
{
    Q_OBJECT

public:
    VxProperty(const QString& name, const QString& displayName, QObject* parent);
    ~VxProperty() override;

    // Returns false, leaving the value unchanged, when the value cannot be taken.
    virtual bool setValue(const QVariant& value) = 0;
    virtual QVariant value() const = 0;
    virtual QVariant defaultValue() const = 0;
    virtual void setIntValue(quint32 value) = 0;
    virtual quint32 intValue() const = 0;
    // The value as a source-code token.
    virtual QString codeText() const = 0;
    virtual QString valueText() const;
    virtual void resetToDefault();
    virtual QString defaultText() const;
    virtual bool isDefault() const = 0;
    // Copies value and default without a signal; throws std::bad_cast when
    // other is not of this property's kind.
    virtual void copyFrom(const VxProperty* other) = 0;

    // Copies the attributes and, through copyFrom, value and default;
    // name, display name and the error status stay.
    void assign(const VxProperty& other);

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    const QString& displayName() const { return m_displayName; }
    void setDisplayName(const QString& displayName) { m_displayName = displayName; }
    const QString& description() const { return m_description; }
    void setDescription(const QString& description) { m_description = description; }
    const QString& readOnlyText() const { return m_readOnlyText; }
    void setReadOnlyText(const QString& text) { m_readOnlyText = text; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool auxFlagA() const { return m_auxFlagA; }
    void setAuxFlagA(bool flag) { m_auxFlagA = flag; }
    bool auxFlagB() const { return m_auxFlagB; }
    void setAuxFlagB(bool flag) { m_auxFlagB = flag; }
    const QList<VxEnumItem>& items() const { return m_items; }
    QList<VxEnumItem>& items() { return m_items; }
    void setItems(const QList<VxEnumItem>& items) { m_items = items; }
    const QStringList& selection() const { return m_selection; }
    QStringList& selection() { return m_selection; }
    void setSelection(const QStringList& selection) { m_selection = selection; }

    const VxError& error() const { return m_lastError; }
    bool hasError() const { return m_lastError.code() != 0; }
    void setError(const VxError& error) { m_lastError = error; }
    void clearError() { m_lastError = VxError::success(); }

signals:
    // propertyName is the display name; the texts are valueText before and
    // after. Three empty texts ask bound widgets to read the value again.
    void valueChanged(QString propertyName, QString oldStrValue, QString newStrValue);
    // A widget named sender changed the value; senderStrValue is the widget's text.
    void senderValueChanged(QString sender, QString propertyName, QString senderStrValue, QString oldStrValue,
                            QString newStrValue);

private:
    QString m_name;
    QString m_displayName;
    QString m_description;
    QString m_readOnlyText;
    bool m_visible = true;
    bool m_editable = true;
    bool m_auxFlagA = true;
    bool m_auxFlagB = false;
    QList<VxEnumItem> m_items;
    QStringList m_selection;
    VxError m_lastError;
};

} // namespace config_toolkit
} // namespace nimbar
