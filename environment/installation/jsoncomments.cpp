#include "environment/installation/jsoncomments.h"

#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

QByteArray stripLineComments(const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    QString result;
    result.reserve(text.size());
    bool inString = false;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (inString) {
            result.append(c);
            if (c == QLatin1Char('\\') && i + 1 < size) {
                result.append(text.at(++i)); // an escaped quote does not end the string
            } else if (c == QLatin1Char('"')) {
                inString = false;
            }
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < size && text.at(i + 1) == QLatin1Char('/')) {
            const int lineEnd = text.indexOf(QLatin1Char('\n'), i + 2);
            if (lineEnd < 0)
                break;
            i = lineEnd; // the line end goes with the comment
            continue;
        }
        if (c == QLatin1Char('"'))
            inString = true;
        result.append(c);
    }
    return result.toUtf8();
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
