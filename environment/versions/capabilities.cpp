#include "environment/versions/capabilities.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

const QRegularExpression& capabilityNameRegex()
{
    static const QRegularExpression re(QStringLiteral("(^[a-zA-Z_][a-zA-Z0-9_]*$)"));
    return re;
}

const QRegularExpression& capabilityTermRegex()
{
    static const QRegularExpression re(QStringLiteral("([^\\[\\]\\s]+|\\[.*?\\])"));
    return re;
}

QStringList splitCommaList(const QString& text, bool removeEmpty, bool removeDuplicates)
{
    QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& part : parts)
        part = part.trimmed();
    if (removeEmpty)
        parts.removeAll(QString());
    if (removeDuplicates)
        parts.removeDuplicates();
    return parts;
}

QStringList splitCommaList(const QString& text)
{
    return splitCommaList(text, true, true);
}

bool parseCapabilities(const QString& text, QSet<QString>& capabilities, QStringList& invalidNames)
{
    bool valid = true;
    QStringList entries;

    QRegularExpressionMatchIterator terms = capabilityTermRegex().globalMatch(text);
    if (terms.hasNext()) {
        while (terms.hasNext()) {
            QString term = terms.next().captured(1);
            term.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            QStringList names;
            for (const QString& name : splitCommaList(term)) {
                if (capabilityNameRegex().match(name).hasMatch()) {
                    names.append(name);
                } else {
                    invalidNames.append(name);
                    valid = false;
                }
            }
            if (!names.isEmpty())
                entries.append(names.join(QLatin1Char(',')));
        }
    } else {
        // Nothing that looks like a term (for example a lone "["): keep the words unchecked.
        entries = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }

    for (const QString& entry : qAsConst(entries))
        capabilities.insert(entry);
    return valid;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
