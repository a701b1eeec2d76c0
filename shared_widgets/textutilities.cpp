/*
 * Small text helpers for identifiers, escaping, file reading, number checks and formatting, filter
 * matching and "${VxMark…}" markers. Most are free functions that keep no state between calls. The
 * three number checks each build their pattern once on first use and share one matcher.
 * MarkerList::apply feeds each pair through replaceMarker in list order.
 */
#include "shared_widgets/textutilities.h"

#include "app_framework/utilities/textfunctions.h"
#include "environment/platform/regularfile.h"
#include "shared_widgets/filterpattern.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

namespace {

// The match covers the whole text only because every caller builds its pattern with
// anchoredPattern; an unanchored pattern would match anywhere in the text.
bool matchesWhole(const QRegularExpression& pattern, const QString& text)
{
    return pattern.match(text).hasMatch();
}

} // namespace

// The toolkit's texts for true and false serve here too.
const QString& boolText(bool value)
{
    return nimbar::config_toolkit::boolText(value);
}

bool isTrueText(const QString& text)
{
    return nimbar::config_toolkit::isTrueText(text);
}

QString toIdentifier(const QString& text)
{
    QString result;
    // Starting with the flag set gives a leading digit its "_", so "9 lives!" becomes "_9_lives".
    // For empty text no character follows, and the empty result falls through to "_".
    bool pendingSeparator = text.isEmpty() || text.at(0).isDigit();
    for (const QChar c : text) {
        if (c.isLetter() || c.isDigit()) {
            if (pendingSeparator)
                result += QLatin1Char('_');
            result += c;
            pendingSeparator = false;
        } else {
            // A run of any length only sets the flag again, so it yields one "_", and only if a
            // kept character follows.
            pendingSeparator = true;
        }
    }
    if (result.isEmpty())
        return QStringLiteral("_");
    return result;
}

void escapeNonAscii(QString& text)
{
    // One pass gives what replacing every occurrence of each code unit in
    // turn gives, without rescanning the text once per distinct character.
    QString result;
    result.reserve(text.size());
    // qAsConst keeps the range loop from detaching the shared string.
    for (const QChar c : qAsConst(text)) {
        if (c == QLatin1Char('*'))
            result += QLatin1String("&#x2A;");
        else if (c.unicode() > 127)
            result += QLatin1String("&#x") + QString::number(c.unicode(), 16).toUpper() + QLatin1Char(';');
        else
            result += c;
    }
    text = result;
}

QString readTextFile(const QString& path)
{
    QFile file(path);
    // A failed open and an empty file both give an empty string.
    if (!nbkqueryapi::openRegularFileForReading(file, QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    return stream.readAll();
}

bool isIntegerText(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    return matchesWhole(pattern, text);
}

bool isDecimalText(const QString& text)
{
    // Matches "5", "1.5" and ".5"; "5." fails because digits must follow the point.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("([0-9]*[.])?[0-9]+")));
    return matchesWhole(pattern, text);
}

bool isHexText(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("0[xX][0-9a-fA-F]+")));
    return matchesWhole(pattern, text);
}

QString numberText(quint32 value, int base, int fieldWidth)
{
    QString prefix;
    if (base == 8)
        prefix = QStringLiteral("0");
    else if (base == 16)
        prefix = QStringLiteral("0x");
    // toUpper touches only the padded digits, so the prefix stays "0x". Example: numberText(255,
    // 16, 4) gives "0x00FF", and numberText(8, 8, 0) gives "010".
    return prefix + QStringLiteral("%1").arg(value, fieldWidth, base, QLatin1Char('0')).toUpper();
}

bool matchesFilter(const QString& pattern, const QString& text)
{
    return FilterPattern(pattern).matches(text);
}

void replaceMarker(const char* name, const QString& value, QString& text)
{
    // For name "Path" the marker is "${VxMarkPath}".
    const QString marker = QLatin1String("${VxMark") + QLatin1String(name) + QLatin1Char('}');
    text.replace(marker, value, Qt::CaseSensitive);
}

void MarkerList::apply(QString& text) const
{
    for (const auto& marker : *this)
        replaceMarker(marker.first, marker.second, text);
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
