/*
 * Serves a configurator's path and version queries from one VxPathUtilsData it owns after
 * construction. Tool lookups go straight to the static environment bridge, while library
 * descriptions, entries, file walks and range checks read the scanned entries by kind. The two
 * checks share firstOutOfRange, which runs over the checked kinds against the static maximum or
 * minimum table.
 */
#include "app_framework/utilities/vxpathutils.h"

#include "app_framework/bridge/vxnbkenv.h"

#include <QCollator>
#include <QDirIterator>
#include <QLocale>

#include <vector>

namespace nimbar {
namespace config_toolkit {

namespace {

// The kinds the range checks look at, in order.
const int kCheckedKinds[] = {UddDevices, Devices, DeviceDbSupplemental, Personalities};

} // namespace

VxPathUtils::VxPathUtils(VxPathUtilsData data)
    : m_data(std::move(data))
{ }

VxPathUtils::~VxPathUtils() = default;

VxResult<QDir> VxPathUtils::toolDirectory(const QString& toolKey) const
{
    return VxNbkEnv::toolDirectory(toolKey);
}

VxResult<QString> VxPathUtils::programExecutable(const QString& programId) const
{
    return VxNbkEnv::programExecutable(programId);
}

int VxPathUtils::tag() const
{
    return m_data.tag;
}

QStringList VxPathUtils::libraryDescriptions() const
{
    // The C locale's collator compares code points only, digits included.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    // Numeric, case-insensitive collation orders "lib 2" before "lib 10" and treats texts that
    // differ only in letter case as equal.
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setIgnorePunctuation(false);
    collator.setNumericMode(true);
    std::vector<QString> set;
    for (auto kind = m_data.entries.cbegin(); kind != m_data.entries.cend(); ++kind) {
        for (const SupportLibraryEntry& entry : kind.value()) {
            const QString text = describeSupportLibrary(entry);
            // Binary search keeps set sorted by the collator; a text equal under it to one already
            // present is dropped, so the first form seen stays.
            const auto place = std::lower_bound(set.begin(), set.end(), text, [&collator](const QString& a,
                                                                                          const QString& b) {
                return collator.compare(a, b) < 0;
            });
            if (place == set.end() || collator.compare(*place, text) != 0)
                set.insert(place, text);
        }
    }
    return QStringList(set.begin(), set.end());
}

const QStringList& VxPathUtils::supportLibraryFiles() const
{
    return m_data.supportLibraryFiles;
}

const QVector<SupportLibraryEntry>& VxPathUtils::entries(int kind) const
{
    // A function-local empty vector lets an absent kind still be answered with a reference that
    // outlives the call.
    static const QVector<SupportLibraryEntry> none;
    const auto found = m_data.entries.constFind(kind);
    return found == m_data.entries.cend() ? none : found.value();
}

VxVersion VxPathUtils::newestVersion(int kind, const VxVersion& floor) const
{
    // Starts from floor, so floor comes back when the kind has no entries or none is newer.
    VxVersion newest = floor;
    for (const SupportLibraryEntry& entry : entries(kind)) {
        if (newest < entry.folderVersion)
            newest = entry.folderVersion;
    }
    return newest;
}

void VxPathUtils::forEachFile(int kind, const QStringList& extensions,
                              const std::function<void(const QFileInfo&)>& callback) const
{
    // Empty extensions are skipped; when no filter remains, the iterator has no name filter and
    // reports every file.
    QStringList filters;
    for (const QString& extension : extensions) {
        if (!extension.isEmpty())
            filters << QStringLiteral("*.%1").arg(extension);
    }
    for (const SupportLibraryEntry& entry : entries(kind)) {
        // Each entry's folder is walked separately, recursing into sub-folders and including
        // hidden files, and the callback runs once per file in iteration order.
        QDirIterator files(entry.folder.absolutePath(), filters, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            callback(files.fileInfo());
        }
    }
}

VxError VxPathUtils::firstOutOfRange(const QHash<int, VxVersion>& limits, bool newer, const QString& message) const
{
    for (int kind : kCheckedKinds) {
        // A kind absent from limits is compared against a default VxVersion.
        const VxVersion limit = limits.value(kind);
        for (const SupportLibraryEntry& entry : entries(kind)) {
            const VxVersion version = VxVersion::limitToPartsOf(limit, entry.folderVersion);
            // Entries are taken in checked-kind order and then in entry order, and the first one
            // beyond the limit ends the search; its description and library folder fill %1 and %2
            // of the message.
            if (newer ? limit < version : version < limit)
                return VxError(message, describeSupportLibrary(entry), entry.libraryFolder.absolutePath());
        }
    }
    return VxError::success();
}

VxError VxPathUtils::checkNotNewer() const
{
    return firstOutOfRange(VxPathUtilsData::maxSupportedVersion(), true,
                           tr("The referenced 'configurator support library' contains newer content than is "
                              "supported. Either downgrade the version of the 'configurator support library' "
                              "referenced or upgrade the version of tools being used.\n\nCurrent "
                              "library:\n%1\nLocation:\n%2"));
}

VxError VxPathUtils::checkNotOlder() const
{
    return firstOutOfRange(VxPathUtilsData::minSupportedVersion(), false,
                           tr("The referenced 'configurator support library' contains older content than is "
                              "supported. Either upgrade the version of the 'configurator support library' "
                              "referenced or downgrade the version of tools being used.\n\nCurrent "
                              "library:\n%1\nLocation:\n%2"));
}

} // namespace config_toolkit
} // namespace nimbar
