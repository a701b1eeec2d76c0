/*
 * Turns the choice editor into a block editor. The combo becomes editable, with a
 * case-insensitive, substring-matching popup completer over the combo's own model. A goto button
 * placed before it emits gotoResource with the current value, then editingFinished. setValue keeps
 * a copy of the choices, hands them to the base editor, and shows the goto button only for a
 * non-empty value.
 */
#include "xml_documents/paramview/vxparamsingleblockwidget.h"

#include "app_framework/widgets/vxcombobox.h"
#include "xml_documents/paramview/signaltargets.h"

#include <QCompleter>
#include <QHBoxLayout>
#include <QPushButton>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

VxParamSingleBlockWidget::VxParamSingleBlockWidget(QWidget* parent)
    : VxParamChoiceWidget(parent)
{
    combo()->setEditable(true);
    // NoInsert keeps typed text out of the item list, so the model, and the completer that reads
    // it, hold only the given choices.
    combo()->setInsertPolicy(QComboBox::NoInsert);
    m_completer = new QCompleter(combo()->model(), this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setFilterMode(Qt::MatchContains);
    combo()->setCompleter(m_completer);
    m_gotoButton = makeGotoButton(this, tr("Go to resource"));
    connect(m_gotoButton, &QPushButton::pressed, this, &VxParamSingleBlockWidget::raiseGotoResource);
    // Index 0 puts the goto button ahead of the combo in the base editor's layout.
    boxLayout()->insertWidget(0, m_gotoButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
}

VxParamSingleBlockWidget::~VxParamSingleBlockWidget() = default;

void VxParamSingleBlockWidget::setValue(const QString& value, const std::vector<VxParamChoice>& choices)
{
    m_choices = choices;
    VxParamChoiceWidget::setValue(value, choices);
    m_gotoButton->setVisible(!value.isEmpty());
}

void VxParamSingleBlockWidget::raiseGotoResource()
{
    emit gotoResource(value());
    emit editingFinished();
}

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
