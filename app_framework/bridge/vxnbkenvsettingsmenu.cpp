// The bridge's Settings menu: the operating mode (online or local content)
// and the proxy settings, both of which need a new environment.

#include "app_framework/bridge/vxnbkenv.h"
#include "configurator_core/log/vxlogcategory.h"
#include "environment/installation/inimbarraenv.h"
#include "environment/installation/isettings.h"
#include "environment/installation/settingvalue.h"
#include "shared_widgets/proxy/ambrelclient.h"
#include "shared_widgets/proxy/settingsmenumanager.h"

namespace nimbar {
namespace config_toolkit {

using tessaro::nbk::nbkqueryapi::INimbarraEnv;
using tessaro::nbk::nbkqueryapi::OperatingMode;
using tessaro::nbk::nbkqueryapi::QueryAPIErrorList;
using tessaro::nbk::shared_toolkit::SettingsMenuManager;

namespace {

// The settings file's operating-mode setting ("local" or "direct").
constexpr int kOperatingModeSetting = 0;

} // namespace

// Each call replaces the bridge's previous menu manager, so only the latest menu is updated.
void VxNbkEnv::addSettingsMenu(QMenu* menu, QWidget* statusWidget, const ProxyCallback& proxyCallback,
                               const ModeCallback& modeCallback)
{
    Q_UNUSED(statusWidget)
    VxNbkEnv* bridge = instance();
    if (!bridge)
        return;
    bridge->m_settingsMenuManager = std::make_unique<SettingsMenuManager>();
    SettingsMenuManager* manager = bridge->m_settingsMenuManager.get();
    // The program is searched for whenever the manager calls this provider, not once at this
    // point.
    const auto ambrelProvider = []() -> std::optional<QFileInfo> {
        const std::optional<QString> program = findAmbrelProgram();
        return program ? std::optional<QFileInfo>(QFileInfo(*program)) : std::nullopt;
    };
    manager->addToMenu(menu, ambrelProvider, proxyCallback, modeCallback);
    // The check state and the enabled state are set from the current environment before the
    // signals are connected.
    bridge->updateSettingsMenu();
    connect(
        manager, &SettingsMenuManager::localContentClicked, manager,
        [](bool checked) { setOperatingMode(checked, true); }, Qt::DirectConnection);
    // Applying proxy settings leads to a rebuilt environment.
    connect(manager, &SettingsMenuManager::postProxySettingsClicked, bridge, &VxNbkEnv::reloadEnvironment);
}

void VxNbkEnv::updateSettingsMenu()
{
    if (!m_settingsMenuManager || !m_env)
        return;
    const OperatingMode mode = m_env->operatingMode();
    // The local-content entry can be changed only while the operating-mode setting is writable.
    const bool readOnly = m_env->settings()->setting(kOperatingModeSetting).isReadOnly();
    m_settingsMenuManager->updateState(mode == OperatingMode::Local, !readOnly);
}

void VxNbkEnv::setOperatingMode(bool localContent, bool persist)
{
    VxNbkEnv* bridge = instance();
    if (!bridge || !bridge->m_env)
        return;
    // Nothing is written while the switch cannot happen; the entry shows the
    // mode that stays.
    if (bridge->refuseWhileHeld(tr("Switching the operating mode"))) {
        bridge->updateSettingsMenu();
        return;
    }
    INimbarraEnv* env = bridge->m_env;
    // The mode is read before the setting is written, so the comparison is against the running
    // environment.
    const OperatingMode current = env->operatingMode();
    const OperatingMode wanted = localContent ? OperatingMode::Local : OperatingMode::Direct;
    if (persist) {
        // A refusal (a read-only setting) only adds the store's error to the
        // environment's list; the new environment still gets the mode below.
        env->settings()->setValue(kOperatingModeSetting,
                                  localContent ? QStringLiteral("local") : QStringLiteral("direct"));
    }
    // An unchanged mode still has the setting written but causes no rebuild.
    if (current == wanted)
        return;
    // The mode is applied in the callback, after the environment has been recreated, so it lands
    // on the new environment.
    bridge->recreateEnvironmentThen([bridge, wanted] { bridge->finishOperatingModeSwitch(wanted); });
}

void VxNbkEnv::finishOperatingModeSwitch(OperatingMode mode)
{
    // If no environment exists when the callback runs, nothing is set or emitted.
    if (!m_env)
        return;
    // The mode is set before the menu refresh and the signal, so both see the new mode.
    m_env->setOperatingMode(mode);
    updateSettingsMenu();
    emitOperatingModeChanged();
}

void VxNbkEnv::reloadEnvironment()
{
    VxNbkEnv* bridge = instance();
    if (!bridge)
        return;
    // When refused, nothing is rebuilt and no proxy-changed signal is emitted.
    if (bridge->refuseWhileHeld(tr("Reloading the environment after the proxy change")))
        return;
    bridge->recreateEnvironmentThen([bridge] { bridge->emitProxyServerChanged(); });
}

std::optional<QString> VxNbkEnv::findAmbrelProgram()
{
    const QString id = QStringLiteral("ambrel");
    // Both the tool folder and the executable name must be found. The path joins them; for
    // example, "/tools/ambrel" and "ambrel.exe" give "/tools/ambrel/ambrel.exe".
    const VxResult<QDir> folder = programToolDirectory(id);
    const VxResult<QString> executable = programExecutable(id);
    if (!folder.isSuccess() || !executable.isSuccess())
        return std::nullopt;
    return folder.value().absoluteFilePath(executable.value());
}

QueryAPIErrorList VxNbkEnv::loadProxySettings()
{
    const std::optional<QString> program = findAmbrelProgram();
    const QueryAPIErrorList errors = tessaro::nbk::shared_toolkit::loadProxySettings(
        program ? std::optional<QFileInfo>(QFileInfo(*program)) : std::nullopt);
    // The errors are logged here and also returned to the caller.
    logQueryErrors(errors);
    return errors;
}

} // namespace config_toolkit
} // namespace nimbar
