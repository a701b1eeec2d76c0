#pragma once

#include <QFrame>

class QLineEdit;
class QToolButton;

namespace nimbar {
namespace config_toolkit {

// A line edit with a tool button inside the same frame, so the pair looks like
// one entry with a button in it.
class VxLineEditWithButton : public QFrame
{
    Q_OBJECT

public:
    explicit VxLineEditWithButton(QWidget* parent = nullptr);
    ~VxLineEditWithButton() override;

    QLineEdit* lineEdit() const { return m_lineEdit; }
    QToolButton* button() const { return m_button; }

private:
    QLineEdit* m_lineEdit;
    QToolButton* m_button;
};

} // namespace config_toolkit
} // namespace nimbar
