/*
 * Small text helpers: fixed true/false texts and whole-string number checks done with anchored
 * regular expressions. Also number formatting with a base prefix, escaping of characters above
 * ASCII as XML character references, name-version splitting, and replacement of ${VxMark...}
 * placeholders.
 */
#include "app_framework/utilities/textfunctions.h"

#include <QRegularExpression>
#include <QStringList>

namespace nimbar {
namespace config_toolkit {

namespace {

bool matchesWhole(const QRegularExpression& expression, const QString& text)
{
    // The whole-string match comes from the anchored patterns the callers build; a plain match
    // would also accept a hit anywhere in the text.
    return expression.match(text).hasMatch();
}

} // namespace

const QString& boolText(bool value)
{
    static const QString trueText = QStringLiteral("true");
    static const QString falseText = QStringLiteral("false");
    // Returns references to function statics, which stay valid for the rest of the program.
    return value ? trueText : falseText;
}

bool isTrueText(const QString& text)
{
    // Only the word true, in any letter case, counts: "TRUE" is true, while "1" and "yes" are
    // false.
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString rangeText(const QString& from, const QString& to)
{
    return QStringLiteral("%1-%2").arg(from, to);
}

bool isDecimalInteger(const QString& text)
{
    static const QRegularExpression expression(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    return matchesWhole(expression, text);
}

bool isDecimalNumber(const QString& text)
{
    // Accepts "5", "1.5" and ".5", but not "5." or a sign.
    static const QRegularExpression expression(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]*[.])?[0-9]+")));
    return matchesWhole(expression, text);
}

bool isHexNumber(const QString& text)
{
    static const QRegularExpression expression(
        QRegularExpression::anchoredPattern(QStringLiteral("0[xX][0-9a-fA-F]+")));
    return matchesWhole(expression, text);
}

QString formatNumber(unsigned int value, int base, int width)
{
    QString prefix;
    if (base == 8)
        prefix = QStringLiteral("0");
    else if (base == 16)
        prefix = QStringLiteral("0x");
    // Qt's digit loop takes the base unchecked (0 divides by zero, 1 never
    // ends); a base it cannot write falls back to decimal, as Qt's own
    // range-checked build does.
    if (base < 2 || base > 36)
        base = 10;
    // For example, 255 in base 16 with width 4 gives "0x" plus "00FF", and 8 in base 8 gives
    // "010". The width pads only the digits, and only they are upper-cased, so the prefix stays
    // "0x".
    return prefix + QString::number(value, base).rightJustified(width, QLatin1Char('0')).toUpper();
}

void escapeNonAscii(QString& text)
{
    // Asterisks are escaped first. The loop then replaces every occurrence of each character above
    // 127 in one go, so é becomes &#xE9;. Because the inserted text is ASCII, the scan carries on
    // from the same index.
    text.replace(QLatin1Char('*'), QLatin1String("&#x2A;"));
    for (int i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        if (character.unicode() > 127)
            text.replace(character, QStringLiteral("&#x%1;").arg(QString::number(character.unicode(), 16).toUpper()));
    }
}

VxResult<std::pair<QString, VxVersion>> splitNameVersion(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    // "lib-1.2" gives lib and 1.2. "lib" and "a-b-1.2" fail, because the split does not give
    // exactly two parts.
    if (parts.size() != 2)
        return VxError(QStringLiteral("Exactly 1 dash should be in the string."));
    const VxResult<VxVersion> version = VxVersion::fromString(parts.at(1));
    if (!version.isSuccess())
        return version.error();
    return std::make_pair(parts.at(0), version.value());
}

void replaceMark(const QString& markName, const QString& value, QString& text)
{
    // The mark name "Name" replaces every ${VxMarkName} in the text.
    text.replace(QStringLiteral("${VxMark%1}").arg(markName), value);
}

void replaceMarks(const QVector<MarkReplacement>& marks, QString& text)
{
    for (const MarkReplacement& mark : marks)
        replaceMark(QLatin1String(mark.markName), mark.value, text);
}

} // namespace config_toolkit
} // namespace nimbar
