/*
 * Tests VxMainWindow under Qt Test: menu ordering, the status bar's "Ready" fallback, the deferred
 * start-up step, geometry restored from settings, settings written on start-up and close, About
 * box year and log link, and View Help. init clears the window's settings store and removes the
 * docs folder before each test, and cleanup removes the folder again. Dialogs go through
 * ScriptedDialogs, which records each request and gives the scripted answer. initTestCase asserts
 * an 800×600 primary screen, which every expected geometry assumes.
 */
#include "app_framework/windows/vxmainwindow.h"
#include "configurator_core/values/vxcommandlineparser.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

using namespace nimbar::config_toolkit;
using vxtest::ScriptedDialogs;

namespace {

// Records what the deferred start-up step does.
class FrameWindow : public VxMainWindow
{
public:
    // Counts the calls and captures the status message shown at that moment.
    void processCommandLine(VxCommandLineParser&) override
    {
        ++commandLines;
        statusDuringCommandLine = statusBar()->currentMessage();
    }

    int commandLines = 0;
    QString statusDuringCommandLine;
};

// Separators read "|", so menu layouts compare as plain string lists.
QStringList texts(const QList<QAction*>& actions)
{
    QStringList result;
    for (const QAction* action : actions)
        result << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return result;
}

QSettings& store()
{
    // The window's own store, so tests read and clear exactly what the window writes.
    return *VxMainWindow::settings();
}

QByteArray storedValue(const char* key)
{
    // Keys sit under the "VxMainWindow/" prefix.
    return store().value(QStringLiteral("VxMainWindow/%1").arg(QLatin1String(key))).toByteArray();
}

// The link target and the text of the About box's log paragraph.
QPair<QString, QString> logLink(const QString& html)
{
    // Parses the HTML and returns the href and text of the first anchor fragment, or an empty pair
    // when there is none.
    QTextDocument document;
    document.setHtml(html);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isAnchor())
                return {fragment.charFormat().anchorHref(), fragment.text()};
        }
    }
    return {};
}

} // namespace

class TstMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menusInInsertionOrder();
    void readyWhenNothingElseIsShown();
    void deferredStartUp_data();
    void deferredStartUp();
    void geometryRestored_data();
    void geometryRestored();
    void keysWrittenOnRestoreAndClose();
    void aboutYearText_data();
    void aboutYearText();
    void aboutBoxEscapesLogLocation_data();
    void aboutBoxEscapesLogLocation();
    void viewHelp_data();
    void viewHelp();
    void aboutToQuitMarksTheApplication();

private:
    QString docsFolder() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/docs"); }
};

void TstMainWindow::initTestCase()
{
    // Redirects QStandardPaths locations to test ones for the whole run.
    QStandardPaths::setTestModeEnabled(true);
    // This name shows up in the About action and the About heading checked below.
    qApp->setProperty("unsafeApplicationName", QStringLiteral("Frame:Test"));
    // The expected geometries in geometryRestored_data are computed from this size.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
}

void TstMainWindow::init()
{
    // Cleared before each test so that keys from a previous test cannot change a restore.
    store().clear();
    QDir(docsFolder()).removeRecursively();
}

void TstMainWindow::cleanup()
{
    QDir(docsFolder()).removeRecursively();
}

void TstMainWindow::menusInInsertionOrder()
{
    VxMainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Untitled[*] - %1").arg(QGuiApplication::applicationDisplayName()));
    QCOMPARE(window.aboutAction()->text(), QStringLiteral("&About Frame:Test"));

    QMenu* view = window.insertMenu(QStringLiteral("&View"));
    QMenu* tools = window.insertMenu(QStringLiteral("&Tools"));
    auto* open = new QAction(QStringLiteral("Open"), &window);
    auto* save = new QAction(QStringLiteral("Save"), &window);
    window.insertFileAction(open);
    window.insertFileSeparator();
    window.insertFileAction(save);
    auto* recent = new QMenu(QStringLiteral("Recent"), &window);
    window.insertFileSubMenu(recent);
    // An action inserted again moves to the end of the inserted ones.
    window.insertFileAction(open);
    window.insertHelpAction(new QAction(QStringLiteral("Tips"), &window));

    // Inserted menus sit between File and Help, with a separator before Help.
    QCOMPARE(texts(window.menuBar()->actions()), QStringList({"&File", view->title(), tools->title(), "|", "&Help"}));
    // Moving Open to the end leaves the separator that was placed between Open and Save first;
    // Exit always ends the menu after its own separator.
    QCOMPARE(texts(window.fileMenu()->actions()), QStringList({"|", "Save", "Recent", "Open", "|", "E&xit"}));
    QCOMPARE(texts(window.helpMenu()->actions()), QStringList({"&View Help", "Tips", "|", "&About Frame:Test"}));
}

