/*
 * Tests the log pane and its backlog buffer with Qt Test. Each pane test builds its own pane,
 * feeds it through appendToLog or appendRunsToLog, and reads back the document's plain text,
 * per-character colours, block formats, scroll position or bounds. The backlog tests push pieces
 * into a VxLogBacklog and drain it with takeFirst. In the expected lines, each "<cut n>"
 * placeholder is replaced with the real cut note before comparing. The Save As tests open the
 * pane's context menu, trigger an entry from inside the menu's loop, answer the file dialog
 * through ScriptedDialogs, and then check either the written file or the single statusMessage
 * signal.
 */
#include "configurator_core/log/vxlog.h"
#include "policy_app/window/vxlogtextedit.h"
#include "testsupport/environment/filesizelimit.h"
#include "testsupport/toolkit/scripteddialogs.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QtTest>
#include <QtWidgets>

using nimbar::config_toolkit::VxError;
using nimbar::security::VxLogBacklog;
using nimbar::security::VxLogTextEdit;

// The log pane: coloured appends, clearing, and saving its text.
class TstVxLogTextEdit : public QObject
{
    Q_OBJECT

private slots:
    void appendsWithoutAddingLineBreaks();
    void eachRunKeepsItsColour();
    void showsTheNewestLine();
    void longLinesAreNotWrapped();
    // QtTest calls each _data function first and then runs its test once per row, fetching the
    // columns by name.
    void backlogCutsLongLines_data();
    void backlogCutsLongLines();
    void backlogDropsTheOldest();
    void paneKeepsATail();
    void clearShortcutWorksFromAnyWidgetOfTheWindow();
    void saveAsWritesUtf8();
    void saveAsCancelled();
    void saveAsFailure_data();
    void saveAsFailure();
    void warningLine();

private:
    // Gives the foreground colour of the character at the given index in the pane's document.
    static QColor colourAt(VxLogTextEdit& pane, int position);
    // Opens the pane's context menu and triggers the entry with that text;
    // answers the menu's entries ("text\tshortcut" where one is shown).
    static QStringList runContextMenuEntry(VxLogTextEdit& pane, const QString& text);
};

