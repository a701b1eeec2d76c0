#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace nimbar {
namespace config_toolkit {

// Every modal question, file dialog and URL the configurators show or open
// goes through the one process-wide object of this class, so that a test can
// put a scripted one in its place and never block on a real dialog. The
// default implementation uses Qt's static dialogs and QDesktopServices.
//
// Only used on the GUI thread.
class VxDialogs
{
public:
    VxDialogs() = default;
    virtual ~VxDialogs();

    VxDialogs(const VxDialogs&) = delete;
    VxDialogs& operator=(const VxDialogs&) = delete;

    // The installed object, or the default one.
    static VxDialogs& instance();
    // Makes dialogs the process-wide object (not owned); null restores the
    // default. Returns the object installed before.
    static VxDialogs* install(VxDialogs* dialogs);

    // A modal message box; details, when not empty, is its detailed text.
    // Returns the button pressed (the escape button when the box is closed).
    virtual QMessageBox::StandardButton messageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                   const QString& text, QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                                   const QString& details = QString());
    virtual void about(QWidget* parent, const QString& title, const QString& text);

    // The file dialogs answer an empty text (list) when cancelled. startPath
    // is a folder, or a file path whose name the dialog shows preset.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                 const QString& filter, QString* selectedFilter = nullptr,
                                 QFileDialog::Options options = QFileDialog::Options());
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& startPath,
                                      const QString& filter, QString* selectedFilter = nullptr,
                                      QFileDialog::Options options = QFileDialog::Options());
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                 const QString& filter, QString* selectedFilter = nullptr,
                                 QFileDialog::Options options = QFileDialog::Options());
    // An open dialog (its button says "Open") that also accepts a name that
    // does not exist yet, for a file something else will make later; it
    // never asks about replacing a file.
    virtual QString openNewFileName(QWidget* parent, const QString& caption, const QString& startPath,
                                    const QString& filter, QString* selectedFilter = nullptr,
                                    QFileDialog::Options options = QFileDialog::Options());
    virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& startPath,
                                      QFileDialog::Options options = QFileDialog::ShowDirsOnly);

    // Hands the URL to the desktop (browser, file manager, PDF viewer).
    virtual bool openUrl(const QUrl& url);

    // Runs a dialog of the caller's own modally (QDialog::exec); answers its result.
    virtual int execDialog(QDialog* dialog);

    // Shorthands of messageBox.
    QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    // An Ok/Cancel question; true for Ok.
    bool confirm(QWidget* parent, const QString& title, const QString& text);
    // A save dialog that shows fileName preset in folder.
    QString saveFileNameIn(QWidget* parent, const QString& caption, const QString& folder, const QString& fileName,
                           const QString& filter, QString* selectedFilter = nullptr);
};

} // namespace config_toolkit
} // namespace nimbar
