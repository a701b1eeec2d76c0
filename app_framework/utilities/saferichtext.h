#pragma once

#include <QString>

namespace nimbar {
namespace config_toolkit {

// Texts that come from data (a parameter's description, a manifest's
// description, a path or a value inside a message) reach widgets that lay
// out rich text: tool tips, labels, message boxes and text browsers. Qt's
// rich text reads every image and background such a text names straight from
// the file system when it lays it out (a FIFO hangs the window for good, a
// large file is read whole on every show), lays out tables inside tables in
// time that grows exponentially with their depth, and takes any margin,
// padding or font size as given (a padding of 10^8 pixels never finishes).
// These helpers turn such a text into one that a rich-text sink can lay out
// safely and quickly.

// What a sink lays out at most.
struct RichTextLimits
{
    int characters; // shown characters
    int lines; // paragraphs, line breaks and table rows
    int tableCells; // cells of all tables together
    int tableDepth; // tables inside tables, the outermost counting 1
    int nesting; // elements inside elements as Qt's parser nests them, told from the markup before it is read
};

// Tool tips and message boxes, which cannot scroll: a few screens at most.
const RichTextLimits& tipTextLimits();
// Description panes, which scroll.
const RichTextLimits& paneTextLimits();

// The text read as HTML, as an HTML fragment (the content of a body) that
// keeps its formatting (bold, italic, colours, headings, lists, tables,
// links) but names no image, background or style sheet, has no tool tips of
// its own and keeps every length and font size small. A text beyond the
// limits is shown as its plain text, cut at the limits; markup beyond eight
// times the character limit is not read at all. Either cut ends in "…".
// Markup that Qt's parser would nest deeper than limits.nesting, or that
// holds many style sheets, is not read as HTML at all (the parser takes time
// that grows with the square of either): its text is shown as plain text, a
// line for each block.
QString safeRichText(const QString& html, const RichTextLimits& limits = tipTextLimits());

// The text cut after limits.characters characters or limits.lines lines,
// with "…" in place of the rest.
QString cutPlainText(const QString& text, const RichTextLimits& limits = tipTextLimits());

// For a sink that guesses the format as Qt::AutoText does (a tool tip, a
// label, a message box): a text that may be rich text goes through
// safeRichText, a plain text stays plain, cut at the limits.
QString safeAutoText(const QString& text, const RichTextLimits& limits = tipTextLimits());

// A text meant as plain text, for a sink that guesses the format: the text
// itself, cut at the limits, unless the sink would take it for rich text;
// then its rich form that shows it as written.
QString plainAutoText(const QString& text, const RichTextLimits& limits = tipTextLimits());

} // namespace config_toolkit
} // namespace nimbar
