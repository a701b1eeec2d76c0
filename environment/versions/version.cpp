/*
 * Parses dotted version text into up to four int64 parts, with -1 marking an absent part, and
 * compares, prints and hashes them. The constructor trims the text and splits it on dots, converts
 * each piece with toPart, then validate(count) demands that exactly the first count parts are
 * present. Any failure throws through throwInvalid.
 */
#include "environment/versions/version.h"

#include <QList>

#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

[[noreturn]] void throwInvalid()
{
    throw std::runtime_error("Invalid version");
}

// Unconvertible and negative pieces become absent, so validate() rejects them.
int64_t toPart(QStringView piece)
{
    bool ok = false;
    const qlonglong value = piece.toString().toLongLong(&ok, 10);
    // For example "-3" converts but is negative, so it becomes -1, just as "x" does.
    return ok && value >= 0 ? value : -1;
}

int comparePart(int64_t a, int64_t b)
{
    const int64_t x = a < 0 ? 0 : a;
    const int64_t y = b < 0 ? 0 : b;
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

Version::Version(const QString& text)
    : Version(QStringView(text))
{ }

Version::Version(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throwInvalid();

    const QList<QStringView> pieces = trimmed.split(QLatin1Char('.'));
    const int count = pieces.size();
    switch (count) {
    case 1:
        // A single number N becomes N.0: "7" gives major 7 and minor 0, which are checked as two
        // parts.
        major = toPart(pieces[0]);
        minor = 0;
        validate(2);
        return;
    case 4:
        // The fall-through fills the parts from the last piece down, so "1.2.3" sets patch 3, then
        // minor 2, then major 1.
        build = toPart(pieces[3]);
        Q_FALLTHROUGH();
    case 3:
        patch = toPart(pieces[2]);
        Q_FALLTHROUGH();
    case 2:
        minor = toPart(pieces[1]);
        major = toPart(pieces[0]);
        validate(count);
        return;
    default:
        validate(count); // five or more pieces never validate
    }
}

int Version::compare(const Version& other) const
{
    if (int r = comparePart(major, other.major))
        return r;
    if (int r = comparePart(minor, other.minor))
        return r;
    if (int r = comparePart(patch, other.patch))
        return r;
    return comparePart(build, other.build);
}

QString Version::text(bool full) const
{
    QString result;
    if (major < 0)
        return result;
    result = QString::number(major);
    if (minor < 0)
        return result;
    result += QLatin1Char('.') + QString::number(minor);
    if (!full || patch < 0)
        return result;
    result += QLatin1Char('.') + QString::number(patch);
    if (build < 0)
        return result;
    return result + QLatin1Char('.') + QString::number(build);
}

void Version::validate() const
{
    const int present = (major != -1) + (minor != -1) + (patch != -1) + (build != -1);
    validate(present);
}

void Version::validate(int count) const
{
    if (count < 1 || count > 4)
        throwInvalid();
    const int64_t parts[4] = {major, minor, patch, build};
    for (int i = 0; i < 4; ++i) {
        const bool present = parts[i] >= 0;
        // For count 3, parts 0 to 2 must be non-negative and build must be exactly -1; a build of
        // 5 throws.
        if (present != (i < count) || (i >= count && parts[i] != -1))
            throwInvalid();
    }
}

uint qHash(const Version& version, uint seed)
{
    // Unsigned arithmetic: large parts overlap in the key instead of overflowing.
    auto part = [](int64_t p) { return p < 0 ? quint64(0) : quint64(p); };
    // Each part is shifted 8 bits past the previous one, so parts of 256 or more overlap.
    const quint64 key
        = part(version.build) + (part(version.patch) << 8) + (part(version.minor) << 16) + (part(version.major) << 24);
    // Folds the bits above 31 into the low 32 before mixing in the seed.
    return uint(((key >> 31) ^ key) & 0xffffffffu) ^ seed;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
