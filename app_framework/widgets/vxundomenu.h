#pragma once

#include <QMenu>

namespace nimbar {
namespace config_toolkit {

// The drop-down menu of the undo history: a plain menu that also tells when
// the pointer leaves it, so the history can drop its hover highlighting.
class VxUndoMenu : public QMenu
{
    Q_OBJECT

public:
    explicit VxUndoMenu(QWidget* parent = nullptr);
    ~VxUndoMenu() override;

signals:
    void onLeave();

protected:
    void leaveEvent(QEvent* event) override;
};

} // namespace config_toolkit
} // namespace nimbar
