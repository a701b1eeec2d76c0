#pragma once

#include <QComboBox>

namespace nimbar {
namespace config_toolkit {

// A combo box that announces its popup before it opens, opens the popup as
// wide as its widest item and can leave wheel events to the widgets around it.
class VxComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit VxComboBox(QWidget* parent = nullptr);
    ~VxComboBox() override;

    void showPopup() override;

    // When true, the wheel does not change the current item; the event goes on
    // to the parents, so a scrolling view around the box scrolls instead.
    bool wheelDisabled = false;

signals:
    // Emitted before the popup opens; listeners may still change the items.
    void showingPopup();

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace config_toolkit
} // namespace nimbar
