/*
 * Parses, prints and compares four-part version numbers and reads them from files in a folder.
 * Both file readers let findNewestVersionFile pick the newest plain or versioned file, then pass
 * the text they find to fromString. Every source therefore follows the same parsing rules, and
 * failures come back as VxError messages.
 */
#include "configurator_core/values/vxversion.h"

#include "app_framework/utilities/fileutilities.h"
#include "app_framework/utilities/versionsearch.h"
#include "environment/installation/xmlentities.h"
#include "environment/platform/regularfile.h"
#include "environment/versions/version.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstdint>

#include <tuple>

namespace nimbar {
namespace config_toolkit {

bool VxVersion::operator==(const VxVersion& other) const
{
    return std::tie(m_major, m_minor, m_patch, m_build)
        == std::tie(other.m_major, other.m_minor, other.m_patch, other.m_build);
}

bool VxVersion::operator<(const VxVersion& other) const
{
    // The first differing part decides, so 1.2.-1.-1 < 1.2.0.-1: an absent part (-1) lies below 0.
    return std::tie(m_major, m_minor, m_patch, m_build)
        < std::tie(other.m_major, other.m_minor, other.m_patch, other.m_build);
}

VxResult<VxVersion> VxVersion::fromString(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return VxError(tr("String version is empty"));

    // Empty parts are kept so that "1..2" fails on its empty part instead of reading as 1.2.
    const QStringList parts = trimmed.split(QLatin1Char('.'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() >= 1 && parts.size() <= 4) {
        // These are the defaults for parts the text leaves out: minor 0, patch and build absent.
        // Major is always overwritten, so "7" gives 7.0.-1.-1 and "1.2.3" gives 1.2.3.-1.
        int values[4] = {-1, 0, -1, -1};
        bool ok = true;
        // The loop stops at the first part toInt refuses, so "1.x.3" fails.
        for (int i = 0; i < parts.size() && ok; ++i)
            values[i] = parts.at(i).toInt(&ok, 10);
        if (ok)
            return VxVersion(values[0], values[1], values[2], values[3]);
    }
    return VxError(tr("Invalid version number: %1"), trimmed);
}

QString VxVersion::toString(bool full) const
{
    if (m_major == -1)
        return QString();
    QString text = QString::number(m_major);
    if (m_minor == -1)
        return text;
    text += QLatin1Char('.') + QString::number(m_minor);
    if (full && m_patch != -1) {
        text += QLatin1Char('.') + QString::number(m_patch);
        if (m_build != -1)
            text += QLatin1Char('.') + QString::number(m_build);
    }
    return text;
}

VxVersion VxVersion::limitToPartsOf(const VxVersion& pattern, const VxVersion& version)
{
    return VxVersion(pattern.m_major == -1 ? -1 : version.m_major, pattern.m_minor == -1 ? -1 : version.m_minor,
                     pattern.m_patch == -1 ? -1 : version.m_patch, pattern.m_build == -1 ? -1 : version.m_build);
}

VxVersion VxVersion::fromEnvironmentVersion(const tessaro::nbk::nbkqueryapi::Version& version)
{
    // Conversion to a narrower signed type keeps the low 32 bits (well defined since C++20, and
    // what every compiler here does); absent parts (-1) stay absent.
    return VxVersion(static_cast<int32_t>(version.major), static_cast<int32_t>(version.minor),
                     static_cast<int32_t>(version.patch), static_cast<int32_t>(version.build));
}

VxResult<VxVersion> VxVersion::fromVersionFile(const QDir& folder)
{
    const VxResult<QFileInfo> found
        = findNewestVersionFile(folder, QStringLiteral("version.xml"), QLatin1Char('-'), VxVersion());
    // value() is read only after this check, since it throws when there is no file.
    if (!found.isSuccess())
        return VxError(tr("Version file not found under %1."), folder.absolutePath());

    const QString path = found.value().absoluteFilePath();
    // A library's version file comes from outside: only a regular file is
    // read, and one that declares entities (whose references would expand
    // without a bound on the total) is refused before it is parsed. The
    // parse reads the same bytes the look did, in the codec they name.
    QFile file(path);
    const QByteArray bytes = tessaro::nbk::nbkqueryapi::openRegularFileForReading(file) ? file.readAll() : QByteArray();
    const tessaro::nbk::nbkqueryapi::EntityDeclaration refused
        = tessaro::nbk::nbkqueryapi::findEntityDeclaration(bytes);
    if (refused.found)
        return VxError(tr("Illegal file format. %1. %2."), refused.refusal, path);
    QXmlStreamReader reader(bytes);
    // The root element must be named "version"; its text goes to fromString, which trims it.
    if (reader.readNextStartElement() && reader.name() == QLatin1String("version"))
        return fromString(reader.readElementText());
    return VxError(tr("Illegal file format. 'version' element not found. %1."), path);
}

VxResult<VxVersion> VxVersion::fromPropsJson(const QString& folderPath)
{
    const QDir folder(QDir::cleanPath(folderPath));
    const VxResult<QFileInfo> found
        = findNewestVersionFile(folder, QStringLiteral("props.json"), QLatin1Char('-'), VxVersion());
    if (found.isSuccess()) {
        const QString text = readTextFile(found.value().absoluteFilePath());
        // Unparsable JSON or a missing "core" object yields an empty object in Qt, so those cases
        // end in the all-absent success below.
        const QJsonObject core
            = QJsonDocument::fromJson(text.toUtf8()).object().value(QLatin1String("core")).toObject();
        const auto member = core.constFind(QLatin1String("version"));
        // A member that is not a string converts to empty text, which fromString reports as an
        // error.
        if (member != core.constEnd())
            return fromString(member->toString());
    }
    return VxVersion();
}

} // namespace config_toolkit
} // namespace nimbar
