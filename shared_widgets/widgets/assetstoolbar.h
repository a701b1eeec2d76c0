#pragma once

#include <QToolBar>

class QLayout;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// The buttons above an asset tree: a show/hide toggle (group bit 1) and
// collapse all and expand all (group bit 2). The bar adds itself to the
// given layout.
class AssetsToolbar : public QToolBar
{
    Q_OBJECT

public:
    enum ButtonGroup { ShowHideGroup = 1, CollapseExpandGroup = 2 };

    // buttonGroups 0 means both groups.
    AssetsToolbar(QWidget* parent, QLayout* layout, int buttonGroups);
    ~AssetsToolbar() override;

    // The show/hide toggle's state; false without that button.
    bool isFilterChecked() const;

signals:
    void collapseTree();
    void expandTree();
    void filterBtnTriggered();

private:
    int m_buttonGroups;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
