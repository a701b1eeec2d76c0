#pragma once

#include <QTreeWidget>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

// The parameter tree: a plain tree widget whose row heights follow its width
// (updateRowHeights after every resize).
class VxTreeWidget : public QTreeWidget
{
public:
    explicit VxTreeWidget(QWidget* parent = nullptr);
    ~VxTreeWidget() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
