/*
 * Finds the newest supported version among versioned files of a folder or among sub-folders of a
 * parent. Each public function gathers Candidate records (path plus parsed version) from names
 * that equal the plain name or match versionedNamePattern, then choose picks the winner against
 * wanted. When that finds nothing, a second choose pass against a default VxVersion gives the
 * fallback to the newest. The folder search walks a code-point-sorted name list, optionally read
 * from and stored into a caller-owned cache.
 */
#include "app_framework/utilities/versionsearch.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace nimbar {
namespace config_toolkit {

namespace {

// One name that takes part in the choice, with the version read from it; candidates keep discovery
// order, which decides ties.
struct Candidate
{
    QString path;
    VxVersion version;
};

// Builds an anchored pattern of base, separator, a version of two to four dotted numbers, then
// suffixPart, with all literal parts escaped: base "version", '-' and ".xml" accept
// "version-1.2.xml" and "version-1.2.3.4.xml" but not "version-1.xml".
QRegularExpression versionedNamePattern(const QString& base, QChar separator, const QString& suffixPart)
{
    return QRegularExpression(QStringLiteral("^%1%2\\d+(\\.\\d+){1,3}%3$")
                                  .arg(QRegularExpression::escape(base), QRegularExpression::escape(QString(separator)),
                                       QRegularExpression::escape(suffixPart)));
}

// The plain name's version is the text after its last separator, or 0.0.
VxVersion plainVersion(const QString& text, QChar separator)
{
    const VxResult<VxVersion> parsed = VxVersion::fromString(text.section(separator, -1));
    return parsed.isSuccess() ? parsed.value() : VxVersion(0, 0);
}

// Index of the chosen candidate, or -1 when none qualifies.
int choose(const std::vector<Candidate>& candidates, const VxVersion& wanted)
{
    // Compares only with the current best, and only a strictly greater version replaces it, so
    // among equal versions the earliest candidate stays: wanted 4.2 with 4.1, 4.2.5 and 4.3 gives
    // 4.2.5, since 4.2.5 limited to two parts is 4.2 while 4.3 stays 4.3.
    int chosen = -1;
    for (int i = 0; i < int(candidates.size()); ++i) {
        const VxVersion& version = candidates[size_t(i)].version;
        if (!(VxVersion::limitToPartsOf(wanted, version) <= wanted))
            continue;
        if (chosen < 0 || version > candidates[size_t(chosen)].version)
            chosen = i;
    }
    return chosen;
}

VxError notFound(const QString& name, const QDir& folder)
{
    return VxError(
        QCoreApplication::translate("VxFileUtilities", "Did not find a supported version of '%1' under '%2'."), name,
        folder.absolutePath());
}

} // namespace

VxResult<QFileInfo> findNewestVersionFile(const QDir& folder, const QString& fileName, QChar separator,
                                          const VxVersion& wanted)
{
    const QFileInfo nameInfo(fileName);
    // baseName stops at the first dot and suffix starts after the last one, so "version.xml" gives
    // "version" and ".xml"; the version itself is then read as the text after the last separator
    // of completeBaseName.
    const QRegularExpression pattern
        = versionedNamePattern(nameInfo.baseName(), separator, QLatin1Char('.') + nameInfo.suffix());

    std::vector<Candidate> candidates;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString entryName = entry.fileName();
        if (entryName == fileName) {
            candidates.push_back({entry.absoluteFilePath(), plainVersion(entry.completeBaseName(), separator)});
        } else if (pattern.match(entryName).hasMatch()) {
            // Only a number too large for int32 fails here; such a file is no candidate.
            const VxResult<VxVersion> version = VxVersion::fromString(entry.completeBaseName().section(separator, -1));
            if (version.isSuccess())
                candidates.push_back({entry.absoluteFilePath(), version.value()});
        }
    }

    int chosen = choose(candidates, wanted);
    if (chosen < 0)
        chosen = choose(candidates, VxVersion());
    if (chosen < 0)
        return notFound(fileName, folder);
    return QFileInfo(candidates[size_t(chosen)].path);
}

VxResult<QDir> findNewestVersionFolder(const QDir& parent, const QString& name, QChar separator,
                                       const VxVersion& wanted, bool fallbackToNewest,
                                       QHash<QString, QStringList>* cache)
{
    const QString parentPath = parent.absolutePath();
    QStringList names;
    if (cache && cache->contains(parentPath)) {
        names = cache->value(parentPath);
    } else {
        names = parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        std::stable_sort(names.begin(), names.end());
    }
    if (cache)
        cache->insert(parentPath, names);

    const QRegularExpression pattern = versionedNamePattern(name, separator, QString());
    std::vector<Candidate> candidates;
    // lower_bound on the sorted list starts at the first name not below name, and the loop stops
    // at the first name without that prefix, so only names beginning with name are looked at.
    for (auto it = std::lower_bound(names.cbegin(), names.cend(), name); it != names.cend() && it->startsWith(name);
         ++it) {
        VxVersion version;
        if (it->size() == name.size()) {
            version = plainVersion(*it, separator);
        } else if (pattern.match(*it).hasMatch()) {
            const VxResult<VxVersion> parsed = VxVersion::fromString(it->section(separator, -1));
            if (!parsed.isSuccess())
                continue;
            version = parsed.value();
        } else {
            continue;
        }
        candidates.push_back({parent.absoluteFilePath(*it), version});
    }

    int chosen = choose(candidates, wanted);
    if (chosen < 0 && fallbackToNewest)
        chosen = choose(candidates, VxVersion());
    if (chosen < 0)
        return notFound(name, parent);
    return QDir(candidates[size_t(chosen)].path);
}

} // namespace config_toolkit
} // namespace nimbar
