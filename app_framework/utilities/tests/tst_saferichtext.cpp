// Texts from data made safe for rich-text sinks: nothing they name is read,
// their formatting stays, and what a sink lays out stays small.

#include "app_framework/utilities/saferichtext.h"
#include "testsupport/environment/boundedcall.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QtTest>

#include <sys/stat.h>

using namespace nimbar::config_toolkit;

namespace {

// Lays the text out as a word-wrapped tool tip does, and gives its size.
QSize tipSize(const QString& text)
{
    QLabel label;
    // Wrapping follows Qt's own guess of the format, so a text taken for plain keeps each
    // paragraph on one line and only a text taken for rich text wraps to the label's width.
    label.setWordWrap(Qt::mightBeRichText(text));
    label.setText(text);
    const QSize size = label.sizeHint();
    // Resizing to the hint and grabbing paints the label into a pixmap, so drawing the text runs
    // as well as measuring it, and whatever the text would load or lay out while painting happens
    // here.
    label.resize(size);
    label.grab();
    return size;
}

// Counts gathered over a document's frame tree: the tables found, their cells as rows times
// columns, and the deepest nesting of tables inside one another.
struct Shape
{
    int tables = 0;
    int cells = 0;
    int depth = 0;
};

// Walks the frame tree depth first, and only a table frame raises depth, so other frames pass
// their parent's depth on. Example: a table whose cell holds another 1 by 2 table gives tables 2,
// depth 2, and cells adding both grids.
void measure(QTextFrame* frame, int depth, Shape& shape)
{
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        ++depth;
        ++shape.tables;
        // Cells are the grid size, so merged cells still count each position they cover.
        shape.cells += table->rows() * table->columns();
    }
    // The depth is recorded at every frame, so a document without tables keeps depth 0.
    shape.depth = std::max(shape.depth, depth);
    for (QTextFrame* child : frame->childFrames())
        measure(child, depth, shape);
}

Shape shapeOf(const QTextDocument& document)
{
    Shape shape;
    // The root frame is not a table, so counting starts at depth 0 and the first table reached is
    // depth 1.
    measure(document.rootFrame(), 0, shape);
    return shape;
}

// The format of the first fragment whose text contains the word.
QTextCharFormat formatOf(const QTextDocument& document, const QString& word)
{
    // The word must lie inside one fragment, so a word split by a change of format, such as half
    // of it bold, is not found. When nothing matches, a default format comes back.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().contains(word))
                return it.fragment().charFormat();
        }
    }
    return QTextCharFormat();
}

// Appends whole copies of part until the size is reached, so the result can overshoot by less than
// one part: a part of 3 characters and size 7 give 9 characters. An empty part never grows the
// text, so part must not be empty.
QString repeated(const QString& part, int size)
{
    QString text;
    while (text.size() < size)
        text += part;
    return text;
}

// Each table sits in the second cell of the table around it, with x in the innermost cell. For
// example, nested(3) gives 3 tables of 2 cells each at depth 3, and nested(0) gives just x.
QString nested(int depth)
{
    return QStringLiteral("<table border=1><tr><td>a</td><td>").repeated(depth) + QStringLiteral("x")
        + QStringLiteral("</td></tr></table>").repeated(depth);
}

} // namespace

// Each test with a _data function runs once for each of its rows, reading the row's columns with
// QFETCH.
class TstSafeRichText : public QObject
{
    Q_OBJECT

private slots:
    void namedResourcesAreNotRead_data();
    void namedResourcesAreNotRead();
    void formattingStays();
    void sizeIsBounded_data();
    void sizeIsBounded();
    void plainTexts_data();
    void plainTexts();
    void deepNestingIsNotRead_data();
    void deepNestingIsNotRead();
    void ordinaryNestingStays_data();
    void ordinaryNestingStays();
};

