#pragma once

#include <QIcon>
#include <QPushButton>
#include <QString>

class QGridLayout;

#include <utility>
#include <vector>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

// A push button whose face lists rows of an optional 16 x 16 icon and an
// optional text, with "..." at the right edge: the current value of an editor
// whose editing happens in a dialog.
class VxEditButton : public QPushButton
{
public:
    explicit VxEditButton(const QString& text, QWidget* parent = nullptr);
    ~VxEditButton() override;

    // Replaces the face: one grid row per item, then "..." across all rows.
    void setItems(const std::vector<std::pair<QString, QIcon>>& items);

    QSize sizeHint() const override;

private:
    QGridLayout* newGrid();
};

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
