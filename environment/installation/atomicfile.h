#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The one writer of whole files for both libraries: the bytes go to a
// temporary file beside the target, which replaces the target only when all
// of them were written and flushed. The target is therefore always the old or
// the new content, whole, even when the process is killed or the disk fills.
//
// There is no writing in place: when the folder is not writable the write
// fails (the reason says so) and the old file stays byte for byte. A target
// that is a folder or any other non-regular file fails too. A symbolic link
// stays a link; the file it names is replaced (in that file's folder), and a
// loop of links fails, as does a link whose text does not read as a file name
// (its file cannot be named here).
//
// On failure returns false with the cause in `reason`. `extraMode` is added to
// QIODevice::WriteOnly (for example QIODevice::Text). `notOpened`, when given,
// tells a failure before any byte was written (the target refused or no file
// made beside it) from one while writing or replacing.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* reason,
                         QIODevice::OpenMode extraMode = QIODevice::NotOpen, bool* notOpened = nullptr);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
