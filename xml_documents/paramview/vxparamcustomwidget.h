#pragma once

#include <QWidget>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

class VxEditButton;

// The editor of a custom-tool parameter: one button that asks the host to
// launch the tool. Its value, launch, turns true at the first press.
class VxParamCustomWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool launch READ launch USER true)

public:
    explicit VxParamCustomWidget(const QString& text, QWidget* parent = nullptr);
    ~VxParamCustomWidget() override;

    bool launch() const { return m_launch; }
    VxEditButton* editButton() const { return m_editButton; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void editingFinished();
    void userInteractionDetected();

public slots:
    void raiseLaunchCustomTool();

private:
    VxEditButton* m_editButton;
    bool m_launch = false;
};

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
