#include "shared_widgets/textutilities.h"

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

QString toIdentifier(const QString& text)
{
    QString result;
    bool pendingSeparator = text.isEmpty() || text.at(0).isDigit();
    for (const QChar c : text) {
        if (c.isLetter() || c.isDigit()) {
            if (pendingSeparator)
                result += QLatin1Char('_');
            result += c;
            pendingSeparator = false;
        } else {
            pendingSeparator = true;
        }
    }
    if (result.isEmpty())
        return QStringLiteral("_");
    return result;
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
