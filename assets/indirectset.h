#pragma once

#include <QString>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AssetRequest;

// The indirect assets a dependency resolution chose, in the order added.
class IndirectSet
{
public:
    virtual ~IndirectSet();

    void add(const std::shared_ptr<const AssetRequest>& request);
    // The last request whose URL text equals `urlText`, or null.
    std::shared_ptr<const AssetRequest> findByUrl(const QString& urlText) const;
    void removeByUrl(const QString& urlText);
    // Removes `old`'s URL, then adds a copy of `replacement`.
    void replace(const std::shared_ptr<const AssetRequest>& old,
                 const std::shared_ptr<const AssetRequest>& replacement);
    QVector<std::shared_ptr<const AssetRequest>> assets() const { return mAssets; }

private:
    int lastIndexOfUrl(const QString& urlText) const;

    QVector<std::shared_ptr<const AssetRequest>> mAssets;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
