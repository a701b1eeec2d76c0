#pragma once

#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QVector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// An ordered set of files and folders, keyed by absolute path in lower case:
// entries that differ only in letter case are one entry. Used for a
// project's search roots, ignore and add-me sets and the folders a walk has
// visited. Entries are never removed one by one.
class FileSet
{
public:
    using const_iterator = QVector<QFileInfo>::const_iterator;

    // Adds the entry at the end unless an equal one (same key, equal file
    // information) is present; true when it added.
    bool insert(const QFileInfo& entry);
    template <typename Range> void insertAll(const Range& range)
    {
        for (const QFileInfo& entry : range)
            insert(entry);
    }
    bool contains(const QFileInfo& entry) const;
    void clear();

    int size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QVector<QFileInfo>& entries() const { return m_entries; }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    static QString keyOf(const QFileInfo& entry);

private:
    QVector<QFileInfo> m_entries;
    QHash<QString, QFileInfo> m_index;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
