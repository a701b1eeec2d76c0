#pragma once

#include "shared_widgets/widgets/filterbox.h"

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// A filter box that hands the keyboard focus on: Down reports
// downArrowKeyPressed instead of reaching the line edit's parent.
class KeySwitchableFilterBox : public FilterBox
{
    Q_OBJECT

public:
    explicit KeySwitchableFilterBox(QWidget* parent = nullptr);
    ~KeySwitchableFilterBox() override;

signals:
    void downArrowKeyPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
