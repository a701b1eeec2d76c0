/*
 * Lets the Insert key switch a spin box between hexadecimal and decimal display. The constructor
 * stores the box's prefix as the hex prefix, installs itself as the box's event filter and writes
 * the first tip. An Insert press goes through toggleBase to showDecimal or showHexadecimal, and
 * each of those ends in updateStatusTip, which writes the box's statusTip and sends it on.
 */
#include "app_framework/widgets/nbkspinboxbaseswitcher.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSpinBox>
#include <QStatusTipEvent>

namespace nimbar {
namespace config_toolkit {

NbkSpinBoxBaseSwitcher::NbkSpinBoxBaseSwitcher(QSpinBox* spinBox, bool showStatusTip)
    : QObject(spinBox)
    , m_spinBox(spinBox)
{
    // A box that is not hexadecimal, or no box at all, stops here: m_showStatusTip stays false and
    // no filter is installed, so Insert reaches the box untouched.
    if (!isHexadecimal())
        return;
    m_hexPrefix = m_spinBox->prefix();
    m_showStatusTip = showStatusTip;
    updateStatusTip();
    m_spinBox->installEventFilter(this);
}

NbkSpinBoxBaseSwitcher::~NbkSpinBoxBaseSwitcher()
{
    // Whoever showed the tip in a status bar should not keep showing it.
    if (m_showStatusTip)
        sendStatusTip(QString());
}

bool NbkSpinBoxBaseSwitcher::isHexadecimal() const
{
    return m_spinBox && m_spinBox->displayIntegerBase() == 16;
}

void NbkSpinBoxBaseSwitcher::toggleBase()
{
    if (isHexadecimal())
        showDecimal();
    else
        showHexadecimal();
}

void NbkSpinBoxBaseSwitcher::showDecimal()
{
    // Only the display base changes; the value stays, so 0xFF shows as 255.
    m_spinBox->setPrefix(QString());
    m_spinBox->setDisplayIntegerBase(10);
    m_spinBox->selectAll();
    updateStatusTip();
}

void NbkSpinBoxBaseSwitcher::showHexadecimal()
{
    m_spinBox->setDisplayIntegerBase(16);
    m_spinBox->setPrefix(m_hexPrefix);
    m_spinBox->selectAll();
    updateStatusTip();
}

void NbkSpinBoxBaseSwitcher::updateStatusTip()
{
    if (!m_showStatusTip)
        return;
    const int minimum = m_spinBox->minimum();
    const int maximum = m_spinBox->maximum();
    QString tip;
    if (isHexadecimal()) {
        // Both bounds are padded to the digit count of the maximum: with 0..4095, "fff" has 3
        // digits, so the tip reads 0x000 to 0xFFF.
        const int width = QString::number(maximum, 16).size();
        const QChar zero(QLatin1Char('0'));
        tip = tr("Enter value between 0x%1 and 0x%2. To change display base to decimal press Insert")
                  .arg(QStringLiteral("%1").arg(minimum, width, 16, zero).toUpper(),
                       QStringLiteral("%1").arg(maximum, width, 16, zero).toUpper());
    } else {
        tip = tr("Enter value between %1 and %2. To change display base to hexadecimal press Insert")
                  .arg(minimum)
                  .arg(maximum);
    }
    m_spinBox->setStatusTip(tip);
    // A status bar shows the new text now, not only at the next hover.
    sendStatusTip(tip);
}

bool NbkSpinBoxBaseSwitcher::eventFilter(QObject* watched, QEvent* event)
{
    // Press and release are both eaten, so the box never sees Insert; only the press toggles.
    if (watched == m_spinBox && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Insert) {
        if (event->type() == QEvent::KeyPress)
            toggleBase();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void NbkSpinBoxBaseSwitcher::sendStatusTip(const QString& tip)
{
    QStatusTipEvent event(tip);
    // The event goes to the box, and Qt passes it up the parents until a main window shows it in
    // its status bar.
    QCoreApplication::sendEvent(m_spinBox, &event);
}

} // namespace config_toolkit
} // namespace nimbar
