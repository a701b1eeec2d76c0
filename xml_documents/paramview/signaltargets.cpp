/*
 * Helpers for parameter editors that link a value to target entries: a shared link icon, a goto
 * button for the editor, the choice list offered in the target dialog, splitting a ';'-separated
 * target value, running the choice dialog and showing an error box.
 */
#include "xml_documents/paramview/signaltargets.h"

#include "app_framework/windows/vxdialogs.h"
#include "configurator_core/notices/vxicons.h"
#include "xml_documents/paramview/vxparamchoicedialog.h"

#include <QGuiApplication>
#include <QPushButton>

namespace nimbar {
namespace config_toolkit {
namespace paramview {

const QIcon& linkIcon()
{
    // Built once on the first call, after the toolkit's resources are set up, and shared after
    // that.
    static const QIcon icon = [] {
        initToolkitResources();
        return resourceIcon(QStringLiteral(":/images/link"));
    }();
    return icon;
}

QPushButton* makeGotoButton(QWidget* editor, const QString& toolTip)
{
    auto* button = new QPushButton(editor);
    button->setToolTip(toolTip);
    button->setObjectName(QStringLiteral("TEST_GOTO"));
    button->setIconSize(QSize(16, 16));
    button->setIcon(linkIcon());
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    // The width is fixed to the size hint while the height may grow with the editor.
    button->setFixedWidth(button->sizeHint().width());
    // The editor sees the button's events in its own event filter.
    button->installEventFilter(editor);
    return button;
}

// Known targets keep the order of choices and are made visible; each target with no choice follows
// in target order, its id also shown as its name. Targets "b;x" with choices a, b give b, then x.
// Removing the id also drops duplicates, so a later choice with the same id is skipped.
std::vector<VxParamChoice> targetChoices(const QStringList& targets, const std::vector<VxParamChoice>& choices)
{
    QStringList remaining = targets;
    std::vector<VxParamChoice> result;
    for (const VxParamChoice& choice : choices) {
        const QString id = QString::fromStdString(choice.id);
        if (!remaining.contains(id))
            continue;
        VxParamChoice shown = choice;
        shown.visible = true;
        result.push_back(shown);
        remaining.removeAll(id);
    }
    for (const QString& target : remaining) {
        VxParamChoice unknown;
        unknown.id = target.toStdString();
        unknown.displayName = unknown.id;
        unknown.visible = true;
        result.push_back(unknown);
    }
    return result;
}

QStringList splitTargets(const QString& value)
{
    // "a;;b;" gives a and b; an empty value gives an empty list.
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

std::pair<int, QString> runTargetDialog(QWidget* editor, const QString& title, const QString& label,
                                        const std::vector<VxParamChoice>& choices, const QString& current)
{
    VxParamChoiceDialog dialog(editor);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setChoices(choices, current);
    // The selected id is taken whatever the result, also when the dialog was rejected; the caller
    // tells the cases apart by the result code.
    const int result = dialog.exec();
    return {result, dialog.currentId()};
}

void showNoTarget(QWidget* editor, const QString& text)
{
    // Shown through the shared dialog helper, titled with the application's display name and
    // offering only OK.
    VxDialogs::instance().messageBox(editor, QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text,
                                     QMessageBox::Ok, QMessageBox::NoButton);
}

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