QStringList TstVxLogTextEdit::runContextMenuEntry(VxLogTextEdit& pane, const QString& text)
{
    // Filled from inside the timer callback, which runs in the menu's own loop during sendEvent
    // below, so the list is complete when it is returned.
    QStringList entries;
    // The menu runs its own event loop; the entry is chosen from inside it.
    QTimer::singleShot(0, [&entries, text] {
        // If no popup is up when the timer fires, nothing is recorded and an empty list comes
        // back.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // An entry with a shortcut is recorded as text, a tab and the shortcut in native text,
            // for example "Clear\tAlt+C".
            const QString shortcut = action->shortcut().toString(QKeySequence::NativeText);
            entries << (shortcut.isEmpty() ? action->text() : action->text() + QLatin1Char('\t') + shortcut);
            if (action->text() == text)
                chosen = action;
        }
        // The menu is closed before the action runs, so a dialog that the action opens is not
        // shown under a still-active popup.
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    // (1, 1) lies inside the viewport, and the global position is mapped from the pane so both
    // coordinates agree.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), pane.mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(pane.viewport(), &event);
    return entries;
}

QColor TstVxLogTextEdit::colourAt(VxLogTextEdit& pane, int position)
{
    QTextCursor cursor(pane.document());
    // A cursor's charFormat describes the character before it, so index 0 needs the cursor at 1 to
    // read the first character.
    cursor.setPosition(position + 1);
    return cursor.charFormat().foreground().color();
}

void TstVxLogTextEdit::appendsWithoutAddingLineBreaks()
{
    VxLogTextEdit pane;
    QVERIFY(pane.isReadOnly());
    // The colour argument is optional, and no piece gets a line break that it did not bring
    // itself.
    pane.appendToLog(QStringLiteral("first part, "));
    pane.appendToLog(QStringLiteral("second part\n"), Qt::red);
    pane.appendToLog(QStringLiteral("next line\n"));
    QCOMPARE(pane.toPlainText(), QStringLiteral("first part, second part\nnext line\n"));
}

void TstVxLogTextEdit::eachRunKeepsItsColour()
{
    VxLogTextEdit pane;
    const QColor plain = pane.textColor();
    pane.appendToLog(QStringLiteral("plain\n"));
    pane.appendToLog(QStringLiteral("red\n"), Qt::red);
    pane.appendRunsToLog({{QStringLiteral("blue\n"), Qt::blue}, {QStringLiteral("plain again\n"), plain}});
    // The runs take 6, 4, 5 and 12 characters, so indices 0, 6, 10 and 15 are the first characters
    // of "plain", "red", "blue" and "plain again".
    QCOMPARE(colourAt(pane, 0), plain);
    QCOMPARE(colourAt(pane, 6), QColor(Qt::red));
    QCOMPARE(colourAt(pane, 10), QColor(Qt::blue));
    QCOMPARE(colourAt(pane, 15), plain);
    // The fixed-pitch font is kept on every run.
    QTextCursor cursor(pane.document());
    // Position 7 reads character 6, the start of the red run, so the font is checked on a coloured
    // run and not only on plain text.
    cursor.setPosition(7);
    QCOMPARE(cursor.charFormat().font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
}

void TstVxLogTextEdit::showsTheNewestLine()
{
    VxLogTextEdit pane;
    pane.resize(300, 100);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // Two hundred lines overflow a 100-pixel-high pane, so there is a scroll range that the pane
    // has to follow.
    for (int i = 0; i < 200; ++i)
        pane.appendToLog(QStringLiteral("line %1\n").arg(i));
    // Without this check, a pane that never scrolled would pass the next comparison, because the
    // value and the maximum would both be 0.
    QVERIFY(pane.verticalScrollBar()->maximum() > 0);
    QCOMPARE(pane.verticalScrollBar()->value(), pane.verticalScrollBar()->maximum());
}

void TstVxLogTextEdit::longLinesAreNotWrapped()
{
    // Wrapped, a line of the longest length the pane keeps, without blanks,
    // takes Qt a long time to lay out (bench_keltrove_log measures it).
    VxLogTextEdit pane;
    pane.resize(300, 100);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // A line of exactly lineChars characters is the longest that passes the backlog uncut (see the
    // "at the bound" row).
    const QString longLine = QString(VxLogBacklog::paneBounds().lineChars, QLatin1Char('x'));
    // The long line is left open here and closed by the next append, so it spans two appends.
    pane.appendToLog(QStringLiteral("short\n") + longLine);
    pane.appendToLog(QStringLiteral("\nafter\n"));
    // Lets pending events run before the document is inspected.
    QCoreApplication::processEvents();

    QCOMPARE(pane.toPlainText(), QStringLiteral("short\n") + longLine + QStringLiteral("\nafter\n"));
    // The first block, "short", keeps normal wrapping, while only the long line's block is marked
    // as non-breakable.
    QTextBlock block = pane.document()->firstBlock();
    QVERIFY(!block.blockFormat().nonBreakableLines());
    block = block.next();
    QVERIFY(block.blockFormat().nonBreakableLines());
    // The lines after it, split off the long one, wrap again.
    for (block = block.next(); block.isValid(); block = block.next())
        QVERIFY(!block.blockFormat().nonBreakableLines());
}

void TstVxLogTextEdit::backlogCutsLongLines_data()
{
    QTest::addColumn<QStringList>("pieces"); // as they arrive
    QTest::addColumn<QStringList>("expected"); // as they leave; "<cut n>" is the note for n bytes

    const int bound = VxLogBacklog::paneBounds().lineChars;
    const QString full(bound, QLatin1Char('x'));
    // Pieces are split at line breaks but never joined: "a\nb" leaves as "a\n" and "b", and "c\n"
    // follows as its own piece.
    QTest::newRow("short lines pass") << QStringList {"a\nb", "c\n"} << QStringList {"a\n", "b", "c\n"};
    QTest::newRow("at the bound") << QStringList {full + "\n"} << QStringList {full + "\n"};
    // One character over the bound: the extra "y" is cut and counted as 1, and the next line
    // passes untouched.
    QTest::newRow("one over") << QStringList {full + "y\nnext\n"} << QStringList {full + "<cut 1>\n", "next\n"};
    // Of 1000 + 2·bound characters before the break, 1000 pass with the first piece and bound−1000
    // with the second. The remaining 1000 + bound are cut and noted when the line ends.
    QTest::newRow("in pieces") << QStringList {full.left(1000), full, full + "\n"}
                               << QStringList {full.left(1000), full.left(bound - 1000),
                                               "<cut " + QString::number(1000 + bound) + ">\n"};
    // Cut counts are UTF-8 bytes: "é" is 2 bytes and "✓" is 3, so the note says 5.
    QTest::newRow("bytes of the log file")
        << QStringList {full + QString::fromUtf8("é✓\n")} << QStringList {full + "<cut 5>\n"};
    // The emoji is two UTF-16 units, and only one fits under the bound, so it is cut whole rather
    // than split. Its 4 bytes plus "z" give 5.
    QTest::newRow("surrogate pair kept whole") << QStringList {full.left(bound - 1) + QString::fromUtf8("😀z\n")}
                                               << QStringList {full.left(bound - 1) + "<cut 5>\n"};
}

void TstVxLogTextEdit::backlogCutsLongLines()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, expected);
    VxLogBacklog backlog;
    for (const QString& piece : pieces)
        backlog.append(piece);
    QStringList taken;
    while (!backlog.isEmpty())
        taken << backlog.takeFirst();
    for (QString& line : expected) {
        // Swaps each "<cut n>" placeholder for cutNote(n), so the rows do not depend on the note's
        // wording.
        const QRegularExpressionMatch cut = QRegularExpression(QStringLiteral("<cut (\\d+)>")).match(line);
        if (cut.hasMatch())
            line.replace(cut.captured(0), VxLogBacklog::cutNote(cut.captured(1).toLongLong()));
    }
    QCOMPARE(taken, expected);
    // After draining, no characters remain and nothing is counted as dropped: cut text is not a
    // drop.
    QCOMPARE(backlog.chars(), 0);
    QCOMPARE(backlog.takeDropped(), 0);
}

