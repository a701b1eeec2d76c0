#include "app_framework/utilities/saferichtext.h"

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace nimbar {
namespace config_toolkit {

namespace {

// Markup read per shown character: with the nesting bounded Qt's parser is
// linear, but sixteen kilobytes of it already cost a tool tip about ten
// milliseconds.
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

// Reads markup as Qt's rich-text parser does: where a tag ends (a quoted
// attribute value may hold a '>', a '<' inside a tag is read as part of it),
// what a comment or declaration swallows, and whether a start tag closes
// itself. The text between tags is skipped.
class MarkupReader
{
public:
    explicit MarkupReader(const QString& markup)
        : m_text(markup)
        , m_size(markup.size())
    { }

    enum class Token { End, Start, Close, Other };

    Token next()
    {
        m_textStart = m_pos;
        while (m_pos < m_size && m_text.at(m_pos) != QLatin1Char('<'))
            ++m_pos;
        m_textEnd = m_pos;
        if (m_pos >= m_size)
            return Token::End;
        ++m_pos;
        eatSpace();
        m_closed = false;
        if (m_pos < m_size && m_text.at(m_pos) == QLatin1Char('!')) {
            ++m_pos;
            // Qt takes "<!-" for the start of a comment and looks for its
            // end from three characters further on.
            if (m_pos + 2 < m_size && m_text.at(m_pos) == QLatin1Char('-')) {
                const int end = m_text.indexOf(QLatin1String("-->"), m_pos + 3);
                m_pos = end < 0 ? m_size : end + 3;
            } else {
                skipPast(QLatin1Char('>'));
            }
            return Token::Other;
        }
        if (m_pos < m_size && m_text.at(m_pos) == QLatin1Char('/')) {
            ++m_pos;
            m_name = word().toString().toLower().trimmed();
            skipPast(QLatin1Char('>'));
            return Token::Close;
        }
        m_name = word().toString().toLower();
        if (m_pos < m_size && m_text.at(m_pos).isSpace())
            attributes();
        while (m_pos < m_size && m_text.at(m_pos) != QLatin1Char('>')) {
            if (m_text.at(m_pos) == QLatin1Char('/'))
                m_closed = true;
            ++m_pos;
        }
        ++m_pos;
        return Token::Start;
    }

    // The lower-case name of the tag last read. Qt reads an entity in it as
    // the character it names.
    const QString& name() const { return m_name; }
    // Whether the start tag last read closes itself, as "<x/>" does.
    bool closed() const { return m_closed; }
    // The text before the tag last read.
    QStringRef text() const { return m_text.midRef(m_textStart, m_textEnd - m_textStart); }
    // At most as many tags are left as '<'.
    int tagsLeft() const { return int(m_text.midRef(m_pos).count(QLatin1Char('<'))); }

private:
    void eatSpace()
    {
        while (m_pos < m_size && m_text.at(m_pos).isSpace() && m_text.at(m_pos) != QChar::ParagraphSeparator)
            ++m_pos;
    }

    void skipPast(QChar c)
    {
        while (m_pos < m_size && m_text.at(m_pos++) != c) { }
    }

    // A name or value: quoted (a single quote after a backslash does not end
    // it), or up to a space, '<', '=', '>' or "/>".
    QStringRef word()
    {
        const int start = m_pos;
        const QChar quote = m_pos < m_size ? m_text.at(m_pos) : QChar();
        if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
            int end = m_pos;
            do {
                end = m_text.indexOf(quote, end + 1);
            } while (quote == QLatin1Char('\'') && end > 0 && m_text.at(end - 1) == QLatin1Char('\\'));
            m_pos = end < 0 ? m_size : end + 1;
            return m_text.midRef(start + 1, end < 0 ? -1 : end - start - 1);
        }
        while (m_pos < m_size) {
            const QChar c = m_text.at(m_pos);
            if (c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('=') || c.isSpace()
                || (c == QLatin1Char('/') && m_pos + 2 < m_size && m_text.at(m_pos + 1) == QLatin1Char('>')))
                break;
            ++m_pos;
        }
        return m_text.midRef(start, m_pos - start);
    }

    // Attributes end at the first '>' or '/' where a name could start, or at
    // an empty name.
    void attributes()
    {
        while (m_pos < m_size) {
            eatSpace();
            if (m_pos < m_size && (m_text.at(m_pos) == QLatin1Char('>') || m_text.at(m_pos) == QLatin1Char('/')))
                return;
            if (word().isEmpty())
                return;
            eatSpace();
            if (m_pos < m_size && m_text.at(m_pos) == QLatin1Char('=')) {
                ++m_pos;
                eatSpace();
                word();
            }
        }
    }

    const QString& m_text;
    const int m_size;
    int m_pos = 0;
    int m_textStart = 0;
    int m_textEnd = 0;
    QString m_name;
    bool m_closed = false;
};

// What Qt's parser knows of an element for placing it.
enum class Kind { Other, P, Li, Cell, HeaderCell, Row, Table, Section, DefinitionList, Term, Body, Head, Void };

struct Element
{
    QString name;
    Kind kind = Kind::Other;
    // Whether the element ends the walk by which a <p> looks for a paragraph
    // to close: block elements do, inline and table elements do not, nor do
    // hidden ones and all inside them.
    bool block = false;
    bool hidden = false;
};

Element elementNamed(const QString& name)
{
    struct Known
    {
        Kind kind;
        bool block;
        bool hidden;
    };
    static const QHash<QString, Known> known = [] {
        QHash<QString, Known> elements;
        const auto add = [&](std::initializer_list<const char*> names, Kind kind, bool block, bool hidden) {
            for (const char* n : names)
                elements.insert(QLatin1String(n), Known {kind, block, hidden});
        };
        add({"p"}, Kind::P, true, false);
        add({"li"}, Kind::Li, true, false);
        add({"td"}, Kind::Cell, true, false);
        add({"th"}, Kind::HeaderCell, true, false);
        add({"tr"}, Kind::Row, false, false);
        add({"table"}, Kind::Table, false, false);
        add({"thead", "tbody", "tfoot"}, Kind::Section, false, false);
        add({"caption"}, Kind::Section, true, false);
        add({"dl"}, Kind::DefinitionList, true, false);
        add({"dt", "dd"}, Kind::Term, true, false);
        add({"body", "qt"}, Kind::Body, true, false);
        add({"head"}, Kind::Head, false, true);
        add({"img", "br"}, Kind::Void, false, false);
        add({"hr"}, Kind::Void, true, false);
        add({"meta"}, Kind::Void, false, true);
        add({"title", "style", "script", "link"}, Kind::Other, false, true);
        add({"h1", "h2", "h3", "h4", "h5", "h6", "center", "ul", "ol", "pre", "blockquote", "div"}, Kind::Other, true,
            false);
        return elements;
    }();
    Element element;
    element.name = name;
    const auto it = known.constFind(name);
    if (it != known.constEnd()) {
        element.kind = it->kind;
        element.block = it->block;
        element.hidden = it->hidden;
    }
    return element;
}

// Style sheets Qt's parser may keep: it matches every element against each.
constexpr int maxStyleSheets = 8;

// Whether Qt's parser would take time that grows with the square of the
// markup: when it would build elements nested deeper than the limit from it,
// or keep many style sheets (it reads one at every closing tag that follows a
// <style> element's text, whether it closes the element or not).
//
// Qt places an element into the innermost open one, except that a <p> closes
// an open paragraph and the inline elements in it, an <li> closes an <li> it
// is directly in, a cell goes into the innermost row (a <td> without one gets
// a table and a row of its own), a row into the innermost table or table
// section, a table section into the innermost table, a <dd> or <dt> into the
// innermost <dl>; a closing tag closes the innermost open element of its
// name and all inside it, and one without such an element closes nothing,
// except that a closing tag named as the empty element (<br>, <hr>, <img>,
// <meta>) just before the last element Qt made goes back to where that empty
// element stands, which may be deeper than where the reading is.
// Where the scan cannot tell what Qt reads (a tag name written with an
// entity, a table Qt makes inside a hidden element, a closing tag going back
// to an empty element after other tags), it counts every later tag as one
// level deeper, plus the table and row Qt may make around it, from the
// deeper of where the reading is and where it may go back to: never less
// than Qt builds.
bool tooCostlyForQt(const QString& markup, int limit)
{
    if (3 * markup.count(QLatin1Char('<')) <= limit)
        return false;
    MarkupReader reader(markup);
    std::vector<Element> open;
    const auto innermost = [&](std::initializer_list<Kind> kinds) {
        for (int i = int(open.size()) - 1; i >= 0; --i) {
            if (std::find(kinds.begin(), kinds.end(), open[size_t(i)].kind) != kinds.end())
                return i;
        }
        return -1;
    };
    const auto push = [&](Element element) {
        if (!open.empty() && open.back().hidden) {
            element.hidden = true;
            element.block = false;
        }
        open.push_back(std::move(element));
        return int(open.size()) > limit;
    };
    // The last empty element while a closing tag of its name may still go
    // back to it: its name, the depth it stands at, and how many elements
    // Qt may have made after it (at most one start tag and any closing
    // tags, which Qt may each make into the one node after it).
    QString emptyName;
    int emptyDepth = 0;
    int madeSinceEmpty = 0;
    bool startSinceEmpty = false;
    const auto made = [&](bool start) {
        if (emptyName.isEmpty())
            return;
        if (startSinceEmpty) {
            emptyName.clear();
            return;
        }
        ++madeSinceEmpty;
        startSinceEmpty = start;
    };
    const auto unsure = [&] {
        const int from = std::max(int(open.size()), emptyName.isEmpty() ? 0 : emptyDepth);
        return from + 3 * (1 + reader.tagsLeft()) > limit;
    };
    bool styleLast = false; // a <style> element was the last one read, and nothing closed since
    int styleSheets = 0;
    for (MarkupReader::Token token = reader.next(); token != MarkupReader::Token::End; token = reader.next()) {
        if (token == MarkupReader::Token::Other)
            continue;
        const QString& name = reader.name();
        if (token == MarkupReader::Token::Close && styleLast && ++styleSheets > maxStyleSheets)
            return true;
        if (name.contains(QLatin1Char('&')))
            return unsure();
        if (token == MarkupReader::Token::Close) {
            // Right after its empty element the closing tag stays where it is.
            if (name == emptyName && madeSinceEmpty > 0)
                return unsure();
            for (int i = int(open.size()) - 1; i >= 0; --i) {
                if (open[size_t(i)].name == name) {
                    open.resize(size_t(i));
                    styleLast = false;
                    made(false);
                    break;
                }
            }
            continue;
        }
        styleLast = name == QLatin1String("style") && !reader.closed();
        made(true);
        if (name.isEmpty())
            continue; // Qt keeps it as text, not as an element
        Element element = elementNamed(name);
        // The number of open elements that stay open around the new one.
        int kept = int(open.size());
        // A table or row Qt makes inside a hidden element need not be hidden.
        if (!open.empty() && open.back().hidden
            && ((element.kind == Kind::Cell && innermost({Kind::Row}) < 0)
                || (element.kind == Kind::Row && innermost({Kind::Table}) < 0)))
            return unsure();
        switch (element.kind) {
        case Kind::Cell:
            kept = innermost({Kind::Row}) + 1;
            if (kept == 0) {
                kept = int(open.size());
                if (push(elementNamed(QStringLiteral("table"))) || push(elementNamed(QStringLiteral("tr"))))
                    return true;
                kept += 2;
            }
            break;
        case Kind::HeaderCell:
            kept = innermost({Kind::Row}) + 1;
            break;
        case Kind::Row:
            if (innermost({Kind::Table}) < 0) {
                if (push(elementNamed(QStringLiteral("table"))))
                    return true;
                kept = int(open.size());
            } else {
                kept = innermost({Kind::Table, Kind::Section}) + 1;
            }
            break;
        case Kind::Section:
            kept = innermost({Kind::Table}) + 1;
            break;
        case Kind::Term:
            kept = innermost({Kind::DefinitionList}) + 1;
            break;
        case Kind::Body:
            while (kept > 0 && open[size_t(kept - 1)].kind == Kind::Head)
                --kept;
            break;
        case Kind::Li:
            if (kept > 0 && open.back().kind == Kind::Li)
                --kept;
            break;
        case Kind::P: {
            // Up through inline elements to the innermost block; when that is
            // a paragraph, the new one closes it.
            int i = kept - 1;
            while (i >= 0 && !open[size_t(i)].block)
                --i;
            if (i >= 0 && open[size_t(i)].kind == Kind::P)
                kept = i;
            break;
        }
        default:
            break;
        }
        open.resize(size_t(kept));
        if (element.kind == Kind::Void) {
            emptyName = element.name;
            emptyDepth = kept;
            madeSinceEmpty = 0;
            startSinceEmpty = false;
        } else if (reader.closed()) {
            made(true); // the node Qt makes after an element that closes itself
        } else if (push(std::move(element))) {
            return true;
        }
    }
    return false;
}

// The text of markup nested too deeply for Qt's parser, as markup that Qt
// reads without nesting: its text, a paragraph for each block, a line break
// for each <br>, and without what hidden elements (a title, a style sheet)
// hold. It ends after one line more than the limits show.
QString flatMarkup(const QString& markup, const RichTextLimits& limits)
{
    MarkupReader reader(markup);
    QString flat;
    bool text = false; // text since the start
    bool textInParagraph = false;
    int lines = 1;
    int hidden = 0;
    for (MarkupReader::Token token = reader.next(); lines <= limits.lines + 1; token = reader.next()) {
        if (hidden == 0) {
            const QStringRef between = reader.text();
            flat += between;
            textInParagraph = textInParagraph || !between.trimmed().isEmpty();
            text = text || textInParagraph;
        }
        if (token == MarkupReader::Token::End)
            break;
        if (token == MarkupReader::Token::Other)
            continue;
        const Element element = elementNamed(reader.name());
        if (element.hidden) {
            if (token == MarkupReader::Token::Start && element.kind != Kind::Void && !reader.closed())
                ++hidden;
            else if (token == MarkupReader::Token::Close && hidden > 0)
                --hidden;
        } else if (element.name == QLatin1String("br") && token == MarkupReader::Token::Start) {
            flat += QLatin1String("<br>");
            lines += text ? 1 : 0;
        } else if ((element.block || element.kind == Kind::Row || element.kind == Kind::Table) && textInParagraph) {
            flat += QLatin1String("<p>");
            textInParagraph = false;
            ++lines;
        }
    }
    return flat;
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

// The shown text of a document read from markup beyond the limits, as plain
// text cut at the limits.
QString plainFormOf(const QTextDocument& document, bool markupCut, const RichTextLimits& limits)
{
    QString plain = document.toPlainText();
    plain.remove(QChar::ObjectReplacementCharacter);
    plain = plain.trimmed();
    if (markupCut && plain.size() <= limits.characters)
        plain += ellipsis;
    return plainForm(plain, limits);
}

} // namespace

const RichTextLimits& tipTextLimits()
{
    // 2,000 characters or 50 lines fill a screen; 128 cells and a depth of
    // 3 lay out in about 30 ms.
    static const RichTextLimits limits {2000, 50, 128, 3, 32};
    return limits;
}

const RichTextLimits& paneTextLimits()
{
    static const RichTextLimits limits {20000, 2000, 1000, 3, 32};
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

    const QString markup = markupCut ? html.left(markupLimit) : html;

    ResourcelessDocument document;
    document.setUndoRedoEnabled(false);
    if (tooCostlyForQt(markup, limits.nesting)) {
        document.setHtml(flatMarkup(markup, limits));
        return plainFormOf(document, markupCut, limits);
    }
    document.setHtml(markup);

    Shape shape;
    measureFrame(document.rootFrame(), 0, shape);
    if (shape.cells > limits.tableCells || shape.depth > limits.tableDepth
        || document.characterCount() - 1 > limits.characters || lineCount(document, shape.rows) > limits.lines)
        return plainFormOf(document, markupCut, limits);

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
