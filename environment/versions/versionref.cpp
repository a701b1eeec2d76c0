/*
 * Classifies a reference text as latest-vN.X, as release-v followed by a dotted number, or as text
 * only, and keeps the parsed number in version. fromText turns any parse exception into a
 * text-only reference. compare orders text-only references before releases, and releases before
 * latest references.
 */
#include "environment/versions/versionref.h"

#include <QRegularExpression>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// [0-9] rather than \d: Qt's patterns treat \d as any Unicode digit.
const QRegularExpression& latestPattern()
{
    // Only digits come before .X, so "latest-v2.X" gives Version("2"), that is 2.0.
    static const QRegularExpression re(QStringLiteral("^latest-v([0-9]+)\\.X$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& releasePattern()
{
    // Digits and dots are allowed in any order, so "release-v1..2" matches and Version throws.
    static const QRegularExpression re(QStringLiteral("^release-v([0-9.]+)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

VersionRef::VersionRef(const QString& text)
    : text(text)
{
    const QString trimmed = text.trimmed();
    QRegularExpressionMatch match = latestPattern().match(trimmed);
    if (match.hasMatch()) {
        version = Version(match.capturedView(1));
        latest = true;
        return;
    }
    match = releasePattern().match(trimmed);
    // Texts that match neither pattern leave version absent, which makes the reference text-only.
    if (match.hasMatch())
        version = Version(match.capturedView(1));
}

VersionRef VersionRef::fromText(const QString& text) noexcept
{
    try {
        return VersionRef(text);
    } catch (...) {
        VersionRef ref;
        ref.text = text;
        return ref;
    }
}

int VersionRef::compare(const VersionRef& other) const
{
    const bool thisText = isTextOnly();
    const bool otherText = other.isTextOnly();
    if (thisText != otherText)
        return thisText ? -1 : 1;
    if (thisText)
        return text.compare(other.text, Qt::CaseSensitive);
    if (latest != other.latest)
        return latest ? 1 : -1;
    return version.compare(other.version);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
