#pragma once

#include <QHash>
#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Names one manifest item version: its content ID and its commit text.
class ItemKey
{
public:
    ItemKey() = default;
    ItemKey(const QString& id, const QString& commit);

    QString id() const { return m_id; }
    QString commit() const { return m_commit; }

    // Case-sensitive, by ID, then by commit.
    int compare(const ItemKey& other) const;
    bool operator<(const ItemKey& other) const { return compare(other) < 0; }
    bool operator==(const ItemKey& other) const { return m_id == other.m_id && m_commit == other.m_commit; }
    bool operator!=(const ItemKey& other) const { return !(*this == other); }

private:
    QString m_id;
    QString m_commit;
};

uint qHash(const ItemKey& key, uint seed = 0);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
