#pragma once

#include "xml_documents/params/vxparam.h"

#include <QIcon>
#include <QStringList>
#include <QWidget>

#include <utility>
#include <vector>

class QPushButton;

namespace nimbar {
namespace config_toolkit {
namespace paramview {

class VxEditButton;

using nimbar::thrift::VxParamChoice;

// The editor of a signal parameter that takes several signals: a button that
// lists the chosen signals and opens "Select signal(s)" with check boxes, and
// a button that asks the host to go to one of them.
class VxParamMultiSignalWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList value READ value NOTIFY valueChanged USER true)

public:
    explicit VxParamMultiSignalWidget(const QString& deviceId, QWidget* parent = nullptr);
    ~VxParamMultiSignalWidget() override;

    // Replaces the content without reporting anything: the button's lines,
    // the parameter's name for the dialog, the chosen ids and the choices.
    void setValue(const std::vector<std::pair<QString, QIcon>>& lines, const QString& name, const QStringList& value,
                  const std::vector<VxParamChoice>& choices);

    const QStringList& value() const { return m_value; }
    QPushButton* gotoButton() const { return m_gotoButton; }
    VxEditButton* editButton() const { return m_editButton; }

    // Runs "Select signal(s)": its result code and the ticked ids.
    virtual std::pair<int, QStringList> selectSignals(const QString& name, const std::vector<VxParamChoice>& choices,
                                                      const QStringList& selected);
    // Runs "Select target": its result code and the chosen id.
    virtual std::pair<int, QString> selectTarget(const std::vector<VxParamChoice>& choices, const QString& current);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void valueChanged(QStringList value);
    void gotoSignal(QString deviceId, QString signalId);
    void editingFinished();
    void userInteractionDetected();

public slots:
    void raiseGotoSignal();
    void editValue();

private:
    QString m_deviceId;
    QStringList m_value;
    std::vector<VxParamChoice> m_choices;
    QString m_name;
    QPushButton* m_gotoButton;
    VxEditButton* m_editButton;
};

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
