#include "shared_widgets/proxy/settingsmenumanager.h"

#include "app_framework/utilities/vxwaitcursor.h"
#include "app_framework/windows/vxdialogs.h"
#include "shared_widgets/proxy/ambrelclient.h"
#include "shared_widgets/proxy/globelabel.h"
#include "shared_widgets/proxy/proxyserversettingsdialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

using nimbar::config_toolkit::VxDialogs;
using nimbar::config_toolkit::VxWaitCursor;

SettingsMenuManager::SettingsMenuManager(QObject* parent)
    : QObject(parent)
{ }

SettingsMenuManager::~SettingsMenuManager() = default;

void SettingsMenuManager::addToMenu(QMenu* menu, const AmbrelProvider& ambrelProvider,
                                    const ProxyCallback& proxyCallback, const ModeCallback& modeCallback)
{
    m_globeLabel = nullptr;
    m_proxyCallback = proxyCallback;
    m_modeCallback = modeCallback;

    m_localContentAction = menu->addAction(QCoreApplication::translate("QObject", "&Local Content"));
    m_localContentAction->setStatusTip(tr("Switches between online and local content."));
    m_localContentAction->setCheckable(true);
    m_localContentAction->setEnabled(false);

    m_proxySettingsAction = menu->addAction(QCoreApplication::translate("QObject", "&Proxy Settings..."));
    m_proxySettingsAction->setStatusTip(tr("Sets up the ambrel tool in GUI mode."));
    m_proxySettingsAction->setCheckable(false);

    connect(m_localContentAction, &QAction::triggered, this, &SettingsMenuManager::localContentActionTriggered);
    // The action belongs to the menu and may outlive this manager (a tool
    // that replaces its manager keeps the menu): then it does nothing.
    const QPointer<SettingsMenuManager> self(this);
    connect(
        m_proxySettingsAction, &QAction::triggered, m_proxySettingsAction,
        [self, ambrelProvider] {
            if (self)
                self->proxySettingsClicked(ambrelProvider);
        },
        Qt::DirectConnection);

    // The first load makes the process's ambrel client with the program found
    // now, and applies the stored proxy configuration to the process.
    const std::optional<QFileInfo> program = ambrelProvider();
    const VxWaitCursor wait;
    AmbrelClient::instance(program)->load();
}

void SettingsMenuManager::updateState(bool localContent, bool switchable)
{
    if (m_localContentAction) {
        m_localContentAction->setChecked(localContent);
        m_localContentAction->setEnabled(switchable);
    }
    if (m_globeLabel)
        m_globeLabel->updateState(localContent, switchable);
}

void SettingsMenuManager::setGlobeLabel(GlobeLabel* label)
{
    m_globeLabel = label;
}

void SettingsMenuManager::localContentActionTriggered(bool checked)
{
    if (m_modeCallback && !m_modeCallback(checked ? nbkqueryapi::Local : nbkqueryapi::Direct)) {
        if (m_localContentAction)
            m_localContentAction->setChecked(!checked);
        return;
    }
    emit localContentClicked(checked);
    emit offlineClicked(checked);
}

QWidget* SettingsMenuManager::parentWidget() const
{
    return qobject_cast<QWidget*>(parent());
}

void SettingsMenuManager::proxySettingsClicked(const AmbrelProvider& ambrelProvider)
{
    emit preProxySettingsClicked();
    QWidget* const parentWindow = parentWidget();
    const std::optional<QFileInfo> program = ambrelProvider();
    AmbrelClient* const client = AmbrelClient::instance(program);
    bool loaded = false;
    {
        const VxWaitCursor wait;
        loaded = client->load();
    }
    if (!loaded) {
        QString text;
        if (!program)
            text = tr("ambrel not found. The settings window will show the default settings.");
        else if (program->exists())
            text = tr("Failed to load the proxy server settings. The settings window will show the default settings.");
        else
            text = tr("ambrel not found at %1. The settings window will show the default settings.")
                       .arg(program->filePath());
        VxDialogs::instance().warning(parentWindow, tr("Failed to load proxy settings"), text);
    }

    const ProxySettings current = client->settings();
    ProxyServerSettingsDialog dialog(current.mode, QString::fromStdString(current.proxy), parentWindow);
    if (VxDialogs::instance().execDialog(&dialog) != QDialog::Accepted)
        return;
    if (m_proxyCallback && !m_proxyCallback(dialog.mode(), dialog.proxyUrl()))
        return;

    ProxySettings chosen;
    chosen.mode = dialog.mode();
    chosen.proxy = dialog.proxyUrl().toStdString();
    bool saved = false;
    {
        const VxWaitCursor wait;
        saved = client->save(chosen);
    }
    if (!saved)
        VxDialogs::instance().warning(parentWindow, tr("Failed to save proxy settings"),
                                      tr("Failed to set the proxy configuration."));
    emit postProxySettingsClicked();
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
