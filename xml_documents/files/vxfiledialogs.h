#pragma once

#include "xml_documents/files/ivxfiledialogs.h"

#include <QPointer>

class QWidget;

namespace nimbar {
namespace config_toolkit {

// The prompts of a file manager as the toolkit's dialogs (VxDialogs) show
// them, over the given window. Made a child of its VxFileManager, it takes
// the dialogs' filter and the current file from the manager.
class VxFileDialogs : public IVxFileDialogs
{
    Q_OBJECT

public:
    explicit VxFileDialogs(QWidget* window, QObject* parent = nullptr);

    QString askSaveFileName() override;
    // A question titled with the application's display name; Yes is the
    // default button.
    QMessageBox::StandardButton askSaveChanges(bool cancellable) override;
    QString askOpenFileName() override;

private:
    QString filter() const;
    // The current file, or the current folder without one.
    QString startPath() const;

    QPointer<QWidget> m_window;
};

} // namespace config_toolkit
} // namespace nimbar
