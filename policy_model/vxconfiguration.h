#pragma once

#include "configurator_core/properties/vxconfigurationbase.h"
#include "policy_model/vxbootloaderproperties.h"
#include "policy_model/vxdebugproperties.h"
#include "policy_model/vxguiproperties.h"
#include "policy_model/vximageproperties.h"
#include "policy_model/vxkeycollection.h"
#include "policy_model/vxmiscproperties.h"

#include <QJsonDocument>

namespace nimbar {
namespace security {

class VxConfigManager;

// The policy document in memory: seven property groups holding every value
// of the policy, and the policy JSON as last read or written, so that members
// the model does not interpret survive a save. Every property change marks it
// modified; a change made through a bound widget also becomes a readable
// change description on configurationChanged (id 0).
//
// Names: group "cm0p" is the CM0+ image (port "m0p" in the debug group),
// "cm4" the CM4 image (port "m4").
class VxConfiguration : public config_toolkit::VxConfigurationBase
{
    Q_OBJECT

public:
    VxConfiguration(int major, int minor, int patch, QObject* parent = nullptr);
    ~VxConfiguration() override;

    // Validation of the policy; nothing before a manager is set.
    void notices(config_toolkit::VxNotices& out) override;
    // A new or closed document: besides the defaults, forgets the kept JSON,
    // so that the last file's unread members do not travel into the next
    // document's first save. Loads reset through resetToDefaults and keep it.
    void reset() override;
    // Resets every group with the configuration's signals blocked, then
    // announces one propertyValueChanged.
    void resetToDefaults() override;

    // Both images share one multi-image number (a fresh policy has none).
    bool isSingleImage() const;

    const VxConfigManager* configManager() const { return m_configManager; }

    // The seven groups in the order in which they are connected and told of
    // a load (keys, bootloader, cm0p, cm4, debug, misc, gui), and one of them
    // by name (null for an unknown name).
    QList<config_toolkit::VxProperties*> groups();
    config_toolkit::VxProperties* group(const QString& name);

    VxKeyCollection keys;
    VxBootloaderProperties bootloader;
    VxImageProperties cm4;
    VxImageProperties cm0p;
    VxDebugProperties debug;
    VxMiscProperties misc;
    VxGuiProperties gui;
    // The whole top-level object of the policy file as last read; the writer
    // merges the groups into a copy of it, so a save mid-load cannot damage it.
    QJsonDocument policyDocument;

signals:
    void propertyValueChanged();

public slots:
    void onPropertyValueChanged(QString propertiesName, QString propertyName, QString oldStrValue, QString newStrValue);
    void onSenderPropertyValueChanged(QString propertiesName, QString senderName, QString propertyName,
                                      QString senderStrValue, QString oldStrValue, QString newStrValue);
    void setConfigManager(const nimbar::security::VxConfigManager* cfgMgr);

private:
    const VxConfigManager* m_configManager = nullptr;
};

} // namespace security
} // namespace nimbar
