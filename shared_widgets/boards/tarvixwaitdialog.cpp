#include "shared_widgets/boards/tarvixwaitdialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

TarvixWaitDialog::TarvixWaitDialog(QWidget* parent, const QString& title, const QString& text)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    setWindowTitle(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(text, this));
    // The user may work in the tool for as long as it takes, so there is no
    // time limit; Cancel is the way out of a tool that hangs.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_cancelButton = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::rejected, this, &TarvixWaitDialog::reject);
    layout->addWidget(buttons);
}

TarvixWaitDialog::~TarvixWaitDialog() = default;

void TarvixWaitDialog::finish()
{
    QDialog::done(QDialog::Accepted);
}

void TarvixWaitDialog::reject()
{
    m_cancelButton->setEnabled(false);
    emit cancelRequested();
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
