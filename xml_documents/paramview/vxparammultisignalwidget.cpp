/*
 * Edits a parameter that holds a list of signal ids. The edit button shows the lines handed to
 * setValue and, when pressed, runs selectSignals; an accepted dialog replaces the stored list and
 * emits valueChanged, then editingFinished. The goto button runs raiseGotoSignal, which drops
 * empty ids and then either emits gotoSignal for a single id or asks selectTarget to pick one of
 * several. setValue has to run first, because it supplies the name, choices and value that both
 * dialogs and the target list read.
 */
#include "xml_documents/paramview/vxparammultisignalwidget.h"

#include "xml_documents/paramview/signaltargets.h"
#include "xml_documents/paramview/vxeditbutton.h"
#include "xml_documents/paramview/vxparamchoicedialog.h"

#include <QEvent>
#include <QHBoxLayout>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

VxParamMultiSignalWidget::VxParamMultiSignalWidget(const QString& deviceId, QWidget* parent)
    : QWidget(parent)
    , m_deviceId(deviceId)
{
    // The goto button reacts to pressed, which fires on mouse down, so the goto happens before the
    // button is released.
    m_gotoButton = makeGotoButton(this, tr("Go to signal"));
    connect(m_gotoButton, &QPushButton::pressed, this, &VxParamMultiSignalWidget::raiseGotoSignal);
    m_editButton = new VxEditButton(QString(), this);
    m_editButton->setObjectName(QStringLiteral("TEST_EDIT"));
    m_editButton->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // Through this filter, focus that reaches the edit button by keyboard also emits
    // userInteractionDetected, not only a press.
    m_editButton->installEventFilter(this);
    connect(m_editButton, &QPushButton::pressed, this, &VxParamMultiSignalWidget::editValue);
    auto* layout = new QHBoxLayout(this);
    // No spacing and no margins, so the two buttons fill the tree cell like one editor.
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_gotoButton);
    layout->addWidget(m_editButton);
}

VxParamMultiSignalWidget::~VxParamMultiSignalWidget() = default;

void VxParamMultiSignalWidget::setValue(const std::vector<std::pair<QString, QIcon>>& lines, const QString& name,
                                        const QStringList& value, const std::vector<VxParamChoice>& choices)
{
    m_value = value;
    // Skips the copy when the caller passes this widget's own m_choices back in.
    if (&choices != &m_choices)
        m_choices = choices;
    m_editButton->setItems(lines);
    m_name = name;
    // The goto button hides when no id is set: an empty list, or the single empty string that
    // splitting an empty value gives. For example, "".split(';') gives [""] and hides it, while
    // ["", "a"] keeps it shown.
    m_gotoButton->setVisible(!(value.isEmpty() || (value.size() == 1 && value.first().isEmpty())));
}

std::pair<int, QStringList> VxParamMultiSignalWidget::selectSignals(const QString& name,
                                                                    const std::vector<VxParamChoice>& choices,
                                                                    const QStringList& selected)
{
    VxParamChoiceDialog dialog(this);
    dialog.setWindowTitle(tr("Select signal(s)"));
    dialog.setLabelText(tr("Select any signal(s) to connect to '%1'.").arg(name));
    dialog.setCheckableChoices(choices, selected);
    // exec blocks until the dialog closes. checkedIds is read whatever the result, so callers must
    // test the result code first.
    const int result = dialog.exec();
    return {result, dialog.checkedIds()};
}

std::pair<int, QString> VxParamMultiSignalWidget::selectTarget(const std::vector<VxParamChoice>& choices,
                                                               const QString& current)
{
    return runTargetDialog(this, tr("Select target"), tr("Which target would you like to go to?"), choices, current);
}

void VxParamMultiSignalWidget::editValue()
{
    // Emitted before the modal dialog blocks, so listeners see the interaction first.
    emit userInteractionDetected();
    const std::pair<int, QStringList> chosen = selectSignals(m_name, m_choices, m_value);
    // A cancelled dialog keeps the old value and emits nothing.
    if (chosen.first != QDialog::Accepted)
        return;
    m_value = chosen.second;
    emit valueChanged(m_value);
    emit editingFinished();
}

void VxParamMultiSignalWidget::raiseGotoSignal()
{
    QStringList targets = m_value;
    // Empty ids, such as the one that splitting an empty value leaves, are not targets.
    targets.removeAll(QString());
    if (targets.isEmpty()) {
        showNoTarget(this, tr("No target specified to go to."));
        return;
    }
    // A single target goes straight out, with no dialog.
    if (targets.size() == 1) {
        emit gotoSignal(m_deviceId, targets.first());
        emit editingFinished();
        return;
    }
    // The first remaining id is preselected. A rejected dialog emits neither signal.
    const std::pair<int, QString> chosen = selectTarget(targetChoices(targets, m_choices), targets.first());
    if (chosen.first == QDialog::Accepted) {
        emit gotoSignal(m_deviceId, chosen.second);
        emit editingFinished();
    }
}

bool VxParamMultiSignalWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Only focus-in is acted on. The event still goes on to the base filter, so the button handles
    // it as usual.
    if (event->type() == QEvent::FocusIn)
        emit userInteractionDetected();
    return QWidget::eventFilter(watched, event);
}

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
