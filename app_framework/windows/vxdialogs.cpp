/*
 * Sends every dialog through one object that can be replaced for the whole process. A
 * function-local pointer holds the installed object, and instance() falls back to a default built
 * on first use. install() swaps the pointer and returns the old one so that callers can put it
 * back. Each virtual method is a thin wrapper over a Qt dialog, QFileDialog or QDesktopServices.
 * The shorthands and confirm() all go through the virtual messageBox, so an override sees every
 * message box.
 */
#include "app_framework/windows/vxdialogs.h"

#include "app_framework/utilities/saferichtext.h"

#include <QDesktopServices>
#include <QDir>

namespace nimbar {
namespace config_toolkit {

namespace {

// A function-local static avoids order-of-initialisation problems between translation units, and
// returning a reference lets install() and the destructor assign to the slot.
VxDialogs*& installed()
{
    static VxDialogs* current = nullptr;
    return current;
}

} // namespace

// Clears the slot when the installed object is destroyed, so that instance() goes back to the
// default instead of returning a dangling reference. Objects that are not installed leave the slot
// alone.
VxDialogs::~VxDialogs()
{
    if (installed() == this)
        installed() = nullptr;
}

// The default object is built on the first call that needs one and lives until the process exits.
VxDialogs& VxDialogs::instance()
{
    static VxDialogs standard;
    VxDialogs* current = installed();
    return current ? *current : standard;
}

// Installs without ownership. Nested installs must be undone in reverse order by installing each
// returned value again.
VxDialogs* VxDialogs::install(VxDialogs* dialogs)
{
    VxDialogs* previous = installed();
    installed() = dialogs;
    return previous;
}

QMessageBox::StandardButton VxDialogs::messageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                  const QString& text, QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton, const QString& details)
{
    // Messages carry paths, values and tool output; the box lays out what
    // looks like markup as rich text, which would read the images it names.
    QMessageBox box(icon, title, safeAutoText(text), buttons, parent);
    // With NoButton the box picks its own default.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    if (!details.isEmpty())
        box.setDetailedText(details);
    const int pressed = box.exec();
    // A result of -1 is reported as Cancel, so confirm() and callers comparing with Ok treat it as
    // a refusal.
    return static_cast<QMessageBox::StandardButton>(pressed == -1 ? QMessageBox::Cancel : pressed);
}

void VxDialogs::about(QWidget* parent, const QString& title, const QString& text)
{
    // Unlike messageBox, the text does not pass through safeAutoText and goes straight to
    // QMessageBox::about; the about text built by the main window relies on being shown as rich
    // text.
    QMessageBox::about(parent, title, text);
}

QString VxDialogs::openFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    return QFileDialog::getOpenFileName(parent, caption, startPath, filter, selectedFilter, options);
}

QStringList VxDialogs::openFileNames(QWidget* parent, const QString& caption, const QString& startPath,
                                     const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    return QFileDialog::getOpenFileNames(parent, caption, startPath, filter, selectedFilter, options);
}

QString VxDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    return QFileDialog::getSaveFileName(parent, caption, startPath, filter, selectedFilter, options);
}

// Builds the dialog by hand because the static helpers cannot combine an Open button with
// accepting names that do not exist.
QString VxDialogs::openNewFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                   const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    QFileDialog dialog(parent, caption, startPath, filter);
    dialog.setOptions(options);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An empty or null filter leaves the dialog's own choice.
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    // A cancel returns an empty string and leaves *selectedFilter untouched.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    // value(0) gives an empty string if the dialog accepted without a selection.
    return dialog.selectedFiles().value(0);
}

QString VxDialogs::existingDirectory(QWidget* parent, const QString& caption, const QString& startPath,
                                     QFileDialog::Options options)
{
    return QFileDialog::getExistingDirectory(parent, caption, startPath, options);
}

bool VxDialogs::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

int VxDialogs::execDialog(QDialog* dialog)
{
    return dialog->exec();
}

QMessageBox::StandardButton VxDialogs::critical(QWidget* parent, const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons)
{
    return messageBox(parent, QMessageBox::Critical, title, text, buttons);
}

QMessageBox::StandardButton VxDialogs::warning(QWidget* parent, const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    return messageBox(parent, QMessageBox::Warning, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton VxDialogs::information(QWidget* parent, const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons)
{
    return messageBox(parent, QMessageBox::Information, title, text, buttons);
}

QMessageBox::StandardButton VxDialogs::question(QWidget* parent, const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
    return messageBox(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

// Closing the box gives Cancel through messageBox, so it counts as false.
bool VxDialogs::confirm(QWidget* parent, const QString& title, const QString& text)
{
    return question(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

QString VxDialogs::saveFileNameIn(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& fileName, const QString& filter, QString* selectedFilter)
{
    // With folder "/out" and fileName "a.h" the dialog starts at "/out/a.h"; an empty fileName
    // starts it in "/out" with no preset name.
    const QString start = fileName.isEmpty() ? folder : QDir(folder).filePath(fileName);
    return saveFileName(parent, caption, start, filter, selectedFilter);
}

} // namespace config_toolkit
} // namespace nimbar
