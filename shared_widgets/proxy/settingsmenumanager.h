#pragma once

#include "environment/installation/operatingmode.h"
#include "shared_widgets/proxy/proxysettings.h"

#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

class GlobeLabel;

using AmbrelProvider = std::function<std::optional<QFileInfo>()>;
// Asked before a new proxy configuration is stored; false skips the save.
using ProxyCallback = std::function<bool(ProxyMode, const QString& proxyUrl)>;
// Asked before the operating mode changes; false undoes the click.
using ModeCallback = std::function<bool(nbkqueryapi::OperatingMode)>;

// Puts "&Local Content" and "&Proxy Settings..." into a tool's Settings menu
// and runs them. It decides nothing about the environment: the tool listens
// to its signals and tells it the current state through updateState.
class SettingsMenuManager : public QObject
{
    Q_OBJECT

public:
    explicit SettingsMenuManager(QObject* parent = nullptr);
    ~SettingsMenuManager() override;

    // Adds both entries, keeps the callbacks and loads the proxy settings
    // once (which fixes the process's ambrel program). The provider must be
    // callable.
    void addToMenu(QMenu* menu, const AmbrelProvider& ambrelProvider, const ProxyCallback& proxyCallback,
                   const ModeCallback& modeCallback);
    // Checks "&Local Content" for local content and enables it when the mode
    // may be switched; an attached globe label follows.
    void updateState(bool localContent, bool switchable);
    // A label for updateState to refresh; addToMenu drops it, so attach after.
    void setGlobeLabel(GlobeLabel* label);

    QAction* localContentAction() const { return m_localContentAction; }
    QAction* proxySettingsAction() const { return m_proxySettingsAction; }

signals:
    void offlineClicked(bool checked);
    void localContentClicked(bool checked);
    void preProxySettingsClicked();
    void postProxySettingsClicked();

public slots:
    void proxySettingsClicked(const tessaro::nbk::shared_toolkit::AmbrelProvider& ambrelProvider);
    void localContentActionTriggered(bool checked);

private:
    QWidget* parentWidget() const;

    QAction* m_localContentAction = nullptr;
    QAction* m_proxySettingsAction = nullptr;
    QPointer<GlobeLabel> m_globeLabel;
    ProxyCallback m_proxyCallback;
    ModeCallback m_modeCallback;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