// Each row is markup with %1 where the test puts the path of a FIFO. There is one row for each way
// markup names a resource: image sources, file URLs, table, cell and body backgrounds, style URLs,
// linked and imported style sheets, markup inside a title, and an image in a list.
void TstSafeRichText::namedResourcesAreNotRead_data()
{
    QTest::addColumn<QString>("markup");
    QTest::newRow("image") << "<p><b>a</b> <img src=\"%1\"> b</p>";
    QTest::newRow("image as file URL") << "<p>a <img src=\"file://%1\" width=\"20\"></p>";
    QTest::newRow("table background") << "<table background=\"%1\"><tr><td>x</td></tr></table>";
    QTest::newRow("cell background") << "<table><tr><td background=\"%1\">x</td></tr></table>";
    QTest::newRow("body background") << "<body background=\"%1\"><p>x</p></body>";
    QTest::newRow("style background image") << "<p style=\"background-image: url(%1)\">x</p>";
    QTest::newRow("style sheet") << "<html><head><link rel=\"stylesheet\" href=\"%1\"></head><p>x</p></html>";
    QTest::newRow("style sheet import") << "<html><head><style>@import url(%1);</style></head><p>x</p></html>";
    // A title becomes the tool tip of its text in a browser pane, guessed again.
    QTest::newRow("image in a title") << "<p><span title=\"&lt;img src=&quot;%1&quot;&gt;\">x</span></p>";
    QTest::newRow("image in a list") << "<ul><li><img src=\"%1\"></li><li>y</li></ul>";
}

// The text names a FIFO that nobody writes: opening it for reading waits for
// ever. Neither making the text safe nor laying the result out opens it.
void TstSafeRichText::namedResourcesAreNotRead()
{
    QFETCH(QString, markup);
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // The FIFO must exist before anything reads the markup, and mode 0600 lets only the test's
    // user open it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString html = markup.arg(fifo);

    // Both the default limits and the pane limits are made safe and laid out, painting included,
    // within the time allowed.
    QVERIFY(sentreltest::returnsWithin(25000, [&] {
        tipSize(safeRichText(html));
        tipSize(safeRichText(html, paneTextLimits()));
    }));
    const QString safe = safeRichText(html);
    // The file name must not reach the output at all, so no later sink can open the path. The
    // output must still be guessed as rich, or a sink would show its tags as text.
    QVERIFY2(!safe.contains(QStringLiteral("pipe")), qPrintable(safe));
    QVERIFY(Qt::mightBeRichText(safe));
}

void TstSafeRichText::formattingStays()
{
    // One text holds a heading, bold, italic, underline, a colour, a link, an image, a list and a
    // bordered table at half width. Each of these is checked below after a document reads the safe
    // text back.
    const QString html = QStringLiteral(
        "<h2>Title</h2><p><b>bold</b>, <i>italic</i>, <u>under</u> and <span style=\"color:#ff0000\">red</span> "
        "with <a href=\"https://example.invalid/doc\">a link</a> <img src=\"x.png\">.</p>"
        "<ul><li>one</li><li>two</li></ul>"
        "<table border=\"1\" width=\"50%\"><tr><td>c1</td><td>c2</td></tr><tr><td>c3</td><td>c4</td></tr></table>");
    QTextDocument shown;
    shown.setHtml(safeRichText(html));

    // Only a space stands between the link and the full stop, so the image is gone rather than
    // kept as an object replacement character. Each table cell becomes a line of its own.
    QCOMPARE(shown.toPlainText(),
             QStringLiteral("Title\nbold, italic, under and red with a link .\none\ntwo\n"
                            "c1\nc2\nc3\nc4\n"));
    // A heading counts as bold here, since its weight only has to exceed normal.
    QVERIFY(formatOf(shown, QStringLiteral("Title")).fontWeight() > QFont::Normal);
    QVERIFY(formatOf(shown, QStringLiteral("bold")).fontWeight() > QFont::Normal);
    QVERIFY(formatOf(shown, QStringLiteral("italic")).fontItalic());
    QVERIFY(formatOf(shown, QStringLiteral("under")).fontUnderline());
    QCOMPARE(formatOf(shown, QStringLiteral("red")).foreground().color(), QColor(Qt::red));
    QCOMPARE(formatOf(shown, QStringLiteral("a link")).anchorHref(), QStringLiteral("https://example.invalid/doc"));
    QVERIFY(!formatOf(shown, QStringLiteral("with")).isImageFormat());
    // Block 0 is the heading and block 1 the paragraph, so block 2 is the first item. A count of 2
    // shows that both items stayed in one list.
    QCOMPARE(shown.findBlockByNumber(2).textList()->count(), 2);
    const Shape shape = shapeOf(shown);
    QCOMPARE(shape.tables, 1);
    QCOMPARE(shape.cells, 4);
    // The table is the root's only child frame, and value(0) gives null when there is none, which
    // the next check catches.
    auto* table = qobject_cast<QTextTable*>(shown.rootFrame()->childFrames().value(0));
    QVERIFY(table);
    QCOMPARE(table->format().border(), 1.0);
    // The width stays a percentage, not a fixed length in pixels.
    QCOMPARE(table->format().width(), QTextLength(QTextLength::PercentageLength, 50));

    // An empty text stays empty.
    QCOMPARE(safeRichText(QString()), QString());
}

