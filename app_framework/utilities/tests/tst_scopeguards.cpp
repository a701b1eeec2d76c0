/*
 * Checks scope guards that lower a flag, print how long a scope took and show a wait cursor. It
 * also checks how elapsed times are written, and a helper that prints a text only when it changes.
 * Printed lines are caught by debugLines, which swaps in a handler that keeps debug lines of the
 * LOCAL category in one shared list, runs the call, then puts the previous handler back. The list
 * is cleared at each capture, so captures must not nest.
 */
#include "app_framework/utilities/vxelapsedtrace.h"
#include "app_framework/utilities/vxflagguard.h"
#include "app_framework/utilities/vxwaitcursor.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QtTest>

using namespace nimbar::config_toolkit;

namespace {
QStringList g_lines;
void collectDebug(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Other message types and categories are dropped, not passed on, while a capture runs.
    if (type == QtDebugMsg && qstrcmp(context.category, "LOCAL") == 0)
        g_lines << text;
}

// Debug lines of the "LOCAL" category written while f runs.
template <typename F> QStringList debugLines(F f)
{
    g_lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectDebug);
    f();
    qInstallMessageHandler(previous);
    return g_lines;
}
} // namespace

class TstScopeGuards : public QObject
{
    Q_OBJECT
private slots:
    void flagGuard();
    void elapsedText_data();
    void elapsedText();
    void elapsedTrace();
    void tracedText();
    void waitCursor();
};

void TstScopeGuards::flagGuard()
{
    bool flag = true;
    {
        // A guard made with false leaves the flag alone when it ends.
        VxFlagGuard unarmed(&flag, false);
    }
    QCOMPARE(flag, true);
    {
        VxFlagGuard armed(&flag, true);
        QCOMPARE(flag, true);
    }
    QCOMPARE(flag, false); // lowered, not restored to its earlier true

    {
        // A guard made with one argument acts as an armed one and lowers the flag when it ends.
        VxFlagGuard outer(&flag);
        QCOMPARE(flag, true);
        {
            VxFlagGuard inner(&flag);
            QCOMPARE(flag, true);
        }
        QCOMPARE(flag, true); // only the outermost lowers it
    }
    QCOMPARE(flag, false);
}

void TstScopeGuards::elapsedText_data()
{
    // From one minute on, an hh:mm:ss form follows the milliseconds. Hours do not wrap at 24, and
    // leftover milliseconds are dropped, so 3723999 ms shows 01:02:03.
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0 ms";
    QTest::newRow("1234") << qint64(1234) << "1234 ms";
    QTest::newRow("just under a minute") << qint64(59999) << "59999 ms";
    QTest::newRow("a minute") << qint64(60000) << "60000 ms (00:01:00)";
    QTest::newRow("75 s") << qint64(75000) << "75000 ms (00:01:15)";
    QTest::newRow("1:02:03") << qint64(3723999) << "3723999 ms (01:02:03)";
    QTest::newRow("100 h") << qint64(360000000) << "360000000 ms (100:00:00)";
}

void TstScopeGuards::elapsedText()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(VxElapsedTrace::elapsedText(ms), text);
}

void TstScopeGuards::elapsedTrace()
{
    // A budget of 0 always prints the label, a full stop and the elapsed time.
    const QStringList unbudgeted = debugLines([] { VxElapsedTrace trace(0, "loadConfig: a.json"); });
    QCOMPARE(unbudgeted.size(), 1);
    QVERIFY2(QRegularExpression("^loadConfig: a\\.json\\. Elapsed \\d+ ms$").match(unbudgeted.value(0)).hasMatch(),
             qPrintable(unbudgeted.value(0)));

    // A trace within its budget prints nothing.
    QCOMPARE(debugLines([] { VxElapsedTrace trace(100000, "within"); }), QStringList());

    const QStringList expired = debugLines([] {
        // Sleeping 10 ms exceeds the 1 ms budget, so the line also names the budget.
        VxElapsedTrace trace(1, "slow");
        QTest::qSleep(10);
    });
    QCOMPARE(expired.size(), 1);
    QVERIFY2(QRegularExpression("^slow\\. Time expired\\. Elapsed \\d+ ms\\. Max = 1 ms$")
                 .match(expired.value(0))
                 .hasMatch(),
             qPrintable(expired.value(0)));

    // Markers in the label (a file name) are text, not places for the figures.
    const QStringList marked = debugLines([] {
        VxElapsedTrace trace(1, "loadConfig: %1 %2 %3.json");
        QTest::qSleep(10);
    });
    QCOMPARE(marked.size(), 1);
    QVERIFY2(QRegularExpression("^loadConfig: %1 %2 %3\\.json\\. Time expired\\. Elapsed \\d+ ms\\. Max = 1 ms$")
                 .match(marked.value(0))
                 .hasMatch(),
             qPrintable(marked.value(0)));
}

void TstScopeGuards::tracedText()
{
    QString current = "a";
    // Nothing is printed when the new text equals the current one, while a change is printed and
    // stored.
    QCOMPARE(debugLines([&] { updateTracedText(current, "a"); }), QStringList());
    QCOMPARE(debugLines([&] { updateTracedText(current, "b"); }), QStringList {"b"});
    QCOMPARE(current, QStringLiteral("b"));
}

void TstScopeGuards::waitCursor()
{
    QVERIFY(!QGuiApplication::overrideCursor());
    {
        VxWaitCursor outer;
        // Qt keeps override cursors as a stack. The inner guard pushes over the cross cursor and
        // pops back to it, and the test pops the cross itself before the outer guard pops the last
        // one.
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
            VxWaitCursor inner;
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
        QGuiApplication::restoreOverrideCursor();
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QVERIFY(!QGuiApplication::overrideCursor());
}

QTEST_MAIN(TstScopeGuards)
#include "tst_scopeguards.moc"
