#pragma once

#include <QDialog>

class QPushButton;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// The modal wait while the BSP tool runs: a line of text and Cancel. It
// closes only through finish(); Cancel, Escape and the window's close ask
// for cancelRequested instead, and the caller stops the tool.
class TarvixWaitDialog : public QDialog
{
    Q_OBJECT

public:
    TarvixWaitDialog(QWidget* parent, const QString& title, const QString& text);
    ~TarvixWaitDialog() override;

    QPushButton* cancelButton() const { return m_cancelButton; }

public slots:
    // The tool has ended: closes the dialog.
    void finish();
    void reject() override;

signals:
    void cancelRequested();

private:
    QPushButton* m_cancelButton;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
