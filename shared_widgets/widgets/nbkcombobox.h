#pragma once

#include <QComboBox>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// The version box of the asset trees: as wide as its longest entry, and the
// mouse wheel changes it only while it has the focus (otherwise the wheel
// scrolls the tree that holds it).
class NbkComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit NbkComboBox(QWidget* parent = nullptr);
    ~NbkComboBox() override;

    void showPopup() override;

signals:
    void showingPopup();

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
