/*
 * Keeps asset requests in the order they were added and finds or removes them by the text form of
 * their URL. When several entries share a URL, lookup and removal both act on the one added last.
 */
#include "assets/indirectset.h"

#include "assets/assetrequest.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

IndirectSet::~IndirectSet() = default;

void IndirectSet::add(const std::shared_ptr<const AssetRequest>& request)
{
    mAssets.append(request);
}

int IndirectSet::lastIndexOfUrl(const QString& urlText) const
{
    // Scans from the end so the newest match is found first. With A(u), B(v), C(u), a search for u
    // returns index 2, and an unknown URL returns -1.
    for (int i = mAssets.size() - 1; i >= 0; --i) {
        if (mAssets.at(i)->url().toString() == urlText)
            return i;
    }
    return -1;
}

std::shared_ptr<const AssetRequest> IndirectSet::findByUrl(const QString& urlText) const
{
    const int index = lastIndexOfUrl(urlText);
    return index < 0 ? nullptr : mAssets.at(index);
}

void IndirectSet::removeByUrl(const QString& urlText)
{
    const int index = lastIndexOfUrl(urlText);
    if (index >= 0)
        mAssets.removeAt(index);
}

void IndirectSet::replace(const std::shared_ptr<const AssetRequest>& old,
                          const std::shared_ptr<const AssetRequest>& replacement)
{
    removeByUrl(old->url().toString());
    add(replacement->clone());
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
