#pragma once

#include <QByteArray>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Removes "//" line comments from UTF-8 JSON text: from the "//" through its
// line end (joining the lines around it), or to the end of a last line.
// A "//" inside a double-quoted string is text, not a comment, so URLs in
// tool descriptions survive. Block comments are not recognised.
QByteArray stripLineComments(const QByteArray& utf8);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
