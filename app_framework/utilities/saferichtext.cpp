#include "app_framework/utilities/saferichtext.h"

#include <QBrush>
#include <QColor>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace nimbar {
namespace config_toolkit {

namespace {

// Markup read per shown character: Qt's parser is linear, but sixteen
// kilobytes of it already cost a tool tip about ten milliseconds.
constexpr int markupPerCharacter = 8;

// Bounds of the lengths a text may set. A tool tip's or message box's window
// is as large as its text: a padding of 10^5 pixels asks for a window of
// 200,000 x 200,000 pixels, one of 10^8 never finishes its layout.
constexpr double maxLength = 24; // pixels: margins, paddings, borders, spacings, text indent
constexpr int maxIndent = 6; // levels of block, list and quote indent
constexpr double maxPointSize = 28;
constexpr int maxPixelSize = 38;
constexpr int maxAffixLength = 8; // list number prefix and suffix

const QChar ellipsis(0x2026);

// Answers every resource request (image, background, style sheet, import)
// with nothing. This keeps parsing from reading files; laying out is another
// matter, since Qt's image handler then loads an image by its name itself,
// so the images are taken out before anything lays the text out.
class ResourcelessDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

QVariant clamped(const QVariant& value, double low, double high)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || std::isnan(number))
        return QVariant();
    const double bounded = std::min(std::max(number, low), high);
    if (value.userType() == QMetaType::Int)
        return int(bounded);
    return bounded;
}

// A percentage up to 100 stays; a fixed length goes, so that the layout
// sizes by content.
QTextLength boundedLength(const QTextLength& length)
{
    if (length.type() == QTextLength::PercentageLength)
        return QTextLength(QTextLength::PercentageLength, std::min(std::max(length.rawValue(), 0.0), 100.0));
    return QTextLength();
}

