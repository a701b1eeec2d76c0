#pragma once

#include "policy_app/window/vxtoolpathsettings.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;
class QWidget;

namespace nimbar {
namespace security {

// File > Settings: where Keltrove is taken from. The value always mirrors
// the widgets; OK checks that a custom path names something on disk.
class VxSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit VxSettingsDialog(QWidget* parent = nullptr);
    ~VxSettingsDialog() override;

    void setSettings(const VxToolPathSettings& settings);
    const VxToolPathSettings& settings() const { return m_settings; }

    void accept() override;

private slots:
    void cliBrowseClicked();

private:
    struct Validation
    {
        bool ok = true;
        QString message;
        QWidget* focus = nullptr;
    };

    Validation validate() const;

    VxToolPathSettings m_settings;
    QRadioButton* m_useDefault = nullptr;
    QRadioButton* m_useCustomPath = nullptr;
    QLineEdit* m_path = nullptr;
};

} // namespace security
} // namespace nimbar