void TstMainWindow::readyWhenNothingElseIsShown()
{
    VxMainWindow window;
    QStatusBar* bar = window.statusBar();
    bar->showMessage(QStringLiteral("Working"));
    // Clearing the message shows "Ready" rather than nothing.
    bar->clearMessage();
    QCOMPARE(bar->currentMessage(), QStringLiteral("Ready"));

    // A 20 ms message; QTRY polls for up to 20 s for the fallback to return.
    bar->showMessage(QStringLiteral("Short"), 20);
    QCOMPARE(bar->currentMessage(), QStringLiteral("Short"));
    QTRY_COMPARE_WITH_TIMEOUT(bar->currentMessage(), QStringLiteral("Ready"), 20000);
}

void TstMainWindow::deferredStartUp_data()
{
    QTest::addColumn<bool>("showStatusMessages");
    QTest::addColumn<int>("commandLines");
    QTest::addColumn<QString>("statusDuring");

    QTest::newRow("status messages") << true << 1 << "Initializing application...";
    QTest::newRow("no status messages") << false << 0 << "";
}

void TstMainWindow::deferredStartUp()
{
    QFETCH(bool, showStatusMessages);
    QFETCH(int, commandLines);
    QFETCH(QString, statusDuring);

    VxCommandLineParser parser(QStringLiteral("Frame"), false, QDir::current());
    FrameWindow window;
    // Nothing has run yet when initialize returns, so the step is deferred to the event queue.
    window.initialize(qApp, parser, true, showStatusMessages);
    QCOMPARE(window.commandLines, 0);
    // After two passes the step has run once with status messages on and not at all with them off.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(window.commandLines, commandLines);
    QCOMPARE(window.statusDuringCommandLine, statusDuring);
    if (showStatusMessages)
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Ready"));
}

void TstMainWindow::geometryRestored_data()
{
    QTest::addColumn<QVariant>("stored"); // what "geometry" holds; invalid: no key
    QTest::addColumn<QSize>("preferred"); // invalid: none
    QTest::addColumn<QRect>("expected");

    // Half of 800×600, centred: 400×300 at (200, 150).
    QTest::newRow("no settings: half the screen, centred") << QVariant() << QSize() << QRect(200, 150, 400, 300);
    // Width 1000 is cut to the screen's 800; height 200 is centred, (600 − 200) / 2 = 200.
    QTest::newRow("preferred size") << QVariant() << QSize(1000, 200) << QRect(0, 200, 800, 200);
    // Unreadable data and text both fall back to the default geometry.
    QTest::newRow("garbage") << QVariant(QByteArray("\x01\x02garbage")) << QSize() << QRect(200, 150, 400, 300);
    QTest::newRow("text") << QVariant(QStringLiteral("x")) << QSize() << QRect(200, 150, 400, 300);
    QTest::newRow("on a screen") << QVariant(QStringLiteral("keep")) << QSize() << QRect(30, 40, 320, 240);
    QTest::newRow("on no screen") << QVariant(QStringLiteral("away")) << QSize() << QRect(200, 150, 400, 300);
}

void TstMainWindow::geometryRestored()
{
    QFETCH(QVariant, stored);
    QFETCH(QSize, preferred);
    QFETCH(QRect, expected);

    QVariant value = stored;
    if (stored.toString() == QLatin1String("keep") || stored.toString() == QLatin1String("away")) {
        // A geometry saved by a window on the screen, or on a monitor now gone.
        VxMainWindow earlier;
        // (5000, 4000) lies outside the 800×600 screen, so that geometry must fall back to the
        // default.
        earlier.setGeometry(stored.toString() == QLatin1String("keep") ? QRect(30, 40, 320, 240)
                                                                       : QRect(5000, 4000, 320, 240));
        value = earlier.saveGeometry();
    }
    if (value.isValid())
        store().setValue(QStringLiteral("VxMainWindow/geometry"), value);
    // Every row stores an unreadable window state, so the geometry must not depend on it.
    store().setValue(QStringLiteral("VxMainWindow/windowState"), QByteArray("garbage state"));

    VxMainWindow window;
    if (preferred.isValid())
        window.setPreferredSize(preferred);
    // Called after setPreferredSize, so the preferred size applies when no geometry is restored.
    window.restoreSettings();
    QCOMPARE(window.geometry(), expected);
}

void TstMainWindow::keysWrittenOnRestoreAndClose()
{
    VxCommandLineParser parser(QStringLiteral("Frame"), false, QDir::current());
    FrameWindow window;
    // initialize writes windowState at once but not geometry.
    window.initialize(qApp, parser, false, false);
    QVERIFY(store().contains(QStringLiteral("VxMainWindow/windowState")));
    QVERIFY(!store().contains(QStringLiteral("VxMainWindow/geometry")));

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.move(10, 20);
    // Closing writes both keys, compared byte for byte with what the window reports.
    QVERIFY(window.close());
    QCOMPARE(storedValue("geometry"), window.saveGeometry());
    QCOMPARE(storedValue("windowState"), window.saveState(0));

    FrameWindow again;
    // A fresh window reads back the geometry the first one stored.
    again.restoreSettings();
    QCOMPARE(again.geometry(), window.geometry());
}

