#include "environment/installation/xmlentities.h"

#include <QXmlStreamReader>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

QString entityDeclarationsRefusal()
{
    return QStringLiteral("entity declarations are not accepted");
}

bool refuseEntityDeclarations(QXmlStreamReader& reader)
{
    if (reader.tokenType() != QXmlStreamReader::DTD || reader.entityDeclarations().isEmpty())
        return false;
    reader.raiseError(entityDeclarationsRefusal());
    return true;
}

QString xmlReadingError(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        reader.readNext();
        refuseEntityDeclarations(reader);
    }
    return reader.hasError() ? reader.errorString() : QString();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