void TstVxLogTextEdit::backlogDropsTheOldest()
{
    VxLogBacklog::Bounds bounds;
    // Each "line NNN\n" is 9 characters, so 100 lines take 900, within the 1000-character bound;
    // the line bound is what trims here.
    bounds.lines = 100;
    bounds.chars = 1000;
    VxLogBacklog backlog(bounds);
    for (int i = 0; i < 1000; ++i)
        backlog.append(QStringLiteral("line %1\n").arg(i, 3, 10, QLatin1Char('0')));
    QCOMPARE(backlog.size(), 100);
    QCOMPARE(backlog.takeDropped(), 900);
    QCOMPARE(backlog.takeFirst(), QStringLiteral("line 900\n"));
    // A single 2001-character piece exceeds the character bound by itself; everything older goes,
    // but this piece stays.
    backlog.append(QString(2000, QLatin1Char('y')) + QLatin1Char('\n'));
    QVERIFY(backlog.chars() <= 2001); // the newest piece always stays
    QCOMPARE(backlog.size(), 1);
}

void TstVxLogTextEdit::paneKeepsATail()
{
    VxLogTextEdit pane;
    VxLogBacklog::Bounds bounds;
    bounds.lines = 160;
    bounds.chars = 100000;
    // With 160 lines allowed for 1000 appends, the pane has to drop older lines while appending.
    pane.setBounds(bounds);
    for (int i = 0; i < 1000; ++i)
        pane.appendToLog(QStringLiteral("line %1\n").arg(i));
    QTextDocument* document = pane.document();
    QVERIFY2(document->blockCount() <= bounds.lines, qPrintable(QString::number(document->blockCount())));
    // The text ends with a line break, so the split's last element is empty and the newest line
    // sits at size() − 2.
    const QStringList lines = pane.toPlainText().split(QLatin1Char('\n'));
    // Announced once, at the top; the newest lines kept in order.
    QCOMPARE(lines.first(),
             VxLogTextEdit::olderLinesLeftLine(nimbar::config_toolkit::VxLog::instance().logFilePath()).trimmed());
    QCOMPARE(lines.filter(QStringLiteral("Older lines")).size(), 1);
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("line 999"));
    // mid(5) strips "line " to get the number of the oldest line that was kept.
    const int firstKept = lines.at(1).mid(5).toInt();
    for (int i = 1; i < lines.size() - 1; ++i)
        QCOMPARE(lines.at(i), QStringLiteral("line %1").arg(firstKept + i - 1));

    // The character bound alike.
    bounds.lines = 200000;
    bounds.chars = 2000;
    // New bounds apply to text already in the pane, with no further append needed.
    pane.setBounds(bounds);
    QVERIFY(document->characterCount() <= 2000);
    // Cleared, the pane starts afresh.
    pane.clearLog();
    pane.appendToLog(QStringLiteral("fresh\n"));
    QCOMPARE(pane.toPlainText(), QStringLiteral("fresh\n"));
}

void TstVxLogTextEdit::clearShortcutWorksFromAnyWidgetOfTheWindow()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    auto* pane = new VxLogTextEdit(&window);
    layout->addWidget(other);
    layout->addWidget(pane);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    pane->appendToLog(QStringLiteral("something\n"));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // Alt+C is pressed with focus in a sibling line edit, so the clear shortcut must reach the
    // pane from elsewhere in its window.
    QTest::keyClick(other, Qt::Key_C, Qt::AltModifier);
    QCOMPARE(pane->toPlainText(), QString());
}

