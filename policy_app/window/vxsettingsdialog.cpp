/*
 * A modal dialog that chooses where the keltrove tool comes from: the default lookup or a file
 * path the user enters or browses for. The widgets write into m_settings as they change, so
 * settings() always mirrors what is shown, and setSettings() pushes a value back into the widgets
 * through those same handlers. accept() closes the dialog only when validate() passes. Otherwise
 * it shows the error through VxDialogs and moves focus to the widget that caused it.
 */
#include "policy_app/window/vxsettingsdialog.h"

#include "app_framework/windows/vxdialogs.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace nimbar {
namespace security {

using config_toolkit::VxDialogs;

VxSettingsDialog::VxSettingsDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Settings"));

    auto* group = new QGroupBox(tr("Path to keltrove"), this);
    auto* groupLayout = new QVBoxLayout(group);
    m_useDefault = new QRadioButton(tr("Use default"), group);
    m_useCustomPath = new QRadioButton(tr("Custom path:"), group);
    auto* pathRow = new QWidget(group);
    // The path row starts disabled. Only the toggled handler of the custom radio button enables
    // it, so it stays off until a custom path is chosen.
    pathRow->setEnabled(false);
    auto* rowLayout = new QHBoxLayout(pathRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_path = new QLineEdit(pathRow);
    // Sets room for about 40 average characters of the dialog's font, so ordinary paths fit
    // without scrolling.
    m_path->setMinimumWidth(40 * fontMetrics().averageCharWidth());
    auto* browse = new QToolButton(pathRow);
    browse->setText(QStringLiteral("..."));
    rowLayout->addWidget(m_path, 1);
    rowLayout->addWidget(browse);
    groupLayout->addWidget(m_useDefault);
    groupLayout->addWidget(m_useCustomPath);
    groupLayout->addWidget(pathRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &VxSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VxSettingsDialog::reject);
    // Every keystroke updates the stored path, not only a finished edit, so validate() and
    // settings() always see the current text.
    connect(m_path, &QLineEdit::textChanged, this, [this](const QString& text) { m_settings.path = text; });
    // Only the custom button is watched. The two buttons share one parent and are auto-exclusive,
    // so checking "Use default" unchecks this one and arrives here as toggled(false).
    connect(m_useCustomPath, &QRadioButton::toggled, this, [this, pathRow](bool on) {
        pathRow->setEnabled(on);
        m_settings.useCustomPath = on;
    });
    connect(browse, &QToolButton::clicked, this, &VxSettingsDialog::cliBrowseClicked);

    // Starts from a default value, which checks "Use default". Because the custom button never
    // toggles, the path row keeps the disabled state set above.
    setSettings(VxToolPathSettings());
}

VxSettingsDialog::~VxSettingsDialog() = default;

void VxSettingsDialog::setSettings(const VxToolPathSettings& settings)
{
    // Stored first. The setText and setChecked calls that follow fire the handlers, and those
    // write the same values back into m_settings.
    m_settings = settings;
    m_path->setText(settings.path);
    if (settings.useCustomPath)
        m_useCustomPath->setChecked(true);
    else
        m_useDefault->setChecked(true);
}

void VxSettingsDialog::accept()
{
    const Validation result = validate();
    if (result.ok) {
        QDialog::accept();
        return;
    }
    // The dialog stays open after the error, so the user can correct the path and press OK again.
    VxDialogs::instance().critical(this, tr("Error"), result.message);
    if (result.focus)
        result.focus->setFocus(Qt::OtherFocusReason);
}

VxSettingsDialog::Validation VxSettingsDialog::validate() const
{
    Validation result;
    // Checked only when a custom path is chosen. An empty custom path fails as well, and the
    // message then shows empty quotes.
    if (m_settings.useCustomPath && !QFile::exists(m_settings.path)) {
        result.ok = false;
        result.message = tr("File not found: \"%1\"").arg(m_settings.path);
        result.focus = m_path;
    }
    return result;
}

void VxSettingsDialog::cliBrowseClicked()
{
    const QFileInfo current(m_path->text());
    // The picker opens in the folder of the current path only when that path names an existing
    // file. Otherwise an empty folder is passed and VxDialogs picks the start folder.
    const QString startFolder = current.isFile() ? current.absolutePath() : QString();
#ifdef Q_OS_WIN
    const QString filter = tr("Executable files (*.exe)");
#else
    // The tool has no extension here.
    const QString filter = tr("All files (*)");
#endif
    const QString chosen = VxDialogs::instance().openFileName(this, QStringLiteral("keltrove"), startFolder, filter);
    // An empty result means the picker was cancelled, and the old text stays. A chosen file goes
    // through setText, so textChanged also updates m_settings.path.
    if (!chosen.isEmpty())
        m_path->setText(chosen);
}

} // namespace security
} // namespace nimbar
