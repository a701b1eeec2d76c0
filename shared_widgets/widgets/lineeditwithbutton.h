#pragma once

#include <QFrame>

class QLineEdit;
class QToolButton;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// A line edit and a tool button in one frame, drawn so that the button sits
// inside the entry field.
class LineEditWithButton : public QFrame
{
    Q_OBJECT

public:
    explicit LineEditWithButton(QWidget* parent = nullptr);
    ~LineEditWithButton() override;

    QLineEdit* lineEdit() const { return m_lineEdit; }

protected:
    QToolButton* button() const { return m_button; }

private:
    QLineEdit* m_lineEdit;
    QToolButton* m_button;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
