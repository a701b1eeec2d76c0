#pragma once

#include <QObject>
#include <QString>

class QSpinBox;

namespace nimbar {
namespace config_toolkit {

// Lets the user switch a hexadecimal spin box between hexadecimal and decimal
// display with the Insert key, and optionally keeps the box's status tip
// telling the range and the key. A box that is not hexadecimal when the
// switcher is made gets no switching. The switcher is a child of the box.
class NbkSpinBoxBaseSwitcher : public QObject
{
    Q_OBJECT

public:
    NbkSpinBoxBaseSwitcher(QSpinBox* spinBox, bool showStatusTip);
    ~NbkSpinBoxBaseSwitcher() override;

    bool isHexadecimal() const;
    void toggleBase();
    void showDecimal();
    void showHexadecimal();
    void updateStatusTip();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sendStatusTip(const QString& tip);

    QSpinBox* m_spinBox;
    bool m_showStatusTip = false;
    // The prefix the box had when it showed hexadecimal at construction.
    QString m_hexPrefix;
};

} // namespace config_toolkit
} // namespace nimbar
