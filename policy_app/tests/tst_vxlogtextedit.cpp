#include "policy_app/window/vxlogtextedit.h"
#include "testsupport/environment/filesizelimit.h"
#include "testsupport/toolkit/scripteddialogs.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QtTest>
#include <QtWidgets>

using nimbar::config_toolkit::VxError;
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
    void clearShortcutWorksFromAnyWidgetOfTheWindow();
    void saveAsWritesUtf8();
    void saveAsCancelled();
    void saveAsFailure_data();
    void saveAsFailure();
    void warningLine();

private:
    static QColor colourAt(VxLogTextEdit& pane, int position);
    // Opens the pane's context menu and triggers the entry with that text;
    // answers the menu's entries ("text\tshortcut" where one is shown).
    static QStringList runContextMenuEntry(VxLogTextEdit& pane, const QString& text);
};

QStringList TstVxLogTextEdit::runContextMenuEntry(VxLogTextEdit& pane, const QString& text)
{
    QStringList entries;
    // The menu runs its own event loop; the entry is chosen from inside it.
    QTimer::singleShot(0, [&entries, text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            const QString shortcut = action->shortcut().toString(QKeySequence::NativeText);
            entries << (shortcut.isEmpty() ? action->text() : action->text() + QLatin1Char('\t') + shortcut);
            if (action->text() == text)
                chosen = action;
        }
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), pane.mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(pane.viewport(), &event);
    return entries;
}

QColor TstVxLogTextEdit::colourAt(VxLogTextEdit& pane, int position)
{
    QTextCursor cursor(pane.document());
    cursor.setPosition(position + 1);
    return cursor.charFormat().foreground().color();
}

void TstVxLogTextEdit::appendsWithoutAddingLineBreaks()
{
    VxLogTextEdit pane;
    QVERIFY(pane.isReadOnly());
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
    QCOMPARE(colourAt(pane, 0), plain);
    QCOMPARE(colourAt(pane, 6), QColor(Qt::red));
    QCOMPARE(colourAt(pane, 10), QColor(Qt::blue));
    QCOMPARE(colourAt(pane, 15), plain);
    // The fixed-pitch font is kept on every run.
    QTextCursor cursor(pane.document());
    cursor.setPosition(7);
    QCOMPARE(cursor.charFormat().font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
}

void TstVxLogTextEdit::showsTheNewestLine()
{
    VxLogTextEdit pane;
    pane.resize(300, 100);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    for (int i = 0; i < 200; ++i)
        pane.appendToLog(QStringLiteral("line %1\n").arg(i));
    QVERIFY(pane.verticalScrollBar()->maximum() > 0);
    QCOMPARE(pane.verticalScrollBar()->value(), pane.verticalScrollBar()->maximum());
}

void TstVxLogTextEdit::longLinesAreNotWrapped()
{
    // Wrapped, a megabyte line without blanks takes Qt minutes to lay out.
    VxLogTextEdit pane;
    pane.resize(300, 100);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const QString longLine = QString(1024 * 1024, QLatin1Char('x'));
    QElapsedTimer timer;
    timer.start();
    pane.appendToLog(QStringLiteral("short\n") + longLine);
    pane.appendToLog(QStringLiteral("\nafter\n"));
    QCoreApplication::processEvents();
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));

    QCOMPARE(pane.toPlainText(), QStringLiteral("short\n") + longLine + QStringLiteral("\nafter\n"));
    QTextBlock block = pane.document()->firstBlock();
    QVERIFY(!block.blockFormat().nonBreakableLines());
    block = block.next();
    QVERIFY(block.blockFormat().nonBreakableLines());
    // The lines after it, split off the long one, wrap again.
    for (block = block.next(); block.isValid(); block = block.next())
        QVERIFY(!block.blockFormat().nonBreakableLines());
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
    QTest::keyClick(other, Qt::Key_C, Qt::AltModifier);
    QCOMPARE(pane->toPlainText(), QString());
}

void TstVxLogTextEdit::saveAsWritesUtf8()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pane.log"));
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older and much longer content that must go entirely\n");
    old.close();

    VxLogTextEdit pane;
    QSignalSpy status(&pane, &VxLogTextEdit::statusMessage);
    pane.appendToLog(QStringLiteral("Grüße ✓\n"));
    vxtest::ScriptedDialogs dialogs;
    dialogs.answerFileName(file);
    const QStringList entries = runContextMenuEntry(pane, QStringLiteral("Save As"));
    QCOMPARE(entries.mid(entries.size() - 2), QStringList({"Save As", "Clear\tAlt+C"}));
    QCOMPARE(dialogs.requests().size(), 1);
    QCOMPARE(dialogs.last().kind, vxtest::ScriptedDialogs::Kind::SaveFileName);
    QCOMPARE(dialogs.last().title, QStringLiteral("Save Logs to File"));
    QCOMPARE(dialogs.last().filter, QStringLiteral("Log File (*.log)"));
    QCOMPARE(dialogs.last().startPath, QDir::currentPath());
    QVERIFY(status.isEmpty());
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(old.readAll()), QStringLiteral("Grüße ✓\n"));
}

void TstVxLogTextEdit::saveAsCancelled()
{
    VxLogTextEdit pane;
    QSignalSpy status(&pane, &VxLogTextEdit::statusMessage);
    vxtest::ScriptedDialogs dialogs;
    dialogs.answerFileName(QString());
    runContextMenuEntry(pane, QStringLiteral("Save As"));
    QCOMPARE(status.size(), 0);
}

void TstVxLogTextEdit::saveAsFailure_data()
{
    QTest::addColumn<QString>("target"); // relative to a fresh folder
    QTest::addColumn<bool>("diskFull");

    QTest::newRow("folder missing") << "missing/pane.log" << false;
    QTest::newRow("a folder") << "folder.log" << false;
    QTest::newRow("disk full") << "pane.log" << true;
}

void TstVxLogTextEdit::saveAsFailure()
{
    QFETCH(QString, target);
    QFETCH(bool, diskFull);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.log")));
    const QString file = dir.filePath(target);
    const QByteArray oldContent = "old\n";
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
        std::unique_ptr<FileSizeLimit> limit;
        if (diskFull)
            limit = std::make_unique<FileSizeLimit>(1024);
        runContextMenuEntry(pane, QStringLiteral("Save As"));
    }
    QCOMPARE(status.size(), 1);
    const VxError error = status.first().at(0).value<VxError>();
    QCOMPARE(error.code(), -1);
    QVERIFY2(error.message().startsWith(QStringLiteral("Failed to save output log file ") + file + ": "),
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
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} : C : WARNING : )"
                                               R"(Provisioning skipped\.\n$)"))
                 .match(line)
                 .hasMatch(),
             qPrintable(line));
}

QTEST_MAIN(TstVxLogTextEdit)

#include "tst_vxlogtextedit.moc"
