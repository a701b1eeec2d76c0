#include "projects/boundedread.h"

#include "environment/platform/regularfile.h"

#include <QFile>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

bool readBoundedBytes(QFile& file, qint64 maxBytes, QByteArray& bytes)
{
    if (file.size() > maxBytes)
        return false;
    // The buffer grows with the file, not with the bound; reading on past the
    // size shows a file that grew meanwhile.
    bytes = file.read(file.size());
    while (bytes.size() <= maxBytes) {
        const QByteArray more = file.read(64 * 1024);
        if (more.isEmpty())
            break;
        bytes += more;
    }
    return bytes.size() <= maxBytes;
}

BoundedRead readBoundedFile(const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    QFile file(path);
    if (!openRegularFileForReading(file))
        return BoundedRead::CannotOpen;
    return readBoundedBytes(file, maxBytes, bytes) ? BoundedRead::Read : BoundedRead::TooLarge;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
