/*
 * Builds the text of generated C sources and headers and writes their files. The helpers wrap
 * comment text, prepend a license header read from a Qt resource, add include guards, wrap code in
 * extern "C" or "#if" blocks, and write a timestamp sentinel. Text helpers return a QString or
 * edit one in place. prependFileHeader uses wrapCommentText and prefixedLines.
 * writeTimestampSentinel builds its content with prependFileHeader and writes it through
 * replaceFileContents. Failures come back as a VxError.
 */
#include "app_framework/utilities/generatedsources.h"

#include "app_framework/utilities/fileutilities.h"
#include "configurator_core/notices/vxicons.h"
#include "shared_widgets/textutilities.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>

namespace nimbar {
namespace config_toolkit {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("VxGeneratedSources", text);
}

QString readHeaderTemplate()
{
    // The bundle is only linked in and registered once something asks for it.
    initToolkitResources();
    QFile file(QStringLiteral(":/resources/license"));
    // An unreadable resource gives an empty template, so the header added is empty.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString wrapCommentText(const QString& text, int width, const QString& breakText)
{
    QString result;
    result.reserve(text.size());
    int count = 0;
    // lastBlank indexes result, not text, because earlier replacements with a longer breakText
    // shift positions.
    int lastBlank = -1; // position in result
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        result += c;
        if (c == QLatin1Char('\n')) {
            count = 0;
            lastBlank = -1;
            continue;
        }
        ++count;
        // A blank at the very start of the text is never used as a break point.
        if (c == QLatin1Char(' ') && i > 0)
            lastBlank = result.size() - 1;
        // The count restarts at the characters after the break, not counting breakText. With width
        // 5, "abc def gh" and breakText "\n* " the result is "abc\n* def\n* gh": the first break
        // happens at "e", where count 6 exceeds 5.
        if (count > width && lastBlank >= 0) {
            count = result.size() - 1 - lastBlank;
            result.replace(lastBlank, 1, breakText);
            lastBlank = -1;
        }
    }
    return result;
}

void prependFileHeader(QString& text, const QString& fileName, const QString& description,
                       const QStringList& extraLines)
{
    // Continuation lines get "* " so the wrapped description stays inside the comment block.
    const QString wrapped = wrapCommentText(description, 75, QStringLiteral("\n* "));
    const QString extras = prefixedLines(extraLines, QStringLiteral("* "));
    const QString year = QString::number(QDate::currentDate().year());
    // One pass over the template, so that a "%n" inside a file name or
    // description is kept as written.
    const QString header = readHeaderTemplate().arg(fileName, wrapped, year, QStringLiteral("\n"), extras);
    text.prepend(header);
}

VxError writeTimestampSentinel(const QString& outputDir, const QStringList& extraLines, const QString& baseName)
{
    // The folder is created first, and its failure is returned unchanged.
    const VxError made = makeDirectory(outputDir);
    if (made.isFailure())
        return made;
    const QString fileName = baseName + QStringLiteral(".timestamp");
    const QString path = QDir(outputDir).filePath(fileName);

    QString content;
    prependFileHeader(content, fileName,
                      QStringLiteral("Sentinel file for determining if generated source is up to date."), extraLines);

    // Replaced as a whole, so a failed write leaves the previous sentinel intact;
    // rewritten even when unchanged, since its time stamp is what counts.
    return replaceFileContents(path, content.toUtf8(), QIODevice::Text);
}

VxError makeDirectory(const QString& path)
{
    // An empty path is refused before mkpath. mkpath also succeeds when the folder already exists.
    if (path.isEmpty() || !QDir().mkpath(path))
        return VxError(QStringLiteral("Unable to create directory."));
    return VxError::success();
}

VxError deleteFiles(const QStringList& fileNames, const QDir& folder)
{
    QString failures;
    for (const QString& name : fileNames) {
        const QString path = folder.filePath(name);
        // A file that cannot be removed but no longer exists counts as removed. Each remaining
        // file adds one line, and the last line feed is trimmed.
        if (QFile::remove(path) || !QFileInfo::exists(path))
            continue;
        failures += tr("Failed to delete %1\n").arg(name);
    }
    if (failures.isEmpty())
        return VxError::success();
    return VxError(failures.trimmed());
}

QString prefixedLines(const QStringList& lines, const QString& prefix)
{
    QString result;
    for (const QString& line : lines) {
        // Empty lines are skipped, so no bare prefix line appears.
        if (!line.isEmpty())
            result += tr("%1%2\n").arg(prefix, line);
    }
    return result;
}

void wrapInExternC(QString& text)
{
    text.prepend(QStringLiteral("#if defined(__cplusplus)\nextern \"C\" {\n#endif\n\n"));
    text.append(QStringLiteral("\n#if defined(__cplusplus)\n}\n#endif\n\n"));
}

void appendConditionalBlock(QString& output, const QString& body, const QString& condition)
{
    // Without a condition, or with an empty body, the body is appended as it is.
    if (condition.isEmpty() || body.isEmpty()) {
        output += body;
        return;
    }
    const QString opening = QStringLiteral("#if ") + condition;
    const QString closing = QStringLiteral("#endif //") + condition;

    // Empty lines are dropped, so blank lines inside the body disappear.
    QStringList lines = body.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line.prepend(QStringLiteral("    "));

    // Trailing whitespace is cut so the end of output can be compared with the closing line. It is
    // restored only when a new block opens.
    int end = output.size();
    while (end > 0 && output.at(end - 1).isSpace())
        --end;
    const QString trailing = output.mid(end);
    output.truncate(end);

    // Only a whole closing line continues the block: "#endif //AB" does not close "B".
    const int closingStart = output.size() - closing.size();
    const bool continuesBlock
        = output.endsWith(closing) && (closingStart == 0 || output.at(closingStart - 1) == QLatin1Char('\n'));
    // For example, output "#if A\n    x\n#endif //A\n" with body "y" and condition "A" becomes
    // "#if A\n    x\n    y\n#endif //A\n".
    if (continuesBlock) {
        output.chop(closing.size());
    } else {
        output += trailing;
        output += opening + QLatin1Char('\n');
    }
    output += lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    output += closing + QLatin1Char('\n');
}

void addIncludeGuard(QString& text, const QString& name)
{
    const QString word = tessaro::nbk::shared_toolkit::toIdentifier(name).toUpper();
    // Each template uses %1 twice, and the single arg call fills both.
    text.prepend(QStringLiteral("#if !defined(%1_H)\n#define %1_H\n\n").arg(word));
    text.append(QStringLiteral("\n#endif /* %1_H */\n").arg(word));
}

} // namespace config_toolkit
} // namespace nimbar
