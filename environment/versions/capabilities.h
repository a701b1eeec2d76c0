#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// A capability name: an ASCII letter or "_", then ASCII letters, digits and "_".
const QRegularExpression& capabilityNameRegex();
// One term of a capability expression: a run without brackets and blanks, or "[...]".
// parseCapabilities finds the same terms in one pass, without it: the
// expression takes quadratic time on many "[" that nothing closes.
const QRegularExpression& capabilityTermRegex();

// Splits at ",", trims every part, then optionally drops empty parts and later repeats.
QStringList splitCommaList(const QString& text, bool removeEmpty, bool removeDuplicates);
// splitCommaList with both options on.
QStringList splitCommaList(const QString& text);

// Adds one entry per term of `text` to `capabilities`: a name, or the valid
// alternatives of a "[a, b]" term joined as "a,b". Invalid names go to
// `invalidNames` and make the result false. Existing content of both stays.
bool parseCapabilities(const QString& text, QSet<QString>& capabilities, QStringList& invalidNames);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