// Rows whose cell count, nesting or amount of text goes beyond a limit expect their tables gone
// (staysRich false). Rows asking for huge lengths expect their table kept, and only the laid-out
// tip has to stay small.
void TstSafeRichText::sizeIsBounded_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("staysRich");
    // One row of three cells, 56 characters of markup.
    const QString row = QStringLiteral("<tr><td>cell a</td><td>cell <b>b</b></td><td>c</td></tr>");
    // The target is 116 * 1024 = 118,784 characters, reached in whole 56-character rows: 2,122
    // rows holding 6,366 cells.
    QTest::newRow("116 KB table") << "<table border=1>" + repeated(row, 116 * 1024) + "</table>" << false;
    // 43 rows of 3 cells make 129 cells and 40 rows make 120; the first must lose its table and
    // the second keep it.
    QTest::newRow("table of 129 cells") << "<table>" + row.repeated(43) + "</table>" << false;
    QTest::newRow("table of 120 cells") << "<table>" + row.repeated(40) + "</table>" << true;
    // Tables 16 deep must lose their tables, while 3 deep are kept.
    QTest::newRow("tables 16 deep") << nested(16) << false;
    QTest::newRow("tables 3 deep") << nested(3) << true;
    // One unbroken word of 10 * 1024 * 1024 = 10,485,760 characters.
    QTest::newRow("10 MB of bold text") << "<b>" + QString(10 * 1024 * 1024, QLatin1Char('w')) + "</b>" << false;
    QTest::newRow("2,000 paragraphs") << QStringLiteral("<p>x</p>").repeated(2000) << false;
    QTest::newRow("2,000 line breaks") << "<b>x</b>" + QStringLiteral("<br>").repeated(2000) << false;
    // From here on, each row asks for a length in pixels or points large enough to make a huge
    // window, and a table in it must stay.
    QTest::newRow("cell padding of 10^8 pixels") << "<table cellpadding=100000000><tr><td>x</td></tr></table>" << true;
    QTest::newRow("cell padding of 10^5 pixels") << "<table cellpadding=100000><tr><td>x</td></tr></table>" << true;
    QTest::newRow("cell style padding") << "<table><tr><td style=\"padding:100000000px\">x</td></tr></table>" << true;
    QTest::newRow("cell spacing") << "<table cellspacing=100000000><tr><td>x</td><td>y</td></tr></table>" << true;
    QTest::newRow("table border") << "<table border=100000000><tr><td>x</td></tr></table>" << true;
    QTest::newRow("table width") << "<table width=100000000><tr><td>x</td></tr></table>" << true;
    QTest::newRow("column width") << "<table><tr><td width=100000000>x</td></tr></table>" << true;
    QTest::newRow("block indent") << "<p style=\"-qt-block-indent:100000\">x</p>" << true;
    QTest::newRow("list indent") << "<ul style=\"-qt-list-indent:100000\"><li>x</li></ul>" << true;
    // A list prefix of 5,000 characters, written before each item number.
    QTest::newRow("list number prefix") << "<ol style=\"-qt-list-number-prefix:'" + QString(5000, QLatin1Char('p'))
            + "'\"><li>x</li><li>y</li></ol>"
                                        << true;
    QTest::newRow("margins") << "<p style=\"margin:100000000px\">x</p>" << true;
    QTest::newRow("text indent") << "<p style=\"text-indent:100000000px\">x</p>" << true;
    QTest::newRow("line height") << "<p style=\"line-height:100000000px\">x</p><p>y</p>" << true;
    QTest::newRow("letter spacing") << "<p style=\"letter-spacing:100000000px\">xyz</p>" << true;
    QTest::newRow("word spacing") << "<p style=\"word-spacing:100000000px\">x y z</p>" << true;
    QTest::newRow("point size") << "<p style=\"font-size:100000pt\">x</p>" << true;
    QTest::newRow("pixel size") << "<p style=\"font-size:100000px\">x</p>" << true;
    QTest::newRow("rule width") << "<p>x</p><hr width=100000000><p>y</p>" << true;
}