// The properties a format keeps, bounded; anything not named here goes (image
// names, background image URLs, tool tips, tab positions, line heights, letter
// and word spacing, outlines, user properties).
QTextFormat bounded(const QTextFormat& format)
{
    QTextFormat result(format.type());
    const QMap<int, QVariant> properties = format.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const int id = it.key();
        const QVariant& value = it.value();
        QVariant kept;
        switch (id) {
        case QTextFormat::ObjectIndex:
        case QTextFormat::ObjectType:
        case QTextFormat::CssFloat:
        case QTextFormat::LayoutDirection:
        case QTextFormat::BlockAlignment:
        case QTextFormat::BlockNonBreakableLines:
        case QTextFormat::HeadingLevel:
        case QTextFormat::BlockMarker:
        case QTextFormat::FontCapitalization:
        case QTextFormat::FontStyleHint:
        case QTextFormat::FontStyleStrategy:
        case QTextFormat::FontKerning:
        case QTextFormat::FontHintingPreference:
        case QTextFormat::FontFamily:
        case QTextFormat::FontSizeAdjustment: // Qt maps it to seven sizes
        case QTextFormat::FontWeight:
        case QTextFormat::FontItalic:
        case QTextFormat::FontUnderline:
        case QTextFormat::FontOverline:
        case QTextFormat::FontStrikeOut:
        case QTextFormat::FontFixedPitch:
        case QTextFormat::TextUnderlineStyle:
        case QTextFormat::TextVerticalAlignment:
        case QTextFormat::IsAnchor:
        case QTextFormat::AnchorHref:
        case QTextFormat::AnchorName:
        case QTextFormat::ListStyle:
        case QTextFormat::FrameBorderStyle:
        case QTextFormat::TableColumns:
        case QTextFormat::TableHeaderRowCount:
        case QTextFormat::TableBorderCollapse:
        case QTextFormat::TableCellRowSpan:
        case QTextFormat::TableCellColumnSpan:
        case QTextFormat::TableCellTopBorderStyle:
        case QTextFormat::TableCellBottomBorderStyle:
        case QTextFormat::TableCellLeftBorderStyle:
        case QTextFormat::TableCellRightBorderStyle:
        case QTextFormat::PageBreakPolicy:
            kept = value;
            break;
        case QTextFormat::BackgroundBrush:
        case QTextFormat::ForegroundBrush:
        case QTextFormat::FrameBorderBrush:
        case QTextFormat::TextUnderlineColor:
        case QTextFormat::TableCellTopBorderBrush:
        case QTextFormat::TableCellBottomBorderBrush:
        case QTextFormat::TableCellLeftBorderBrush:
        case QTextFormat::TableCellRightBorderBrush:
            // Colours only: a texture brush is an image.
            if (value.userType() == QMetaType::QColor
                || (value.userType() == QMetaType::QBrush && value.value<QBrush>().style() == Qt::SolidPattern))
                kept = value;
            break;
        case QTextFormat::BlockTopMargin:
        case QTextFormat::BlockBottomMargin:
        case QTextFormat::BlockLeftMargin:
        case QTextFormat::BlockRightMargin:
        case QTextFormat::TextIndent:
        case QTextFormat::FrameMargin:
        case QTextFormat::FrameTopMargin:
        case QTextFormat::FrameBottomMargin:
        case QTextFormat::FrameLeftMargin:
        case QTextFormat::FrameRightMargin:
            kept = clamped(value, -maxLength, maxLength);
            break;
        case QTextFormat::FrameBorder:
        case QTextFormat::FramePadding:
        case QTextFormat::TableCellSpacing:
        case QTextFormat::TableCellPadding:
        case QTextFormat::TableCellTopPadding:
        case QTextFormat::TableCellBottomPadding:
        case QTextFormat::TableCellLeftPadding:
        case QTextFormat::TableCellRightPadding:
        case QTextFormat::TableCellTopBorder:
        case QTextFormat::TableCellBottomBorder:
        case QTextFormat::TableCellLeftBorder:
        case QTextFormat::TableCellRightBorder:
            kept = clamped(value, 0, maxLength);
            break;
        case QTextFormat::BlockIndent:
        case QTextFormat::ListIndent:
        case QTextFormat::BlockQuoteLevel:
            kept = clamped(value, 0, maxIndent);
            break;
        case QTextFormat::FontPointSize:
            kept = clamped(value, 1, maxPointSize);
            break;
        case QTextFormat::FontPixelSize:
            kept = clamped(value, 1, maxPixelSize);
            break;
        case QTextFormat::ListNumberPrefix:
        case QTextFormat::ListNumberSuffix:
            kept = value.toString().left(maxAffixLength);
            break;
        case QTextFormat::FrameWidth:
        case QTextFormat::FrameHeight:
            if (format.lengthProperty(id).type() == QTextLength::PercentageLength)
                kept = QVariant::fromValue(boundedLength(format.lengthProperty(id)));
            break;
        case QTextFormat::BlockTrailingHorizontalRulerWidth:
            // Marks a rule; only its width is bounded.
            kept = QVariant::fromValue(boundedLength(format.lengthProperty(id)));
            break;
        case QTextFormat::TableColumnWidthConstraints: {
            QVector<QTextLength> widths = format.lengthVectorProperty(id);
            for (QTextLength& width : widths)
                width = boundedLength(width);
            result.setProperty(id, widths);
            continue;
        }
        default:
            break;
        }
        if (kept.isValid())
            result.setProperty(id, kept);
    }
    return result;
}

struct Shape
{
    int cells = 0;
    int rows = 0;
    int depth = 0;
};

void measureFrame(QTextFrame* frame, int depth, Shape& shape)
{
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        ++depth;
        shape.cells += table->rows() * table->columns();
        shape.rows += table->rows();
    }
    shape.depth = std::max(shape.depth, depth);
    for (QTextFrame* child : frame->childFrames())
        measureFrame(child, depth, shape);
}

// Lines as the eye counts them: a table row counts once, whatever its cells hold.
int lineCount(const QTextDocument& document, int tableRows)
{
    int lines = tableRows;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!QTextCursor(block).currentTable())
            ++lines;
        lines += block.text().count(QChar::LineSeparator);
    }
    return lines;
}

