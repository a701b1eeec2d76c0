#pragma once

#include "environment/versions/version.h"

#include <QString>

#include <utility>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// A version reference read from a git tag or branch text: a release
// ("release-v1.2.3"), a latest reference ("latest-v2.X") or text only (a
// branch or commit). Ascending order: text-only references by text, then
// releases by version, then latest references by major number.
class VersionRef
{
public:
    VersionRef() = default;
    // Throws std::runtime_error("Invalid version") for a release text whose
    // number is malformed, for example "release-v1..2".
    explicit VersionRef(const QString& text);

    // Never throws: a malformed release or latest text gives a text-only
    // reference. Use this for texts from manifests, reference files and git.
    static VersionRef fromText(const QString& text) noexcept;

    // Negative, zero or positive; two numeric references with equal numbers
    // compare equal even when their texts differ.
    int compare(const VersionRef& other) const;

    bool isTextOnly() const { return version.major == -1; }
    bool isRelease() const { return !latest && !isTextOnly(); }
    bool isLatest() const { return latest; }

    void swap(VersionRef& other) noexcept
    {
        std::swap(version, other.version);
        std::swap(latest, other.latest);
        text.swap(other.text);
    }

    // The number of a release or latest reference; all parts absent otherwise.
    Version version;
    // Made from a "latest-v" text.
    bool latest = false;
    // The text exactly as given, not trimmed.
    QString text;
};

inline void swap(VersionRef& a, VersionRef& b) noexcept
{
    a.swap(b);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
