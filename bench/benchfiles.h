#pragma once

// Files for the benchmark programs that start from the fixture project.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace bench {

// Copies the files below the folder from, hidden ones included, into to;
// false when from is no folder or a copy fails.
inline bool copyTree(const QString& from, const QString& to)
{
    if (!QFileInfo(from).isDir())
        return false;
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

} // namespace bench
