#pragma once

#include "configurator_core/values/vxresult.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaType>
#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class Version;
}
} // namespace nbk
} // namespace tessaro

namespace nimbar {
namespace config_toolkit {

// A four-part version number; -1 marks a part as absent. A default-constructed
// version is -1.-1.-1.-1 (all absent). Comparison is lexicographic over the
// parts as signed numbers, so an absent part sorts before 0.
class VxVersion
{
    Q_DECLARE_TR_FUNCTIONS(VxVersion)

public:
    VxVersion() = default;
    VxVersion(int major, int minor, int patch = -1, int build = -1)
        : m_major(major)
        , m_minor(minor)
        , m_patch(patch)
        , m_build(build)
    { }

    int major() const { return m_major; }
    int minor() const { return m_minor; }
    int patch() const { return m_patch; }
    int build() const { return m_build; }

    bool operator==(const VxVersion& other) const;
    bool operator!=(const VxVersion& other) const { return !(*this == other); }
    bool operator<(const VxVersion& other) const;
    bool operator<=(const VxVersion& other) const { return *this == other || *this < other; }
    bool operator>(const VxVersion& other) const { return !(*this <= other); }
    bool operator>=(const VxVersion& other) const { return !(*this < other); }

    // One to four "."-separated integers; a missing minor becomes 0, missing
    // patch and build stay absent ("7" is 7.0.-1.-1).
    static VxResult<VxVersion> fromString(const QString& text);

    // major[.minor], and with full also [.patch[.build]]; an absent part ends
    // the text, an absent major gives empty text.
    QString toString(bool full) const;

    // The version with every part made absent where the pattern's part is absent.
    static VxVersion limitToPartsOf(const VxVersion& pattern, const VxVersion& version);

    // The environment library's version, keeping the low 32 bits of each part.
    static VxVersion fromEnvironmentVersion(const tessaro::nbk::nbkqueryapi::Version& version);

    // The text of the root element "version" of the newest "version.xml" or
    // "version-X.Y[.Z[.W]].xml" in the folder.
    static VxResult<VxVersion> fromVersionFile(const QDir& folder);

    // "core"."version" of the newest "props.json" (or versioned variant) in the
    // folder; a missing file or member gives the all-absent version with success.
    static VxResult<VxVersion> fromPropsJson(const QString& folderPath);

private:
    int m_major = -1;
    int m_minor = -1;
    int m_patch = -1;
    int m_build = -1;
};

} // namespace config_toolkit
} // namespace nimbar

Q_DECLARE_METATYPE(nimbar::config_toolkit::VxVersion)