void TstVxLogTextEdit::saveAsWritesUtf8()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pane.log"));
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old file is longer than the new text, so any leftover bytes would show up if the save
    // did not replace the whole file.
    old.write("an older and much longer content that must go entirely\n");
    old.close();

    VxLogTextEdit pane;
    QSignalSpy status(&pane, &VxLogTextEdit::statusMessage);
    pane.appendToLog(QStringLiteral("Grüße ✓\n"));
    vxtest::ScriptedDialogs dialogs;
    dialogs.answerFileName(file);
    const QStringList entries = runContextMenuEntry(pane, QStringLiteral("Save As"));
    // Only the last two entries are compared, because the menu may hold other entries before them.
    QCOMPARE(entries.mid(entries.size() - 2), QStringList({"Save As", "Clear\tAlt+C"}));
    QCOMPARE(dialogs.requests().size(), 1);
    QCOMPARE(dialogs.last().kind, vxtest::ScriptedDialogs::Kind::SaveFileName);
    QCOMPARE(dialogs.last().title, QStringLiteral("Save Logs to File"));
    QCOMPARE(dialogs.last().filter, QStringLiteral("Log File (*.log)"));
    QCOMPARE(dialogs.last().startPath, QDir::currentPath());
    // A successful save emits no status message at all.
    QVERIFY(status.isEmpty());
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(old.readAll()), QStringLiteral("Grüße ✓\n"));
}

void TstVxLogTextEdit::saveAsCancelled()
{
    VxLogTextEdit pane;
    QSignalSpy status(&pane, &VxLogTextEdit::statusMessage);
    vxtest::ScriptedDialogs dialogs;
    // An empty file name is how a cancelled dialog answers, and cancelling must not emit any
    // message.
    dialogs.answerFileName(QString());
    runContextMenuEntry(pane, QStringLiteral("Save As"));
    QCOMPARE(status.size(), 0);
}

void TstVxLogTextEdit::saveAsFailure_data()
{
    QTest::addColumn<QString>("target"); // relative to a fresh folder
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<QString>("message"); // before the cause

    // Each row fails in a different way: the parent folder is missing, the target is the folder
    // created below, or the size limit stops the write partway.
    QTest::newRow("folder missing") << "missing/pane.log" << false << "Failed to open output log file ";
    QTest::newRow("a folder") << "folder.log" << false << "Failed to open output log file ";
    QTest::newRow("disk full") << "pane.log" << true << "Failed to save output log file ";
}

void TstVxLogTextEdit::saveAsFailure()
{
    QFETCH(QString, target);
    QFETCH(bool, diskFull);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.log")));
    const QString file = dir.filePath(target);
    const QByteArray oldContent = "old\n";
    // Only in the disk-full row does the target already exist, so the test can check that a failed
    // save leaves its old content untouched.
    if (diskFull) {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(oldContent);
    }

    VxLogTextEdit pane;
    pane.appendToLog(QString(4096, QLatin1Char('x')) + QLatin1Char('\n'));
    QSignalSpy status(&pane, &VxLogTextEdit::statusMessage);
    vxtest::ScriptedDialogs dialogs;
    dialogs.answerFileName(file);
    {
        // The limit exists only in the disk-full row, and it ends with this block, before the file
        // is read back.
        std::unique_ptr<FileSizeLimit> limit;
        if (diskFull)
            limit = std::make_unique<FileSizeLimit>(1024);
        runContextMenuEntry(pane, QStringLiteral("Save As"));
    }
    QCOMPARE(status.size(), 1);
    // The first signal argument is a VxError with code −1. Its message is the row's prefix, the
    // path, ": " and a non-empty cause.
    const VxError error = status.first().at(0).value<VxError>();
    QCOMPARE(error.code(), -1);
    QVERIFY2(error.message().startsWith(message + file + ": ")
                 && error.message().size() > message.size() + file.size() + 2,
             qPrintable(error.message()));
    QCOMPARE(status.first().at(1).toInt(), 0);
    if (diskFull) {
        QFile old(file);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), oldContent);
    }
}

void TstVxLogTextEdit::warningLine()
{
    const QString line = VxLogTextEdit::warningLine(QStringLiteral("Provisioning skipped."));
    // The line is a timestamp with millisecond part after a comma, then " : C : WARNING : ", then
    // the text and a line break.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} : C : WARNING : )"
                                               R"(Provisioning skipped\.\n$)"))
                 .match(line)
                 .hasMatch(),
             qPrintable(line));
}

QTEST_MAIN(TstVxLogTextEdit)

#include "tst_vxlogtextedit.moc"