void removeImages(QTextDocument& document)
{
    std::vector<std::pair<int, int>> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                images.emplace_back(fragment.position(), fragment.length());
        }
    }
    QTextCursor cursor(&document);
    for (auto it = images.crbegin(); it != images.crend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

void boundFormats(QTextDocument& document)
{
    // Formats are replaced only where bounding changes them: the exporter
    // writes a frame whose format is not the default one as a table.
    const std::function<void(QTextFrame*)> frames = [&](QTextFrame* frame) {
        const QTextFormat format = frame->frameFormat();
        const QTextFormat kept = bounded(format);
        if (kept.properties() != format.properties()) {
            if (auto* table = qobject_cast<QTextTable*>(frame))
                table->setFormat(kept.toTableFormat());
            else
                frame->setFrameFormat(kept.toFrameFormat());
        }
        for (QTextFrame* child : frame->childFrames())
            frames(child);
    };
    frames(document.rootFrame());

    QSet<QTextList*> lists;
    std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> fragments;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (QTextList* list = block.textList())
            lists.insert(list);
        // The character format of a block is also that of the table cell
        // the block opens.
        QTextCursor cursor(block);
        cursor.setBlockFormat(bounded(block.blockFormat()).toBlockFormat());
        cursor.setBlockCharFormat(bounded(block.charFormat()).toCharFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                fragments.push_back({{fragment.position(), fragment.length()}, fragment.charFormat()});
        }
    }
    for (QTextList* list : qAsConst(lists))
        list->setFormat(bounded(list->format()).toListFormat());
    QTextCursor cursor(&document);
    for (const auto& fragment : fragments) {
        cursor.setPosition(fragment.first.first);
        cursor.setPosition(fragment.first.first + fragment.first.second, QTextCursor::KeepAnchor);
        cursor.setCharFormat(bounded(fragment.second).toCharFormat());
    }
}

// The content of the exported body: the sink's own font and style apply.
QString bodyOf(const QString& html)
{
    const int open = html.indexOf(QLatin1String("<body"));
    const int start = open < 0 ? -1 : html.indexOf(QLatin1Char('>'), open);
    const int end = html.lastIndexOf(QLatin1String("</body>"));
    if (start < 0 || end < start)
        return QString();
    QString body = html.mid(start + 1, end - start - 1);
    if (body.startsWith(QLatin1Char('\n')))
        body.remove(0, 1);
    return body;
}

QString plainForm(const QString& text, const RichTextLimits& limits)
{
    return Qt::convertFromPlainText(cutPlainText(text, limits), Qt::WhiteSpaceNormal);
}

} // namespace

const RichTextLimits& tipTextLimits()
{
    // 2,000 characters or 50 lines fill a screen; 128 cells and a depth of
    // 3 lay out in about 30 ms.
    static const RichTextLimits limits {2000, 50, 128, 3};
    return limits;
}

const RichTextLimits& paneTextLimits()
{
    static const RichTextLimits limits {20000, 2000, 1000, 3};
    return limits;
}

QString cutPlainText(const QString& text, const RichTextLimits& limits)
{
    int end = std::min(int(text.size()), std::max(limits.characters, 0));
    int lines = 1;
    for (int i = 0; i < end; ++i) {
        if (text.at(i) == QLatin1Char('\n') && ++lines > limits.lines) {
            end = i;
            break;
        }
    }
    if (end == text.size())
        return text;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + ellipsis;
}

QString safeRichText(const QString& html, const RichTextLimits& limits)
{
    if (html.isEmpty())
        return QString();
    const int markupLimit = std::max(limits.characters, 0) * markupPerCharacter;
    const bool markupCut = html.size() > markupLimit;

    ResourcelessDocument document;
    document.setUndoRedoEnabled(false);
    document.setHtml(markupCut ? html.left(markupLimit) : html);

    Shape shape;
    measureFrame(document.rootFrame(), 0, shape);
    if (shape.cells > limits.tableCells || shape.depth > limits.tableDepth
        || document.characterCount() - 1 > limits.characters || lineCount(document, shape.rows) > limits.lines) {
        QString plain = document.toPlainText();
        plain.remove(QChar::ObjectReplacementCharacter);
        plain = plain.trimmed();
        if (markupCut && plain.size() <= limits.characters)
            plain += ellipsis;
        return plainForm(plain, limits);
    }

    removeImages(document);
    boundFormats(document);
    QString body = bodyOf(document.toHtml());
    if (markupCut)
        body += QStringLiteral("<p>") + ellipsis + QStringLiteral("</p>");
    return body;
}

QString safeAutoText(const QString& text, const RichTextLimits& limits)
{
    if (Qt::mightBeRichText(text))
        return safeRichText(text, limits);
    return cutPlainText(text, limits);
}

QString plainAutoText(const QString& text, const RichTextLimits& limits)
{
    const QString cut = cutPlainText(text, limits);
    if (Qt::mightBeRichText(cut))
        return Qt::convertFromPlainText(cut, Qt::WhiteSpaceNormal);
    return cut;
}

} // namespace config_toolkit
} // namespace nimbar
