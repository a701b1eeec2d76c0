#include "configurator_core/log/vxlog.h"
#include "policy_app/tests/fakekeltroveprogram.h"
#include "policy_app/tests/policywindowfixture.h"
#include "policy_app/window/vxlogbacklog.h"
#include "policy_app/window/vxlogtextedit.h"
#include "policy_app/window/vxsecuritymainwindow.h"

#include <QtTest>
#include <QtWidgets>

#include <cstdio>

using nimbar::config_toolkit::VxLog;
using nimbar::security::VxLogBacklog;
using windowtest::WindowFixture;

namespace {

const QString kProbe = QStringLiteral("KitProbe-ABC");

} // namespace

// The log pane while the fake tool floods it through the real driver: what
// the pane and everything on the way to it hold stays bounded, and the
// window goes on answering. Durations and memory are printed, not held to a
// limit: bench_keltrove_log measures them.
class TstLogPaneFlood : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void floodingToolKeepsThePaneBounded_data();
    void floodingToolKeepsThePaneBounded();

private:
    windowtest::TestSession m_session;
};

void TstLogPaneFlood::initTestCase()
{
    // The log file gets every byte the pane lets go.
    QVERIFY(m_session.start("flood.log"));
}

void TstLogPaneFlood::init()
{
    QVERIFY(m_session.beginTest());
}

void TstLogPaneFlood::cleanup()
{
    m_session.endTest();
}

void TstLogPaneFlood::floodingToolKeepsThePaneBounded_data()
{
    QTest::addColumn<QByteArray>("fakeSwitch");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("endless output") << QByteArray("ENDLESS") << QByteArray("1");
    QTest::newRow("one 50 MB line") << QByteArray("LONG_LINE") << QByteArray::number(50 * 1000 * 1000);
}

void TstLogPaneFlood::floodingToolKeepsThePaneBounded()
{
    QFETCH(QByteArray, fakeSwitch);
    QFETCH(QByteArray, value);
    const bool endless = fakeSwitch == "ENDLESS";

    WindowFixture fixture({"-t", "ORLIN64-A1"});
    QVERIFY(fixture.start());
    // Small bounds, so that the sanitizer build reaches them soon.
    VxLogBacklog::Bounds bounds;
    bounds.lines = 3000;
    bounds.chars = 1024 * 1024;
    fixture.window->logTextEdit()->setBounds(bounds);
    QTextDocument* document = fixture.window->logTextEdit()->document();
    vxtest::FakeKeltroveProgram::set(fakeSwitch.constData(), value);
    const qint64 peakBefore = vxtest::peakMemoryKiB();
    QVERIFY(fixture.controller.deviceInfo(QStringLiteral("ORLIN64-A1"), kProbe));

    if (endless) {
        // Ten times the lines the pane keeps have come through.
        const auto lastNumber = [document] {
            const QString last = document->lastBlock().previous().text();
            const int at = last.lastIndexOf(QLatin1String("endless line "));
            return at < 0 ? -1 : last.mid(at + 13).toInt();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(lastNumber() >= 10 * bounds.lines,
                                  qPrintable(QStringLiteral("last endless line shown: %1").arg(lastNumber())), 120000);
        QVERIFY(fixture.controller.isRunning());
        // The window still answers while the tool goes on printing.
        QElapsedTimer clock;
        clock.start();
        bool answered = false;
        QTimer::singleShot(0, [&answered] { answered = true; });
        QTRY_VERIFY2_WITH_TIMEOUT(answered, "an event posted during the flood was not handled within 20 s", 20000);
        std::printf("An event posted during the flood was handled after %lld ms.\n", clock.elapsed());
        fixture.waitForIdle = false;
    } else {
        QTRY_VERIFY2_WITH_TIMEOUT(!fixture.controller.isRunning(), "the 50 MB line did not end within 120 s", 120000);
        QTRY_VERIFY(fixture.pane().contains(QStringLiteral("keltrove device-info started")));
        const qint64 bytes = value.toLongLong();
        const QString kept = QString(bounds.lineChars, QLatin1Char('x'));
        QTRY_VERIFY2(fixture.pane().contains(QLatin1Char('\n') + kept + VxLogBacklog::cutNote(bytes - bounds.lineChars)
                                             + QLatin1Char('\n')),
                     "the cut line and its note");
    }
    QVERIFY2(document->blockCount() <= bounds.lines, qPrintable(QString::number(document->blockCount())));
    QVERIFY2(document->characterCount() <= bounds.chars + bounds.lineChars,
             qPrintable(QString::number(document->characterCount())));
    QCOMPARE(fixture.pane().startsWith(QStringLiteral("Older lines have left this pane")), endless);
    std::printf("Peak memory grew by %lld KiB during the run.\n", vxtest::peakMemoryKiB() - peakBefore);
}

QTEST_MAIN(TstLogPaneFlood)

#include "tst_logpaneflood.moc"
