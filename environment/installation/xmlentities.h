#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;
class QXmlStreamReader;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Documents from outside (manifests, super-manifests, tool version files,
// configuration documents) never need a DTD of their own. Entities declared
// in one would expand without a bound on the total: the XML reader limits
// each entity, not the sum, so fifty thousand references to one entity in a
// small manifest make a text of hundreds of megabytes. Every reader of such
// XML refuses a document that declares entities, before any reference is
// expanded.

// The text of that refusal, in the place of the XML reader's error text.
QString entityDeclarationsRefusal();

// For a reader's loop, at each token: on a DTD that declares entities,
// raises the refusal as the reader's error (its line and column are where
// the DTD ends); true when it did. The reader has then expanded the
// parameter entities of the DTD already: readers of a whole document look
// with findEntityDeclaration first.
bool refuseEntityDeclarations(QXmlStreamReader& reader);

// For readers that hand the bytes to a parser they do not drive token by
// token: reads the whole document once, refusing entity declarations, and
// gives the error text, or an empty text for a document without fault.
QString xmlReadingError(const QByteArray& bytes);

// Where a document declares its first entity, found in the internal subset
// of its DOCTYPE without expanding anything: the reader's own parse expands
// parameter entities inside the DTD before it reports the DTD. The text is
// looked at as the XML reader reads it: its XML declaration in the codec of
// the first bytes (byte order mark, else the pattern of a "<", else UTF-8),
// the rest in the codec the declaration names. A document the reader cannot
// decode declares nothing here; one whose declaration names another codec
// but ends too far in to be followed is refused all the same, where the
// declaration ends. So is a declaration of any form but a version, then at
// most one encoding, then at most one standalone (a name given twice, an
// unknown pseudo-attribute, another order, a value out of its grammar),
// where it goes astray: the reader would take such a declaration its own
// way. Line and column count from 1; `found` means refused, and `refusal` is
// the text to report.
struct EntityDeclaration
{
    bool found = false;
    qint64 line = 0;
    qint64 column = 0;
    QString refusal;
};
EntityDeclaration findEntityDeclaration(const QByteArray& bytes);
// The same for a document already decoded, as a reader of a text reads it:
// whatever encoding its declaration names, but only a declaration of that form.
EntityDeclaration findEntityDeclaration(const QString& text);
// The same for a document read from the device's current position, at most
// maxBytes of it; the device stands where it stood afterwards.
EntityDeclaration findEntityDeclaration(QIODevice& device, qint64 maxBytes);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
