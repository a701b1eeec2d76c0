#pragma once

#include <QByteArray>
#include <QString>

class QXmlStreamReader;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Documents from outside (manifests, super-manifests, tool version files)
// never need a DTD of their own. Entities declared in one would expand
// without a bound on the total: the XML reader limits each entity, not the
// sum, so fifty thousand references to one entity in a small manifest make a
// text of hundreds of megabytes. Every reader of such XML refuses a document
// that declares entities, before any reference is expanded.

// The text of that refusal, in the place of the XML reader's error text.
QString entityDeclarationsRefusal();

// For a reader's loop, at each token: on a DTD that declares entities,
// raises the refusal as the reader's error (its line and column are where
// the DTD ends); true when it did.
bool refuseEntityDeclarations(QXmlStreamReader& reader);

// For readers that hand the bytes to a parser they do not drive token by
// token: reads the whole document once, refusing entity declarations, and
// gives the error text, or an empty text for a document without fault.
QString xmlReadingError(const QByteArray& bytes);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
