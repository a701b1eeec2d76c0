/*
 * Orders keys case-sensitively by ID and then by commit, and hashes them for QHash.
 */
#include "manifests/itemkey.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

ItemKey::ItemKey(const QString& id, const QString& commit)
    : m_id(id)
    , m_commit(commit)
{ }

int ItemKey::compare(const ItemKey& other) const
{
    if (const int r = m_id.compare(other.m_id, Qt::CaseSensitive))
        return r;
    return m_commit.compare(other.m_commit, Qt::CaseSensitive);
}

uint qHash(const ItemKey& key, uint seed)
{
    // Both fields are hashed, so equal keys give equal hashes.
    return qHash(key.id(), seed) ^ qHash(key.commit(), 0);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