void TstMainWindow::aboutYearText_data()
{
    QTest::addColumn<QString>("starting");
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");

    QTest::newRow("same year") << "2023"
                               << "2023"
                               << "2023";
    QTest::newRow("range") << "2020"
                           << "2023"
                           << "2020-2023";
    // With no starting year, 2018 is used; built in 2018, the range collapses to one year.
    QTest::newRow("no starting year") << ""
                                      << "2023"
                                      << "2018-2023";
    QTest::newRow("built in the default year") << ""
                                               << "2018"
                                               << "2018";
}

void TstMainWindow::aboutYearText()
{
    QFETCH(QString, starting);
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(VxMainWindow::aboutYearText(starting, built), expected);
}

void TstMainWindow::aboutBoxEscapesLogLocation_data()
{
    QTest::addColumn<QString>("location");

    QTest::newRow("none") << "";
    QTest::newRow("plain") << "/var/log/demo.log";
    QTest::newRow("ampersand and brackets") << "/home/R&D <lab>/logs";
    QTest::newRow("hash and percent") << "/tmp/a#b%20c/log.txt";
}

void TstMainWindow::aboutBoxEscapesLogLocation()
{
    QFETCH(QString, location);

    QCoreApplication::setApplicationVersion(QStringLiteral("1.40.0.7"));
    qApp->setProperty("startingYear", VxMainWindow::buildYear());
    VxMainWindow window;
    window.setLogLocation(location);

    ScriptedDialogs dialogs;
    dialogs.acceptAbout();
    // ScriptedDialogs records the box and accepts it instead of showing it.
    window.aboutAction()->trigger();
    QCOMPARE(dialogs.requests().size(), 1);
    const ScriptedDialogs::Request about = dialogs.last();
    QCOMPARE(about.title, QStringLiteral("About"));
    QVERIFY(about.text.startsWith(QStringLiteral("<h2>Frame:Test 1.40.0.7</h2>")));

    QTextDocument document;
    document.setHtml(about.text);
    const QString plain = document.toPlainText();
    // The year alone: the program starts in the year it was built.
    QVERIFY2(plain.contains(QStringLiteral("Copyright © %1 ").arg(VxMainWindow::buildYear())), qPrintable(plain));
    const QPair<QString, QString> link = logLink(about.text);
    // Without a location there is neither a "Log(s)" line nor a link.
    if (location.isEmpty()) {
        QVERIFY(!plain.contains(QStringLiteral("Log(s)")));
        QVERIFY(link.first.isEmpty());
    } else {
        // "&", "<", "#" and "%20" must come through both HTML escaping and the file URL unchanged,
        // in the visible text and in the href.
        QVERIFY2(plain.contains(QStringLiteral("Log(s): ") + location), qPrintable(plain));
        QCOMPARE(link.second, location);
        QCOMPARE(QUrl(link.first).toLocalFile(), location);
    }
}

void TstMainWindow::viewHelp_data()
{
    QTest::addColumn<bool>("docs");
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<QString>("message"); // empty: the PDF is opened

    const QString dir = QCoreApplication::applicationDirPath();
    // Rows are built from the executable's folder and base name, as the window builds them.
    const QString pdf = dir + QStringLiteral("/docs/") + QFileInfo(QCoreApplication::applicationFilePath()).baseName()
        + QStringLiteral(".pdf");
    QTest::newRow("no docs folder") << false << false << "Cannot find 'docs' folder in: " + dir;
    QTest::newRow("no help file") << true << false << "Cannot find help file: " + pdf;
    QTest::newRow("help file") << true << true << "";
}

void TstMainWindow::viewHelp()
{
    QFETCH(bool, docs);
    QFETCH(bool, pdf);
    QFETCH(QString, message);

    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).baseName() + QStringLiteral(".pdf");
    if (docs)
        QVERIFY(QDir().mkpath(docsFolder()));
    if (pdf) {
        QFile file(docsFolder() + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    VxMainWindow window;
    ScriptedDialogs dialogs;
    // The PDF case expects a URL open; each missing-file case expects an error box, answered with
    // Ok.
    if (message.isEmpty())
        dialogs.acceptUrl();
    else
        dialogs.answer(QMessageBox::Ok);
    window.viewHelpAction()->trigger();

    // Exactly one request: either the open or the error, never both.
    QCOMPARE(dialogs.requests().size(), 1);
    const ScriptedDialogs::Request request = dialogs.last();
    if (message.isEmpty()) {
        QCOMPARE(request.url, QUrl::fromLocalFile(docsFolder() + QLatin1Char('/') + name));
    } else {
        QCOMPARE(request.icon, QMessageBox::Critical);
        QCOMPARE(request.title, QGuiApplication::applicationDisplayName());
        QCOMPARE(request.text, message);
        QCOMPARE(request.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

void TstMainWindow::aboutToQuitMarksTheApplication()
{
    VxMainWindow window;
    QVERIFY(!qApp->property("isClosing").toBool());
    // Setting the flag is what is checked; it is cleared at the end so later tests in the process
    // start without it.
    window.aboutToQuit();
    QVERIFY(qApp->property("isClosing").toBool());
    qApp->setProperty("isClosing", QVariant());
}

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
