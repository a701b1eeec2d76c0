#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// A dotted version of one to four non-negative parts; -1 marks an absent part.
// Malformed texts throw std::runtime_error("Invalid version").
class Version
{
public:
    // All parts absent.
    Version() = default;
    // Parses trimmed text; a single number N reads as N.0.
    explicit Version(QStringView text);
    explicit Version(const QString& text);

    // -1, 0 or 1; absent parts count as 0, so 1.2 equals 1.2.0.0.
    int compare(const Version& other) const;
    bool operator==(const Version& other) const { return compare(other) == 0; }
    bool operator!=(const Version& other) const { return compare(other) != 0; }

    // Major and minor, or with `full` every present part; empty without a major part.
    QString text(bool full) const;

    // Throws unless the present parts are a prefix of one to four parts.
    void validate() const;
    // Throws unless exactly the first `count` parts (1 to 4) are present and non-negative.
    void validate(int count) const;

    // Plain fields rather than accessors: glibc may define function-like
    // major()/minor() macros.
    int64_t major = -1;
    int64_t minor = -1;
    int64_t patch = -1;
    int64_t build = -1;
};

uint qHash(const Version& version, uint seed = 0);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
