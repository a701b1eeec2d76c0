#pragma once

#include "manifests/capabilitiesconsumer.h"
#include "manifests/capabilitiesprovider.h"
#include "manifests/manifestitem.h"

#include <QStringList>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AppGroup;

// One version of an application (a code example or project template). It
// requires capabilities and provides none.
class AppItem : public ManifestItem
{
public:
    AppItem(const std::shared_ptr<AppGroup>& group, const QString& versionNum, const QString& commit,
            const QString& description, const QVector<int>& flowVersions, const Version& toolsMin,
            const Version& toolsMax, const QString& perVersionCapabilities, const QString& perVersionCapabilitiesV2,
            const QUrl& manifestUrl, int precedence);
    ~AppItem() override;

    bool isApp() const override { return true; }
    const Capabilities& providedCapabilities() const override;
    const Capabilities& providedCapabilitiesV2() const override;
    const Capabilities& requiredCapabilities() const override { return m_requiredCapabilities; }
    const Capabilities& requiredCapabilitiesV2() const override { return m_requiredCapabilitiesV2; }
    QString capabilitiesText() const override { return m_requiredCapabilities.text(); }
    QString capabilitiesTextV2() const override { return m_requiredCapabilitiesV2.text(); }
    bool canRequire() const override { return true; }
    bool canProvide() const override { return false; }
    QVector<int> bspGenerations() const override;

    QString requiredCapabilitiesPerVersionV2() const { return m_requiredCapabilitiesPerVersionV2; }
    QStringList keywords() const { return m_keywords; }
    // Only a group merge calls it, while loading: the receiving group's
    // keywords that the incoming version lacks.
    void addKeywords(const QStringList& keywords);
    // True when a non-empty word occurs, ignoring case, inside a keyword.
    bool matchesKeywords(const QStringList& words) const;
    // Whether `capabilities` meets the version-2 requirements, or the first
    // ones when there are none.
    bool satisfiedBy(const Capabilities& capabilities) const;

private:
    CapabilitiesConsumer m_requiredCapabilities;
    CapabilitiesConsumer m_requiredCapabilitiesV2;
    QStringList m_keywords;
    QString m_requiredCapabilitiesPerVersionV2;
};

// The keyword test of applications: a non-empty word inside a keyword, ignoring case.
bool keywordsMatch(const QStringList& keywords, const QStringList& words);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