// Whatever the text asks for, the tip it gives lays out in bounded time to a
// window of at most a screen or two.
void TstSafeRichText::sizeIsBounded()
{
    QFETCH(QString, html);
    QFETCH(bool, staysRich);
    // Making the text safe and laying out the result, painting included, have to finish within the
    // time allowed.
    QVERIFY(sentreltest::returnsWithin(60000, [&] { tipSize(safeRichText(html)); }));

    const QString safe = safeRichText(html);
    const RichTextLimits& limits = tipTextLimits();
    // The safe markup may be longer than the text it shows, but it must stay under 100 times the
    // characters the tip limits allow.
    QVERIFY(safe.size() < 100 * limits.characters);
    QTextDocument shown;
    shown.setHtml(safe);
    const Shape shape = shapeOf(shown);
    // Tables survive exactly when the row expects it and the input had one. The block indent row
    // has no table, so it must show none.
    QCOMPARE(shape.tables > 0, staysRich && html.contains(QLatin1String("<table")));
    QVERIFY(shape.cells <= limits.tableCells);
    QVERIFY(shape.depth <= limits.tableDepth);
    // characterCount also counts the document's closing paragraph separator, so a slack over the
    // limit is allowed.
    QVERIFY(shown.characterCount() <= limits.characters + 2);
    // A word of 2,000 characters cannot wrap: wide, but one line high.
    const QSize size = tipSize(safe);
    // Height is capped at 4000 and area at 4000 by 4000, so a long unwrapped line passes: 20,000
    // by 20 pixels is only 400,000. The qint64 cast keeps width times height from overflowing int.
    QVERIFY2(size.height() <= 4000 && qint64(size.width()) * size.height() <= 4000 * 4000,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
}

// The columns are the input, what safeAutoText must give (compared as shown text when it is rich),
// and what plainAutoText must show. The cut rows expect 2,000 characters or 50 lines, followed by
// an ellipsis.
void TstSafeRichText::plainTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("autoText");
    QTest::addColumn<QString>("plainShown");
    const QString ellipsis(QChar(0x2026));
    QTest::newRow("plain") << "a < b & c\nnext line"
                           << "a < b & c\nnext line"
                           << "a < b & c\nnext line";
    // Qt guesses rich text from the first line only, so tags on a later line leave the text plain
    // and it passes through unchanged.
    QTest::newRow("markup after the first line") << "Cannot open\n<img src=\"/x\">"
                                                 << "Cannot open\n<img src=\"/x\">"
                                                 << "Cannot open\n<img src=\"/x\">";
    // Here the guess is rich, so the safe text drops the image and shows the rest, while the plain
    // form must show the tag as written.
    QTest::newRow("markup in the first line") << "Cannot open <img src=\"/x\">."
                                              << "<p>Cannot open .</p>"
                                              << "Cannot open <img src=\"/x\">.";
    QTest::newRow("10 MB") << QString(10 * 1024 * 1024, QLatin1Char('w')) << QString(2000, QLatin1Char('w')) + ellipsis
                           << QString(2000, QLatin1Char('w')) + ellipsis;
    // 200 lines are cut to 50: 49 full lines, then the 50th with the ellipsis where its line break
    // was.
    QTest::newRow("200 lines") << QStringLiteral("l\n").repeated(200)
                               << QStringLiteral("l\n").repeated(49) + "l" + ellipsis
                               << QStringLiteral("l\n").repeated(49) + "l" + ellipsis;
    // 1999 characters plus one character made of a surrogate pair take 2001 UTF-16 units. Cutting
    // at 2000 would split the pair, so the cut falls before it and leaves 1999.
    const QString surrogates = QString(1999, QLatin1Char('w')) + QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("cut before a surrogate pair")
        << surrogates << QString(1999, QLatin1Char('w')) + ellipsis << QString(1999, QLatin1Char('w')) + ellipsis;
}

