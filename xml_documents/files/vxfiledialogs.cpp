/*
 * Shows a file manager's prompts through the VxDialogs singleton over the stored window. The
 * filter, start path and file name in the save question come from the parent when that parent is a
 * VxFileManager. With any other parent, or none, the filter is empty, the dialogs start in the
 * current folder and the question names no file.
 */
#include "xml_documents/files/vxfiledialogs.h"

#include "app_framework/windows/vxdialogs.h"
#include "xml_documents/files/vxfilemanager.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace nimbar {
namespace config_toolkit {

VxFileDialogs::VxFileDialogs(QWidget* window, QObject* parent)
    : IVxFileDialogs(parent)
    , m_window(window)
{ }

QString VxFileDialogs::askSaveFileName()
{
    return VxDialogs::instance().saveFileName(m_window, tr("Save As"), startPath(), filter());
}

QMessageBox::StandardButton VxFileDialogs::askSaveChanges(bool cancellable)
{
    const auto* manager = qobject_cast<const VxFileManager*>(parent());
    // Only the file's own name goes into the question, not its folder: for "/cfg/a.xml" the text
    // begins "a.xml has been modified."
    const QString name = manager && manager->hasFileName() ? QFileInfo(manager->fileName()).fileName() : QString();
    const QString text = name.isEmpty() ? tr("The document has been modified.\nDo you want to save your changes?")
                                        : tr("%1 has been modified.\nDo you want to save your changes?").arg(name);
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    // Without Cancel the user must answer Yes or No, so the caller can always go on.
    if (cancellable)
        buttons |= QMessageBox::Cancel;
    return VxDialogs::instance().question(m_window, QGuiApplication::applicationDisplayName(), text, buttons,
                                          QMessageBox::Yes);
}

QString VxFileDialogs::askOpenFileName()
{
    return VxDialogs::instance().openFileName(m_window, tr("Open"), startPath(), filter());
}

QString VxFileDialogs::filter() const
{
    const auto* manager = qobject_cast<const VxFileManager*>(parent());
    return manager ? manager->fileDialogFilter() : QString();
}

QString VxFileDialogs::startPath() const
{
    const auto* manager = qobject_cast<const VxFileManager*>(parent());
    return manager && manager->hasFileName() ? manager->fileName() : QDir::currentPath();
}

} // namespace config_toolkit
} // namespace nimbar
