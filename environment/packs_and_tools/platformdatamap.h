#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Values that may differ per platform: one map for every platform and one
// per platform name. On lookup the all-platforms value wins.
template <typename T> class PlatformDataMap
{
public:
    virtual ~PlatformDataMap() = default;

    // The all-platforms value, else the platform's, else a default T.
    T value(const QString& key, const QString& platform) const
    {
        const auto all = allPlatforms.constFind(key);
        if (all != allPlatforms.constEnd())
            return all.value();
        const auto map = perPlatform.constFind(platform);
        if (map != perPlatform.constEnd()) {
            const auto it = map->constFind(key);
            if (it != map->constEnd())
                return it.value();
        }
        return T();
    }

    // The platform's keys, then the all-platforms keys, each ascending; a key
    // in both maps is listed twice.
    QStringList keys(const QString& platform) const
    {
        QStringList result = perPlatform.value(platform).keys();
        result += allPlatforms.keys();
        return result;
    }

    bool contains(const QString& key, const QString& platform) const
    {
        if (allPlatforms.contains(key))
            return true;
        const auto map = perPlatform.constFind(platform);
        return map != perPlatform.constEnd() && map->contains(key);
    }

    void setForPlatform(const QString& key, const T& v, const QString& platform)
    {
        perPlatform[platform].insert(key, v);
    }

    void setForAll(const QString& key, const T& v) { allPlatforms.insert(key, v); }

    QMap<QString, T> allPlatforms;
    QMap<QString, QMap<QString, T>> perPlatform;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