// A plain text for a sink that guesses the format: plain text stays as it is
// (cut at the limits), text the sink would take for rich text shows as written.
void TstSafeRichText::plainTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, autoText);
    QFETCH(QString, plainShown);

    const QString safe = safeAutoText(text);
    // When the expected form is rich, its markup may be written differently, so the text a
    // document shows from each is compared instead.
    if (Qt::mightBeRichText(autoText)) {
        QTextDocument shown;
        shown.setHtml(safe);
        QCOMPARE(shown.toPlainText(), QTextDocumentFragment::fromHtml(autoText).toPlainText());
    } else {
        QCOMPARE(safe, autoText);
    }

    const QString plain = plainAutoText(text);
    QTextDocument shown;
    // The plain form is read as a sink that guesses the format would read it.
    if (Qt::mightBeRichText(plain))
        shown.setHtml(plain);
    else
        shown.setPlainText(plain);
    QCOMPARE(shown.toPlainText(), plainShown);
    // For plain input, the plain form is exactly the cut text.
    if (!Qt::mightBeRichText(text))
        QCOMPARE(plain, cutPlainText(text));
}

// Each row gives markup, whether the pane limits apply instead of the tip limits, and the text
// expected once the markup is shown as plain text.
void TstSafeRichText::deepNestingIsNotRead_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("pane");
    QTest::addColumn<QString>("shown");
    // Qt's parser takes a third of a second for each of these.
    QTest::newRow("lists 2,000 deep") << QStringLiteral("<ul><li>").repeated(1999) + "deep" << false << "deep";
    QTest::newRow("numbered lists 2,000 deep") << QStringLiteral("<ol><li>").repeated(1999) + "deep" << false << "deep";
    QTest::newRow("divisions 3,000 deep") << QStringLiteral("<div>").repeated(3000) + "deep" << false << "deep";
    QTest::newRow("bold 5,000 deep") << QStringLiteral("<b>").repeated(5000) + "deep" << false << "deep";
    QTest::newRow("unknown elements 5,000 deep") << QStringLiteral("<x>").repeated(5000) + "deep" << false << "deep";
    // 33 divisions deep must be refused, while the 32-deep row of ordinaryNestingStays must be
    // kept. Each division gives a line, and the innermost holds both a and b.
    QTest::newRow("divisions 33 deep") << QStringLiteral("<div>a").repeated(33) + "b" << false
                                       << QStringLiteral("a\n").repeated(32) + "ab";
    // A paragraph closes the bold text it is in, so the closing </b> closes
    // nothing, and the italic text holds the next division.
    QTest::newRow("closing tags that close nothing") << QStringLiteral("<div><p><b>a<p><i></b>").repeated(40) + "deep"
                                                     << true << QStringLiteral("a\n").repeated(40) + "deep";
    // A closing tag named as the empty element before the last element goes
    // back to where the empty element stands: out of the paragraph opened
    // after it, into the bold text closed after it.
    QTest::newRow("images closed after a paragraph")
        << QStringLiteral("<img><p></img><big>").repeated(40) + "deep" << false << "deep";
    // 800 pairs in which the stray closing image tag follows the end of the bold text holding the
    // image.
    QTest::newRow("images closed after their element")
        << QStringLiteral("<b><img></b></img>").repeated(800) + "deep" << false << "deep";
    // 1500 openings whose tag names are written with character references must be refused too.
    QTest::newRow("tag names written with entities")
        << QStringLiteral("<&#100;iv>").repeated(1500) + "deep" << false << "deep";
    // As many lines as a tip shows, then the cut, as for any long text.
    QTest::newRow("3,000 divisions of a line each")
        << QStringLiteral("<div>x").repeated(3000) << false << QStringLiteral("x\n").repeated(49) + "x" + QChar(0x2026);
    // Qt reads a style sheet at every closing tag after a style element's
    // text, and matches every element against each.
    QTest::newRow("style sheets") << QStringLiteral("<style>b { color: red }</style>").repeated(20) + "<p>note</p>"
                                  << false << "note";
}

// Markup that Qt's parser would nest deeper than the sink lays out, or read
// in time growing with its square, is not read as HTML: its text is shown as
// plain text, a line for each block.
void TstSafeRichText::deepNestingIsNotRead()
{
    QFETCH(QString, html);
    QFETCH(bool, pane);
    QFETCH(QString, shown);
    // The expected value is the shown text escaped and wrapped by Qt as plain text with normal
    // white space, and the safe output must match it character for character.
    QCOMPARE(safeRichText(html, pane ? paneTextLimits() : tipTextLimits()),
             Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal));
}

