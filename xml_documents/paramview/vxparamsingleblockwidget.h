#pragma once

#include "xml_documents/paramview/vxparamchoicewidget.h"

class QCompleter;
class QPushButton;

namespace nimbar {
namespace config_toolkit {
namespace paramview {

// The editor of a block parameter: an editable choice combo with completion
// (a typed text that is no item's display name is taken as it is), and a
// button that asks the host to go to the chosen resource.
class VxParamSingleBlockWidget : public VxParamChoiceWidget
{
    Q_OBJECT

public:
    explicit VxParamSingleBlockWidget(QWidget* parent = nullptr);
    ~VxParamSingleBlockWidget() override;

    void setValue(const QString& value, const std::vector<VxParamChoice>& choices) override;

    QPushButton* gotoButton() const { return m_gotoButton; }

signals:
    void gotoResource(QString identifierName);

public slots:
    void raiseGotoResource();

private:
    QPushButton* m_gotoButton;
    std::vector<VxParamChoice> m_choices;
    QCompleter* m_completer;
};

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
