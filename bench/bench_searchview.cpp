// Measures one keystroke in the searchable text view on a 2 MB log: the
// highlighting of every occurrence plus the repaint, for a rare term and for
// one with 20,000 occurrences. Beside it, in the same run: a bare scan for
// the occurrences (the least any highlighter does), and the same formats
// merged one occurrence at a time without batching (the layout is told of
// every occurrence separately). No goal: the figures are printed only.

#include "app_framework/widgets/vxlineeditwithbutton.h"
#include "app_framework/widgets/vxsearchabletextview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using nimbar::config_toolkit::VxSearchableTextView;

namespace {

constexpr int kLogSize = 2 * 1024 * 1024;
constexpr int kFrequentCount = 20000;
constexpr int kRounds = 7;
const QString kFrequent = QStringLiteral("timeout");
const QString kRare = QStringLiteral("zebracorn");

// A tool log of about 2 MB: kFrequentCount lines mention a timeout, three
// mention the rare term.
QString makeLog()
{
    QString text;
    text.reserve(kLogSize + 200);
    for (int line = 0; text.size() < kLogSize; ++line) {
        text += QStringLiteral("2024-05-01 12:%1:%2.123 [INFO] component-%3: processed request %4 in %5 ms")
                    .arg(line / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(line % 60, 2, 10, QLatin1Char('0'))
                    .arg(line % 17)
                    .arg(line)
                    .arg(line % 97);
        if (line < kFrequentCount)
            text += QStringLiteral(" after retry Timeout");
        if (line == 100 || line == 9000 || line == 20000)
            text += QLatin1Char(' ') + kRare;
        text += QLatin1Char('\n');
    }
    return text;
}

double ms(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

double median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return ms(values[values.size() / 2]);
}

int countOccurrences(const QString& text, const QString& term)
{
    int count = 0;
    for (int from = text.indexOf(term, 0, Qt::CaseInsensitive); from >= 0;
         from = text.indexOf(term, from + term.size(), Qt::CaseInsensitive))
        ++count;
    return count;
}

void repaint(QWidget* widget)
{
    widget->repaint();
    QCoreApplication::processEvents();
}

// The last character of the term typed into an entry that holds the rest;
// the timer covers the highlighting and the repaint that shows it.
double keystroke(VxSearchableTextView& view, const QString& term)
{
    QLineEdit* entry = view.searchBox()->lineEdit();
    std::vector<qint64> times;
    for (int round = 0; round < kRounds; ++round) {
        view.setSearchText(term.left(term.size() - 1));
        repaint(&view);
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(entry, term.back().toLatin1());
        repaint(view.textEdit()->viewport());
        times.push_back(timer.nsecsElapsed());
    }
    return median(times);
}

double bareScan(const QString& text, const QString& term)
{
    std::vector<qint64> times;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        countOccurrences(text, term);
        times.push_back(timer.nsecsElapsed());
    }
    return median(times);
}

// The same formats on a plain text edit, one document change per occurrence.
double unbatched(const QString& text, const QString& term)
{
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setUndoRedoEnabled(false);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(1000, 700);
    edit.show();
    edit.setPlainText(text);
    repaint(&edit);
    QTextCharFormat format;
    format.setBackground(QColor(Qt::yellow));
    format.setForeground(QColor(Qt::black));
    format.setFontWeight(QFont::Bold);
    QElapsedTimer timer;
    timer.start();
    QTextCursor occurrence(edit.document());
    for (;;) {
        occurrence = edit.document()->find(term, occurrence);
        if (occurrence.isNull())
            break;
        occurrence.mergeCharFormat(format);
    }
    repaint(edit.viewport());
    return ms(timer.nsecsElapsed());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QString log = makeLog();
    const int frequent = countOccurrences(log, kFrequent);
    const int rare = countOccurrences(log, kRare);
    std::printf("log: %d characters, %d lines; \"%s\" %d times, \"%s\" %d times\n", int(log.size()),
                int(log.count(QLatin1Char('\n'))), qPrintable(kFrequent), frequent, qPrintable(kRare), rare);

    VxSearchableTextView view;
    view.resize(1000, 700);
    view.show();
    QElapsedTimer timer;
    timer.start();
    view.setText(log);
    repaint(&view);
    std::printf("setText with first paint               : %8.1f ms\n", ms(timer.nsecsElapsed()));

    const double rareKey = keystroke(view, kRare);
    const double frequentKey = keystroke(view, kFrequent);
    const bool found = view.hasMatches();
    const double rareScan = bareScan(log, kRare);
    const double frequentScan = bareScan(log, kFrequent);
    const double frequentUnbatched = unbatched(log, kFrequent);

    std::printf("keystroke, rare term (%d occurrences)    : %8.1f ms  (bare scan %6.1f ms)\n", rare, rareKey, rareScan);
    std::printf("keystroke, %d occurrences             : %8.1f ms  (bare scan %6.1f ms; unbatched merge %8.1f ms, "
                "%.1fx the view)\n",
                frequent, frequentKey, frequentScan, frequentUnbatched, frequentUnbatched / frequentKey);
    std::printf("(median of %d keystrokes each; highlight plus repaint)\n", kRounds);
    return (found && frequent == kFrequentCount && rare == 3) ? 0 : 2;
}