// Markup shaped the way real descriptions are, checked against Qt's own reading of it, using the
// pane limits where the row says so.
void TstSafeRichText::ordinaryNestingStays_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("pane");
    QString lists;
    // The lists are built from the inside out: each pass wraps the text so far in a list whose
    // item is not closed, so level 0 ends up innermost. Two passes give <ul><li>level
    // 1<ul><li>level 0</ul></ul>.
    for (int i = 0; i < 6; ++i)
        lists = QStringLiteral("<ul><li>level %1%2</ul>").arg(i).arg(lists);
    QTest::newRow("lists 6 deep, items not closed") << lists << false;
    QTest::newRow("200 items not closed") << "<ul>" + QStringLiteral("<li><b>item</b>").repeated(200) + "</ul>" << true;
    QTest::newRow("paragraphs not closed") << QStringLiteral("<p>a <b>bold <i>word").repeated(40) << false;
    QTest::newRow("cells not closed") << "<table>" + QStringLiteral("<tr><td>a<td><b>b</b>").repeated(20) + "</table>"
                                      << false;
    QTest::newRow("cells without a row") << QStringLiteral("<td>a").repeated(40) << false;
    QTest::newRow("rows without a table") << QStringLiteral("<tr><td>a").repeated(40) << false;
    QTest::newRow("header cells without a row") << QStringLiteral("<th>a").repeated(40) << false;
    QTest::newRow("terms not closed") << "<dl>" + QStringLiteral("<dt>term<dd>what it means").repeated(20) + "</dl>"
                                      << false;
    QTest::newRow("divisions 32 deep") << QStringLiteral("<div>a").repeated(32) + "b" << false;
    QTest::newRow("tables 3 deep") << nested(3) << false;
    // Tags inside a comment or an attribute value are not elements, so 1000 of them must not count
    // as nesting.
    QTest::newRow("tags in a comment") << "<!--" + QStringLiteral("<div>").repeated(1000) + "--><b>bold</b>" << false;
    QTest::newRow("tags in an attribute value")
        << "<a href=\"https://example.invalid\" title=\"" + QStringLiteral("<div>").repeated(1000) + "\">link</a>"
        << false;
    // Empty elements given closing tags as well, across 40 list items, read with the pane limits.
    QTest::newRow("breaks closed at once")
        << "<ul>" + QStringLiteral("<li>a<br></br>b<br/></br><img src=\"x.png\"></img>").repeated(40) + "</ul>" << true;
    QTest::newRow("self-closed tags") << QStringLiteral("<b/>a<span/>b<br/>").repeated(40) << false;
    QTest::newRow("breaks, images and rules")
        << QStringLiteral("<b>a</b><br><img src=\"x.png\"><hr>").repeated(10) << false;
    // A whole document with a head, a title and one style element, wrapping the lists 6 deep.
    QTest::newRow("a document") << "<html><head><title>t</title><style>b { color: red }</style></head><body>" + lists
            + "</body></html>" << false;
}

// Markup nested as descriptions are is read as before: the same text, lists
// and tables.
void TstSafeRichText::ordinaryNestingStays()
{
    QFETCH(QString, html);
    QFETCH(bool, pane);
    QTextDocument original;
    // Qt's reading of the raw markup is the reference the safe markup is measured against.
    original.setHtml(html);
    QTextDocument shown;
    shown.setHtml(safeRichText(html, pane ? paneTextLimits() : tipTextLimits()));

    // The export puts a space where a list follows the text of its item.
    const auto lines = [](const QTextDocument& document) {
        // The original shows each image as an object replacement character; removing those and
        // trimming leaves only the text of each line to compare.
        QStringList texts = document.toPlainText().remove(QChar::ObjectReplacementCharacter).split(QLatin1Char('\n'));
        for (QString& text : texts)
            text = text.trimmed();
        return texts;
    };
    QCOMPARE(lines(shown), lines(original));
    const auto lists = [](const QTextDocument& document) {
        QList<int> indents;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            indents << (block.textList() ? block.textList()->format().indent() : 0);
        return indents;
    };
    QCOMPARE(lists(shown), lists(original));
    // Table count, grid cells and nesting depth must all match the original's.
    QCOMPARE(shapeOf(shown).tables, shapeOf(original).tables);
    QCOMPARE(shapeOf(shown).cells, shapeOf(original).cells);
    QCOMPARE(shapeOf(shown).depth, shapeOf(original).depth);
}

// QTEST_MAIN supplies main, which makes the application object and runs each slot in declaration
// order.
QTEST_MAIN(TstSafeRichText)
#include "tst_saferichtext.moc"
