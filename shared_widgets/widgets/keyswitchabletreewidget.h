#pragma once

#include <QTreeWidget>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// A tree that hands the keyboard focus back: Up on the topmost visible
// top-level row reports upArrowKeyPressed instead of moving.
class KeySwitchableTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit KeySwitchableTreeWidget(QWidget* parent = nullptr);
    ~KeySwitchableTreeWidget() override;

signals:
    void upArrowKeyPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
