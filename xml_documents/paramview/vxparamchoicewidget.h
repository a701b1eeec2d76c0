#pragma once

#include "xml_documents/params/vxparam.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <vector>

class QComboBox;
class QHBoxLayout;

namespace nimbar {
namespace config_toolkit {

class VxComboBox;

namespace paramview {

using nimbar::thrift::VxParamChoice;

// The editor of a choice parameter: a combo box of the parameter's visible
// choices (item data: the choice id). A value that no visible choice has is
// shown as an extra first item. Reports a pick with valueChanged, then
// editingFinished; focus on the combo with userInteractionDetected.
class VxParamChoiceWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value NOTIFY valueChanged USER true)

public:
    explicit VxParamChoiceWidget(QWidget* parent = nullptr);
    ~VxParamChoiceWidget() override;

    // Rebuilds the combo without reporting anything.
    virtual void setValue(const QString& value, const std::vector<VxParamChoice>& choices);
    // The text of a value that no choice has: the value itself.
    virtual QString textForUnlistedValue(const QString& value);

    const QString& value() const { return m_value; }
    VxComboBox* combo() const { return m_combo; }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The size of a combo box showing text and icon, as the style sizes it.
    static QSize comboBoxSizeFor(QComboBox* combo, const QString& text, const QIcon& icon);

signals:
    void valueChanged(QString value);
    void editingFinished();
    void userInteractionDetected();

public slots:
    void updateValue();

protected:
    QHBoxLayout* boxLayout() const { return m_layout; }

private:
    VxComboBox* m_combo;
    QHBoxLayout* m_layout;
    QString m_value;
};

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
