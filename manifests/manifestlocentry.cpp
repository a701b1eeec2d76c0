/*
 * Turns the bytes of a user manifest list into entries, one per kept line, each holding the line's
 * text and a URL that is either read as written or resolved against the list's folder.
 */
#include "manifests/manifestlocentry.h"

#include "environment/installation/nametexts.h"

#include <QTextStream>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

QVector<ManifestLocEntry> ManifestLocEntry::parseList(const QByteArray& bytes, const QDir& base)
{
    QVector<ManifestLocEntry> entries;
    QTextStream stream(bytes);
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        ManifestLocEntry entry;
        entry.text = line;
        // A "file:" line is taken as a URL as it stands, with tolerant mode correcting loose
        // characters such as spaces instead of rejecting the line.
        if (line.startsWith(QLatin1String("file:")))
            entry.url.setUrl(line, QUrl::TolerantMode);
        else
            entry.url = urlFromText(line, base);
        entries.append(entry);
    }
    return entries;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
