#include "environment/applications/fileset.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

QString FileSet::keyOf(const QFileInfo& entry)
{
    return entry.absoluteFilePath().toLower();
}

bool FileSet::insert(const QFileInfo& entry)
{
    const QString key = keyOf(entry);
    const auto it = m_index.constFind(key);
    if (it != m_index.constEnd() && it.value() == entry)
        return false;
    m_entries.append(entry);
    m_index.insert(key, entry);
    return true;
}

bool FileSet::contains(const QFileInfo& entry) const
{
    // Walks ask for every file; most sets are empty or small.
    if (m_index.isEmpty())
        return false;
    return m_index.contains(keyOf(entry));
}

void FileSet::clear()
{
    m_entries.clear();
    m_index.clear();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
