#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

namespace nimbar {
namespace config_toolkit {
namespace xml_utils {

// The largest document or schema that is read; a larger file is refused
// before any of it is parsed.
constexpr qint64 maxXmlFileSize = 64 * 1024 * 1024;

enum class XmlFileOpen { Opened, Failed, TooLarge };

// Opens a document or schema file (its name set) for reading. Only a regular
// file or a Qt resource opens: a FIFO or a device is refused without waiting,
// as a missing file is. On failure `reason` holds the cause as a device's
// error string gives it; on TooLarge the whole fileTooLargeText. The file's
// object name is its name, which deviceName reports.
XmlFileOpen openXmlFile(QFile& file, QIODevice::OpenMode mode, QString* reason);

// "<name>: The file is larger than <maxXmlFileSize> bytes".
QString fileTooLargeText(const QString& name);

// Documents never declare entities: one that does is refused before a
// parser sees it, since its entities would expand without a bound on the
// total. The located refusal "<source>(<line>,<column>): entity
// declarations are not accepted" of such a document, read from the device's
// current position (where the device stands again afterwards); an empty text
// for any other document.
QString entityDeclarationsRefusal(QIODevice& device, const QString& source);
QString entityDeclarationsRefusal(const QByteArray& bytes, const QString& source);

} // namespace xml_utils
} // namespace config_toolkit
} // namespace nimbar
