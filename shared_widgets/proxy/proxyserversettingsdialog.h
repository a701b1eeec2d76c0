#pragma once

#include "shared_widgets/proxy/proxysettings.h"

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLineEdit;
class QRadioButton;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

class ErrorFrame;

// The modal dialog in which the user chooses a direct connection or a manual
// proxy URL. A password in the URL is shown as "****"; the stored one is kept
// unless the user types another.
class ProxyServerSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    ProxyServerSettingsDialog(ProxyMode mode, const QString& proxyUrl, QWidget* parent = nullptr);
    ~ProxyServerSettingsDialog() override;

    // Direct when "Direct" is checked, otherwise Manual.
    ProxyMode mode() const;
    // The URL as typed, with a masked password that was left alone put back.
    QString proxyUrl() const;
    void setMode(ProxyMode mode);
    void setProxyUrl(const QString& proxyUrl);

    // The password mask shown in place of a stored password.
    static QString passwordMask() { return QStringLiteral("****"); }

public slots:
    void accept() override;
    void validateManualProxyUri();

private:
    QRadioButton* directButton;
    QRadioButton* manualButton;
    QLineEdit* urlEdit;
    ErrorFrame* errorFrame;
    QDialogButtonBox* buttonBox;
    // The URL as given and as shown; equal unless it holds a password.
    QString m_givenUrl;
    QString m_shownUrl;
    QString m_givenPassword;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
