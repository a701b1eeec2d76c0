#pragma once

#include "xml_documents/paramview/vxparamchoicewidget.h"

#include <utility>

class QPushButton;

namespace nimbar {
namespace config_toolkit {
namespace paramview {

// The editor of a single signal parameter: the choice combo and a button that
// asks the host to go to the signal (or, for a value naming several signals
// separated by ";", to the one the user picks).
class VxParamSingleSignalWidget : public VxParamChoiceWidget
{
    Q_OBJECT

public:
    explicit VxParamSingleSignalWidget(const QString& deviceId, QWidget* parent = nullptr);
    ~VxParamSingleSignalWidget() override;

    void setValue(const QString& value, const std::vector<VxParamChoice>& choices) override;
    // Each id of the value by its choice's display name, joined with ";".
    QString textForUnlistedValue(const QString& value) override;
    // Runs the "Select target" dialog: its result code and the chosen id.
    virtual std::pair<int, QString> selectTarget(const std::vector<VxParamChoice>& choices, const QString& current);

    QPushButton* gotoButton() const { return m_gotoButton; }

signals:
    void gotoSignal(QString deviceId, QString signalId);

public slots:
    void raiseGotoSignal();

private:
    QString m_deviceId;
    QPushButton* m_gotoButton;
    std::vector<VxParamChoice> m_choices;
};

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
