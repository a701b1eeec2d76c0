#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>

namespace nimbar {
namespace config_toolkit {

// The prompts of a VxFileManager: its file dialogs and the save question.
class IVxFileDialogs : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The path chosen in a save dialog; empty when cancelled.
    virtual QString askSaveFileName() = 0;
    // Whether to save the changes: Yes, No or Cancel. With cancellable false
    // the question offers no Cancel.
    virtual QMessageBox::StandardButton askSaveChanges(bool cancellable) = 0;
    // The path chosen in an open dialog; empty when cancelled.
    virtual QString askOpenFileName() = 0;
};

} // namespace config_toolkit
} // namespace nimbar
