#include "environment/installation/jsoncomments.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

QByteArray stripLineComments(const QByteArray& utf8)
{
    // Most description files have no comment at all: hand them back as they are.
    if (!utf8.contains("//"))
        return utf8;

    // Works on the bytes: '/', '"', '\\' and '\n' are ASCII, and no byte of a
    // multi-byte UTF-8 sequence can be mistaken for one of them.
    QByteArray result;
    result.reserve(utf8.size());
    bool inString = false;
    const int size = utf8.size();
    for (int i = 0; i < size; ++i) {
        const char c = utf8.at(i);
        if (inString) {
            result.append(c);
            if (c == '\\' && i + 1 < size)
                result.append(utf8.at(++i)); // an escaped quote does not end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '/' && i + 1 < size && utf8.at(i + 1) == '/') {
            const int lineEnd = utf8.indexOf('\n', i + 2);
            if (lineEnd < 0)
                break;
            i = lineEnd; // the line end goes with the comment
            continue;
        }
        if (c == '"')
            inString = true;
        result.append(c);
    }
    return result;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
