#pragma once

// What the go-to buttons of the block and signal editors share: the button,
// its icon, and the choice of one signal among several.

#include "xml_documents/params/vxparam.h"

#include <QIcon>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QObject;
class QPushButton;
class QWidget;

namespace nimbar {
namespace config_toolkit {
namespace paramview {

using nimbar::thrift::VxParamChoice;

// ":/images/link", built once.
const QIcon& linkIcon();

// A go-to button of the editor: no text, the tool tip, "TEST_GOTO", the link
// icon at 16 x 16, fixed to its own width; the editor watches its focus.
QPushButton* makeGotoButton(QWidget* editor, const QString& toolTip);

// The dialog's list for the targets: the known ones in the order of the
// choices (each once, shown, with its name and guidance), then the unknown
// ones under their ids, as often as they are listed.
std::vector<VxParamChoice> targetChoices(const QStringList& targets, const std::vector<VxParamChoice>& choices);

// The value's ids: split at ";", empty parts skipped.
QStringList splitTargets(const QString& value);

// The single-choice dialog ("Select target") over choices with current
// preselected; its result code and chosen id.
std::pair<int, QString> runTargetDialog(QWidget* editor, const QString& title, const QString& label,
                                        const std::vector<VxParamChoice>& choices, const QString& current);

// The critical box of a go-to without target, through the dialog seam.
void showNoTarget(QWidget* editor, const QString& text);

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
