/*
 * Turns the choice editor into a signal editor whose value may list several ids separated by ';'.
 * setValue stores the choices that both textForUnlistedValue and raiseGotoSignal read, so it has
 * to run before either. textForUnlistedValue shows such a list by display names. raiseGotoSignal
 * emits gotoSignal for a single id, or asks selectTarget to pick one of several.
 */
#include "xml_documents/paramview/vxparamsinglesignalwidget.h"

#include "xml_documents/paramview/signaltargets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

VxParamSingleSignalWidget::VxParamSingleSignalWidget(const QString& deviceId, QWidget* parent)
    : VxParamChoiceWidget(parent)
    , m_deviceId(deviceId)
{
    m_gotoButton = makeGotoButton(this, tr("Go to signal"));
    connect(m_gotoButton, &QPushButton::pressed, this, &VxParamSingleSignalWidget::raiseGotoSignal);
    boxLayout()->insertWidget(0, m_gotoButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
}

VxParamSingleSignalWidget::~VxParamSingleSignalWidget() = default;

void VxParamSingleSignalWidget::setValue(const QString& value, const std::vector<VxParamChoice>& choices)
{
    m_choices = choices;
    VxParamChoiceWidget::setValue(value, choices);
    m_gotoButton->setVisible(!value.isEmpty());
}

QString VxParamSingleSignalWidget::textForUnlistedValue(const QString& value)
{
    QStringList parts = splitTargets(value);
    for (QString& part : parts) {
        for (const VxParamChoice& choice : m_choices) {
            // An id with no matching choice keeps its own text. For example, with choice a shown
            // as "Alpha", the value "a;x" is shown as "Alpha;x".
            if (QString::fromStdString(choice.id) == part) {
                part = QString::fromStdString(choice.displayName);
                break;
            }
        }
    }
    return parts.join(QLatin1Char(';'));
}

std::pair<int, QString> VxParamSingleSignalWidget::selectTarget(const std::vector<VxParamChoice>& choices,
                                                                const QString& current)
{
    return runTargetDialog(this, tr("Select target"), tr("Which target would you like to go to?"), choices, current);
}

void VxParamSingleSignalWidget::raiseGotoSignal()
{
    const QStringList targets = splitTargets(value());
    // When splitTargets yields nothing, showNoTarget tells the user and no signal is emitted.
    if (targets.isEmpty()) {
        showNoTarget(this, tr("No target specified to go to."));
        return;
    }
    if (targets.size() == 1) {
        emit gotoSignal(m_deviceId, targets.first());
        emit editingFinished();
        return;
    }
    // With several ids the dialog preselects the first. A rejected dialog emits neither signal.
    const std::pair<int, QString> chosen = selectTarget(targetChoices(targets, m_choices), targets.first());
    if (chosen.first == QDialog::Accepted) {
        emit gotoSignal(m_deviceId, chosen.second);
        emit editingFinished();
    }
}

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
