/*
 * A modal dialog for choosing a Direct or Manual proxy and editing its URL. A password in the
 * given URL is shown masked; the real password is kept aside, and proxyUrl puts it back wherever
 * the mask still stands. The URL is checked on every edit and on every mode toggle, and the error
 * frame reflects the result. OK with an invalid URL shows an error message instead of closing.
 */
#include "shared_widgets/proxy/proxyserversettingsdialog.h"

#include "app_framework/widgets/errorframestyle.h"
#include "app_framework/windows/vxdialogs.h"
#include "shared_widgets/errorframe.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

namespace {

constexpr int kMaxUrlLength = 4096;

// Where the password of a URL text lies: the text between the first ':' of
// the user information and its '@'; {-1, 0} when there is none.
QPair<int, int> passwordSpan(const QString& text)
{
    const int schemeEnd = text.indexOf(QLatin1String("://"));
    const int start = schemeEnd < 0 ? 0 : schemeEnd + 3;
    int end = text.indexOf(QLatin1Char('/'), start);
    if (end < 0)
        end = text.size();
    const int at = text.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < start)
        return {-1, 0};
    const int colon = text.indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon > at || colon + 1 == at)
        return {-1, 0};
    return {colon + 1, at - colon - 1};
}

} // namespace

ProxyServerSettingsDialog::ProxyServerSettingsDialog(ProxyMode mode, const QString& proxyUrl, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Proxy server settings"));
    setModal(true);
    directButton = new QRadioButton(tr("Direct"), this);
    manualButton = new QRadioButton(tr("Manual:"), this);
    urlEdit = new QLineEdit(this);
    urlEdit->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    urlEdit->setMaxLength(kMaxUrlLength);
    urlEdit->setMinimumWidth(240);
    urlEdit->setPlaceholderText(QStringLiteral("http(s)://hostname:port"));
    // The edit is enabled only in Manual mode. The toggled connection below keeps it in step after
    // construction.
    urlEdit->setEnabled(manualButton->isChecked());
    errorFrame = new ErrorFrame(urlEdit, this);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* form = new QFormLayout;
    form->addRow(directButton);
    form->addRow(manualButton, errorFrame);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttonBox);

    // OK goes to the overridden accept, which checks validity first. Cancel goes straight to
    // reject.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &ProxyServerSettingsDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(urlEdit, &QLineEdit::textChanged, this, &ProxyServerSettingsDialog::validateManualProxyUri);
    connect(manualButton, &QRadioButton::toggled, this, &ProxyServerSettingsDialog::validateManualProxyUri);
    connect(manualButton, &QRadioButton::toggled, urlEdit, &QWidget::setEnabled);

    // setMode and the setText inside setProxyUrl trigger validation through the connections above.
    // The explicit call covers a start where neither signal fires.
    setMode(mode);
    setProxyUrl(proxyUrl);
    validateManualProxyUri();
}

ProxyServerSettingsDialog::~ProxyServerSettingsDialog() = default;

ProxyMode ProxyServerSettingsDialog::mode() const
{
    // With neither button checked, as after setMode with a mode other than Direct or Manual, this
    // reports Manual.
    return directButton->isChecked() ? Direct : Manual;
}

QString ProxyServerSettingsDialog::proxyUrl() const
{
    const QString text = urlEdit->text();
    if (m_givenPassword.isEmpty())
        return text;
    // Text left as shown returns the given URL with its real password.
    if (text == m_shownUrl)
        return m_givenUrl;
    // Edited elsewhere, the mask itself left standing.
    const QPair<int, int> span = passwordSpan(text);
    if (span.first >= 0 && text.mid(span.first, span.second) == passwordMask())
        return QString(text).replace(span.first, span.second, m_givenPassword);
    return text;
}

void ProxyServerSettingsDialog::setMode(ProxyMode mode)
{
    // Neither button for a mode the dialog does not offer (Auto).
    directButton->setAutoExclusive(false);
    manualButton->setAutoExclusive(false);
    directButton->setChecked(mode == Direct);
    manualButton->setChecked(mode == Manual);
    directButton->setAutoExclusive(true);
    manualButton->setAutoExclusive(true);
}

void ProxyServerSettingsDialog::setProxyUrl(const QString& proxyUrl)
{
    m_givenUrl = proxyUrl;
    m_shownUrl = proxyUrl;
    // Cleared so that a URL without a password leaves no password behind from an earlier call.
    m_givenPassword.clear();
    const QPair<int, int> span = passwordSpan(proxyUrl);
    if (span.first >= 0) {
        m_givenPassword = proxyUrl.mid(span.first, span.second);
        m_shownUrl.replace(span.first, span.second, passwordMask());
    }
    urlEdit->setText(m_shownUrl);
    // Everything is selected, so the first keystroke replaces the whole URL.
    urlEdit->selectAll();
}

void ProxyServerSettingsDialog::validateManualProxyUri()
{
    // Direct mode is always valid. In Manual mode the shown text is checked, mask included.
    const bool valid = mode() != Manual || isValidProxyUrl(urlEdit->text().toStdString());
    nimbar::config_toolkit::setErrorFrameStyle(errorFrame, valid);
    urlEdit->setToolTip(valid ? QString()
                              : tr("Invalid proxy URL. The proxy URL must be in the format "
                                   "http(s)://hostname:port or hostname:port"));
}

void ProxyServerSettingsDialog::accept()
{
    // An invalid URL keeps the dialog open and shows the tooltip text set by
    // validateManualProxyUri as a critical message.
    if (errorFrame->valid) {
        QDialog::accept();
        return;
    }
    nimbar::config_toolkit::VxDialogs::instance().critical(this, windowTitle(), urlEdit->toolTip());
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
