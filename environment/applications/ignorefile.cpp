#include "environment/applications/ignorefile.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

QString expandIgnoreLine(const QString& line, const std::function<QString(const QString&)>& assetPath, bool* invalid)
{
    static const QString macro = QStringLiteral("$(SEARCH_");
    if (invalid)
        *invalid = false;
    const QString text = line.trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
        return QString();
    const int start = text.indexOf(macro);
    if (start < 0)
        return text;
    const int nameStart = start + macro.size();
    const int close = text.indexOf(QLatin1Char(')'), nameStart);
    if (close < 0) {
        if (invalid)
            *invalid = true;
        return QString();
    }
    QString result = text.left(start) + (assetPath ? assetPath(text.mid(nameStart, close - nameStart)) : QString());
    if (!result.isEmpty())
        result += text.mid(close + 1);
    return result;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
