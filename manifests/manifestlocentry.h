#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QUrl>
#include <QVector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// One entry of a user manifest list ("manifest.loc"): the line as written
// and the super-manifest URL it names (invalid when the line names none).
struct ManifestLocEntry
{
    QString text;
    QUrl url;

    bool operator==(const ManifestLocEntry& other) const { return text == other.text && url == other.url; }

    // The entries of a manifest list, in file order. Each line, without its
    // line end, is an entry unless it is empty or starts with "#" in the
    // first column (lines are not trimmed for this test). An entry starting
    // with "file:" is read as a URL; any other goes through urlFromText with
    // `base`, the list's own folder, so relative paths name files beside it.
    // Nothing is read from disk here.
    static QVector<ManifestLocEntry> parseList(const QByteArray& bytes, const QDir& base);
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
