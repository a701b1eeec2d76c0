#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileDialog>
#include <QMetaType>
#include <QObject>
#include <QPointer>

class QWidget;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// Asks for an existing folder that holds a BSP (kind 0) or an application
// (any other kind) and reports an acceptable one with directorySelected. An
// unacceptable choice is explained in a message box and the folder dialog
// opens again. The dialog keeps its state (folder, view) from one accepted
// choice to the next opening.
//
// Owned by one std::shared_ptr and by nothing else; its dialog is a child
// of the given widget, deleted with the importer (or earlier with the widget).
class NbkImportBspApp : public QObject
{
    Q_OBJECT

public:
    NbkImportBspApp(const int& kind, QWidget* parent);
    ~NbkImportBspApp() override;

    // Shows the dialog window-modally at its stored state and returns at once.
    void open();

    QFileDialog* dialog() const { return m_dialog; }

signals:
    void directorySelected(QDir importDir);

private slots:
    void accept();

private:
    QPointer<QFileDialog> m_dialog;
    int m_kind;
    QByteArray m_state;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro

Q_DECLARE_METATYPE(QDir)
