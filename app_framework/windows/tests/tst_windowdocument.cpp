/*
 * Drives the demo main window through WindowFixture, with ScriptedDialogs answering its boxes, to
 * check how it handles documents: the recent files list and its storage in the settings, drops and
 * pastes and when they are refused, the last-saved-with notice, the notice dock's filters and
 * their stored state, how often a load refreshes the notices, moving from a notice to its field,
 * restoring the start layout, the hidden key chords, and undo including its history kept on disk.
 * init clears the shared settings and the undo storage file before every test, so nothing from one
 * test reaches the next. Tests that send keys or clicks first make the window active.
 */
#include "app_framework/windows/tests/demo/demofixture.h"
#include "configurator_core/notices/vxnoticesetview.h"
#include "configurator_core/undo/vxundostack.h"
#include "configurator_core/values/vxchangeids.h"
#include "testsupport/environment/unprivileged.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QAction>
#include <QClipboard>
#include <QDockWidget>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

using namespace demo;
using vxtest::ScriptedDialogs;

namespace {

// Only visible actions count, so entries that are not shown are left out.
QStringList visibleRecentTexts(const VxMainWindowExt& window)
{
    QStringList texts;
    for (const QAction* action : window.recentFileActions()) {
        if (action->isVisible())
            texts << action->text();
    }
    return texts;
}

// Argument 1 of each recorded configurationChanged emission is the change id.
QList<int> changeIds(const QSignalSpy& spy)
{
    QList<int> ids;
    for (const QList<QVariant>& arguments : spy)
        ids << arguments.at(1).toInt();
    return ids;
}

// The filter buttons are the actions of the view's tool bar, in the order they are shown.
QList<QAction*> filterActions(VxNoticeSetView* view)
{
    return view->findChild<QToolBar*>()->actions();
}

// Every kind of notice: misaligned address (Error), no keys (Warning), no
// comment (Task), disabled target (Info), SPI port (Side Effect).
void everyNotice(DemoConfiguration& values)
{
    values.address.setValue(0x1002u);
    values.keyList.setValue(QStringList());
    values.comment.setValue(QString());
    values.enabled.setValue(false);
    values.port.setValue(QStringLiteral("spi"));
}

// Returns whether the window became active, which the key and mouse tests need before sending
// input.
bool showAndActivate(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace

class TstWindowDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void recentFilesKeepNineNewestFirst();
    void recentFilesShowAmpersands();
    void recentFilesFromSettings_data();
    void recentFilesFromSettings();
    void drops_data();
    void drops();
    void pastes_data();
    void pastes();
    void versionNotice_data();
    void versionNotice();
    void noticeDockFiltersAndState();
    void loadRefreshesTheWindowOnce_data();
    void loadRefreshesTheWindowOnce();
    void noticeLeadsToItsField();
    void resetViewRestoresTheStartLayout();
    void hiddenChords_data();
    void hiddenChords();
    void hiddenChordIcons_data();
    void hiddenChordIcons();
    void undoThroughTheWindow();
    void noUndoStackWhenDisabled();
    void persistentUndoHistory();

private:
    // The undo history file that init removes and persistentUndoHistory looks for.
    QString storagePath() const { return VxUndoStack::storageFilePath(); }
};

void TstWindowDocument::initTestCase()
{
    // Test mode keeps the settings file under the test folder.
    QStandardPaths::setTestModeEnabled(true);
}

void TstWindowDocument::init()
{
    // Clear the settings and undo storage so recent files, filters and history start empty in
    // every test.
    VxMainWindow::settings()->clear();
    QFile::remove(storagePath());
}

void TstWindowDocument::recentFilesKeepNineNewestFirst()
{
    WindowFixture f;
    QStringList opened;
    // Each open goes to the front, so "opened" ends as doc9 down to doc0.
    for (int i = 0; i < 10; ++i) {
        QVERIFY_VX(f.open(QStringLiteral("doc%1.tcfg").arg(i)));
        opened.prepend(f.path(QStringLiteral("doc%1.tcfg").arg(i)));
    }
    // Only nine are kept: doc9 down to doc1, with doc0 pushed out.
    QCOMPARE(f.window->recentFiles(), opened.mid(0, 9));
    // The first entry's text carries the "&1 " mnemonic prefix before the path.
    QCOMPARE(visibleRecentTexts(*f.window).value(0), QStringLiteral("&1 ") + opened.first());

    // Reopening an entry moves it to the front, once.
    f.window->recentFileActions().at(4)->trigger();
    QCOMPARE(f.manager().absoluteFilePath(), opened.at(4));
    QStringList expected = opened.mid(0, 9);
    expected.move(4, 0);
    QCOMPARE(f.window->recentFiles(), expected);

    // Letter case makes another entry.
    QVERIFY_VX(f.open(QStringLiteral("DOC1.tcfg")));
    QCOMPARE(f.window->recentFiles().mid(0, 2),
             QStringList({f.path(QStringLiteral("DOC1.tcfg")), f.path(QStringLiteral("doc5.tcfg"))}));

    // An entry whose file has gone is dropped after the failed open.
    QVERIFY(QFile::remove(opened.at(1)));
    // The failed open shows a box, answered here.
    f.dialogs.answer(QMessageBox::Ok, QStringLiteral("Failed to open the configuration.\n"));
    // Looked up by path because the order has changed since the list was built.
    const int index = f.window->recentFiles().indexOf(opened.at(1));
    f.window->recentFileActions().at(index)->trigger();
    QVERIFY(!f.window->recentFiles().contains(opened.at(1)));
}

void TstWindowDocument::recentFilesShowAmpersands()
{
    WindowFixture f;
    // A folder with an ampersand in its name, to test the entry's menu text.
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("R&D")));
    QVERIFY_VX(f.open(QStringLiteral("R&D/a&b.tcfg")));
    const QString path = f.path(QStringLiteral("R&D/a&b.tcfg"));
    const QAction* entry = f.window->recentFileActions().first();
    // Ampersands are doubled in the text so the menu shows them instead of reading them as
    // mnemonics; data and status tip keep the real path.
    QCOMPARE(entry->text(), QStringLiteral("&1 ") + QString(path).replace(QLatin1String("&"), QLatin1String("&&")));
    QCOMPARE(entry->data().toString(), path);
    QCOMPARE(entry->statusTip(), QStringLiteral("Open %1.").arg(path));
}

void TstWindowDocument::recentFilesFromSettings_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("opened"); // one file opened before the window closes
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("kept"); // entries in the list when the window closes

    QStringList fifty;
    for (int i = 0; i < 50; ++i)
        fifty << QStringLiteral("/nowhere/f%1.tcfg").arg(i);
    // Fifty stored paths are cut to nine as they are read, whether or not a file is opened.
    QTest::newRow("fifty entries") << true << QVariant(fifty) << true << 9 << 9;
    QTest::newRow("fifty entries, nothing opened") << true << QVariant(fifty) << false << 9 << 9;
    // One string is read as a one-entry list, and opening a file makes two.
    QTest::newRow("one text") << true << QVariant(QStringLiteral("/nowhere/x.tcfg")) << true << 1 << 2;
    // A value that is no list of paths gives no entries; the open adds one.
    QTest::newRow("a number") << true << QVariant(42) << true << 0 << 1;
    QTest::newRow("bytes") << true << QVariant(QByteArray("\xff\x00\x01", 3)) << true << 0 << 1;
    // With recent files switched off the list is still read but not shown, and it keeps all fifty.
    QTest::newRow("disabled") << false << QVariant(fifty) << true << 0 << 50;
}

void TstWindowDocument::recentFilesFromSettings()
{
    QFETCH(bool, enabled);
    QFETCH(QVariant, stored);
    QFETCH(bool, opened);
    QFETCH(int, shown);
    QFETCH(int, kept);

    // Stored before the fixture exists so restoreSettings reads it.
    VxMainWindow::settings()->setValue(QStringLiteral("VxMainWindow/recentFileList"), stored);
    DemoSwitches switches;
    switches.recentFiles = enabled;
    WindowFixture f(switches);
    f.window->restoreSettings();
    // Builds the menu entries from the list restoreSettings read.
    f.window->updateRecentFileActions();
    QCOMPARE(visibleRecentTexts(*f.window).size(), shown);

    const QStringList before = f.window->recentFiles();
    if (opened)
        QVERIFY_VX(f.open(QStringLiteral("doc.tcfg")));
    QCOMPARE(f.window->recentFiles().size(), kept);
    // Closing writes the list back to the settings.
    QVERIFY(f.window->close());
    // Without recent files the stored list goes back unchanged.
    const QStringList written
        = VxMainWindow::settings()->value(QStringLiteral("VxMainWindow/recentFileList")).toStringList();
    QCOMPARE(written, enabled ? f.window->recentFiles() : before);
    QCOMPARE(written.size(), kept);
}

void TstWindowDocument::drops_data()
{
    QTest::addColumn<QStringList>("urls"); // "@" is the temporary folder
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("configMode");
    QTest::addColumn<QString>("opened"); // empty: refused

    // The first acceptable URL is taken, so a .txt ahead of the document does not stop the drop.
    QTest::newRow("document") << QStringList {"@/drop.tcfg"} << "" << false << "drop.tcfg";
    QTest::newRow("second of two") << QStringList {"@/notes.txt", "@/drop.tcfg"} << "" << false << "drop.tcfg";
    // Accepted despite the upper-case extension; the opened path is expected with the extension in
    // lower case.
    QTest::newRow("upper-case extension") << QStringList {"@/UPPER.TCFG"} << "" << false << "UPPER.tcfg";
    // A path given as plain text is accepted like a URL.
    QTest::newRow("path as text") << QStringList() << "@/drop.tcfg" << false << "drop.tcfg";
    // A folder with a document's extension is refused.
    QTest::newRow("folder") << QStringList {"@/folder.tcfg"} << "" << false << "";
    QTest::newRow("other extension") << QStringList {"@/notes.txt"} << "" << false << "";
    QTest::newRow("missing file") << QStringList {"@/gone.tcfg"} << "" << false << "";
    QTest::newRow("remote") << QStringList {"https://example.invalid/drop.tcfg"} << "" << false << "";
    // Ten megabytes of text ending in the extension are refused.
    QTest::newRow("ten megabytes of text")
        << QStringList() << QString(10 * 1024 * 1024, QLatin1Char('a')) + ".tcfg" << false << "";
    QTest::newRow("config mode") << QStringList {"@/drop.tcfg"} << "" << true << "";
    // The file exists but cannot be read.
    QTest::newRow("unreadable") << QStringList {"@/locked.tcfg"} << "" << false << "";
}

void TstWindowDocument::drops()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QFETCH(bool, configMode);
    QFETCH(QString, opened);
    if (QTest::currentDataTag() == QByteArray("unreadable"))
        SENTREL_RUN_UNPRIVILEGED();

    WindowFixture f;
    writeDocument(f.path(QStringLiteral("drop.tcfg")));
    writeDocument(f.path(QStringLiteral("UPPER.TCFG")));
    writeDocument(f.path(QStringLiteral("notes.txt")));
    writeDocument(f.path(QStringLiteral("locked.tcfg")));
    // Write permission for the owner only, so the file exists but cannot be read.
    QVERIFY(QFile::setPermissions(f.path(QStringLiteral("locked.tcfg")), QFileDevice::WriteOwner));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("folder.tcfg")));
    // As the start-up does; in the "config" mode the disabled Open action
    // must refuse the drop by itself.
    f.window->setAcceptDrops(true);
    if (configMode) {
        f.manager().setCreateIfMissing(true);
        f.window->openAction()->setEnabled(false);
    }

    QMimeData data;
    QList<QUrl> list;
    for (const QString& url : qAsConst(urls)) {
        // "@" at the start becomes the temporary folder; remote URLs are used unchanged.
        list << (url.startsWith(QLatin1Char('@')) ? QUrl::fromLocalFile(QString(url).replace(0, 1, f.dir.path()))
                                                  : QUrl(url));
    }
    if (!list.isEmpty())
        data.setUrls(list);
    if (!text.isEmpty())
        data.setText(text.startsWith(QLatin1Char('@')) ? QString(text).replace(0, 1, f.dir.path()) : text);

    // The drag enter and the drop must both agree with the expected outcome: a refused drop is
    // turned away at both stages.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.window.get(), &enter);
    QCOMPARE(enter.isAccepted(), !opened.isEmpty());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.window.get(), &drop);
    QCOMPARE(drop.isAccepted(), !opened.isEmpty());
    if (!opened.isEmpty())
        QCOMPARE(drop.dropAction(), Qt::CopyAction);

    // An accepted drop opens exactly one file; a refused one opens none.
    QCOMPARE(f.manager().absoluteFilePath(), opened.isEmpty() ? QString() : f.path(opened));
    QCOMPARE(f.window->loadedPaths.size(), opened.isEmpty() ? 0 : 1);
}

void TstWindowDocument::pastes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<bool>("box");

    DemoConfiguration values;
    // 8 differs from the opened document's 3, so a paste shows in the spin box.
    values.retries.setValue(8u);
    const QByteArray document
        = DemoFileManager::clipboardText(DemoFileManager::documentBytes(values, currentRecord())).toUtf8();
    QTest::newRow("document") << document << true << false;
    // A single leading blank is enough to refuse the paste.
    QTest::newRow("blank before") << " " + document << false << false;
    // The document bytes without their clipboard form are refused without a box.
    QTest::newRow("plain JSON") << DemoFileManager::documentBytes(values, currentRecord()) << false << false;
    // Text that starts with an XML declaration but is not a valid document is refused with a
    // failure box.
    QTest::newRow("garbage after the declaration")
        << QByteArray("<?xml version=\"1.0\"?><tcfg>{ not json") << false << true;
    QTest::newRow("other element") << QByteArray("<?xml version=\"1.0\"?><other/>") << false << true;
    // The length is given because the bytes hold a zero byte, where the QByteArray constructor
    // would otherwise stop.
    QTest::newRow("binary") << QByteArray("<?xml\x01\x02\xff\xfe\x00 garbage", 18) << false << true;
    QTest::newRow("declaration alone") << QByteArray("<?xml") << false << true;
}

void TstWindowDocument::pastes()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, pasted);
    QFETCH(bool, box);

    WindowFixture f;
    QVERIFY_VX(f.open(QStringLiteral("doc.tcfg")));
    // An unsaved edit first, so a refused paste can be shown to keep it.
    typeInto(f.window->commentEdit(), QStringLiteral("edited"));
    const QByteArray before = f.manager().serialize().value();
    const int steps = f.window->undoStack()->count();
    // Records each configurationChanged with its change id.
    QSignalSpy changes(&f.values(), &VxConfigurationBase::configurationChanged);

    // Rows with a failure box get an Ok answer.
    if (box)
        f.dialogs.answer(QMessageBox::Ok, QStringLiteral("Failed to paste the configuration.\n"));
    QApplication::clipboard()->setText(QString::fromUtf8(text));
    f.window->pasteAction()->trigger();

    QCOMPARE(f.window->retriesSpin()->value(), pasted ? 8 : 3);
    QCOMPARE(changeIds(changes).contains(VxChangeId::Pasted), pasted);
    if (pasted) {
        // The pasted document's comment "Demo" replaces the edit, and the paste is one undo step.
        QCOMPARE(f.values().comment.typedValue(), QStringLiteral("Demo"));
        QVERIFY(f.values().isModified());
        QCOMPARE(f.window->undoStack()->count(), steps + 1);
    } else {
        // Nothing lost, nothing announced, no undo step.
        QCOMPARE(f.manager().serialize().value(), before);
        QCOMPARE(f.window->commentEdit()->text(), QStringLiteral("edited"));
        QVERIFY(changes.isEmpty());
        QCOMPARE(f.window->undoStack()->count(), steps);
        QVERIFY(f.window->isWindowModified());
    }
}

void TstWindowDocument::versionNotice_data()
{
    QTest::addColumn<QString>("tools");
    QTest::addColumn<QString>("application");
    // Empty columns take this program's own value; "-" leaves application and version empty, as
    // when there is no record.
    QTest::addColumn<QString>("version"); // empty: this program's
    QTest::addColumn<bool>("notice");

    QTest::newRow("same") << ""
                          << ""
                          << "" << false;
    // A different tools package alone gives no notice.
    QTest::newRow("other tools package") << "Tech Pack A 9.9.0"
                                         << ""
                                         << "" << false;
    QTest::newRow("other version") << ""
                                   << ""
                                   << "1.1.0" << true;
    QTest::newRow("other application") << ""
                                       << "other-configurator"
                                       << "" << true;
    QTest::newRow("no record") << ""
                               << "-"
                               << "-" << true;
}

void TstWindowDocument::versionNotice()
{
    QFETCH(QString, tools);
    QFETCH(QString, application);
    QFETCH(QString, version);
    QFETCH(bool, notice);

    const VxLastSavedWithInfo current = currentRecord();
    // Builds the record the document is saved with, from the row and this program's current
    // record.
    const VxLastSavedWithInfo record(tools.isEmpty() ? current.toolsPackage() : tools,
                                     application == QLatin1String("-") ? QString()
                                         : application.isEmpty()       ? current.application()
                                                                       : application,
                                     version == QLatin1String("-") ? VxVersion()
                                         : version.isEmpty()       ? current.version()
                                                                   : VxVersion::fromString(version).value(),
                                     current.formatVersion());

    WindowFixture f;
    QVERIFY_VX(f.window->openFile(writeDocument(f.path(QStringLiteral("doc.tcfg")), {}, &record), false));
    std::vector<VxNotice> infos;
    for (const VxNotice& each : f.window->notices()) {
        if (each.type() == infoNoticeType())
            infos.push_back(each);
    }
    QCOMPARE(int(infos.size()), notice ? 1 : 0);
    if (notice) {
        // The notice points at the file by name.
        QCOMPARE(infos.front().location()->text(), QStringLiteral("doc.tcfg"));
        QCOMPARE(infos.front().message(),
                 QStringLiteral("The configuration file was last saved with a different version of the configurator "
                                "than will be used to perform code generation on save. Last saved with: %1. "
                                "Current: %2.")
                     .arg(f.manager().lastSavedWithInfo().toString(), current.toString()));
    }
    // A new document has no file to speak of.
    f.dialogs.answer(QMessageBox::No);
    f.window->on_actionNewConfigTriggered();
    f.dialogs.clear();
    QVERIFY(f.window->notices().empty());
}

void TstWindowDocument::loadRefreshesTheWindowOnce_data()
{
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("expectedNotices");
    // Both rows expect five notices: the loaded document's, or the earlier document's when the new
    // one cannot be read.
    QTest::newRow("document with every notice") << true << 5;
    QTest::newRow("unreadable document, the earlier one stays") << false << 5;
}

// Every property a load sets marks the document modified; the window must not
// rebuild its notices for each of them, yet end up showing the loaded state.
void TstWindowDocument::loadRefreshesTheWindowOnce()
{
    QFETCH(bool, readable);
    QFETCH(int, expectedNotices);
    WindowFixture f;
    // The window shows notices of the earlier document and its modified mark.
    QVERIFY_VX(f.open(QStringLiteral("before.tcfg"), everyNotice));
    // A change after opening, so the window shows its modified mark before the load.
    f.values().retries.setValue(7u);
    QVERIFY(f.window->isWindowModified());

    const QString path = f.path(QStringLiteral("doc.tcfg"));
    writeDocument(path, everyNotice);
    if (!readable) {
        // Overwrites the document with text that is not JSON, so the load fails.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{ not json");
    }
    int refreshes = 0;
    // Counts every notice refresh during the open.
    connect(f.window.get(), &VxMainWindowExt::onNoticesUpdated, this, [&refreshes] { ++refreshes; });
    if (!readable)
        f.dialogs.answer(QMessageBox::Ok); // the failure is reported
    const VxError opened = f.window->openFile(path, false);
    f.dialogs.clear();
    QCOMPARE(opened.isSuccess(), readable);
    // The load's end, the window's own reaction to it and the open's final
    // refresh; far fewer than the document's property changes.
    QVERIFY2(refreshes <= 3, qPrintable(QString::number(refreshes)));
    QCOMPARE(int(f.window->notices().size()), expectedNotices);
    // Whichever document remains, the window's modified mark follows the manager's state.
    QCOMPARE(f.window->isWindowModified(), f.manager().isModified());

    // Past the load, every change refreshes the window again.
    refreshes = 0;
    f.values().comment.setValue(QStringLiteral("edited"));
    QVERIFY(refreshes > 0);
    QVERIFY(f.window->isWindowModified());
}

void TstWindowDocument::noticeDockFiltersAndState()
{
    QStringList shownOrders;
    {
        WindowFixture f;
        QCOMPARE(f.window->noticeDock()->objectName(), QStringLiteral("Notice List"));
        QCOMPARE(f.window->noticeListToggleAction()->text(), QStringLiteral("&Notice List"));
        // Applies stored filter state, which init has cleared, before the open.
        f.window->restoreSettings();
        QVERIFY_VX(f.open(QStringLiteral("doc.tcfg"), everyNotice));

        int updates = 0;
        // Each refresh adds 1 when it carries five notices and 100 otherwise, so a total of 1
        // means one refresh with the full set.
        connect(f.window.get(), &VxMainWindowExt::onNoticesUpdated, this,
                [&updates](VxNotices& notices) { updates += notices.size() == 5 ? 1 : 100; });
        f.window->refreshState();
        QCOMPARE(updates, 1);
        QCOMPARE(int(f.window->notices().size()), 5);
        // With an error among the five, currentNotices() gives the error type.
        QCOMPARE(f.window->currentNotices(), policyErrorNoticeType());

        VxNoticeSetView* view = f.window->noticeView();
        const QList<QAction*> filters = filterActions(view);
        QStringList names;
        for (const QAction* action : filters)
            names << action->text();
        // Five notices give four filter buttons, each counting one notice, and four top-level
        // rows.
        QCOMPARE(names, QStringList({"1 Error", "1 Warning", "1 Task", "1 Info"}));
        auto* tree = view->findChild<QTreeWidget*>(QStringLiteral("TEST_VIEW"));
        QCOMPARE(tree->topLevelItemCount(), 4);

        // Turning off the Error and Info filters leaves two rows shown.
        filters.at(0)->trigger();
        filters.at(3)->trigger();
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            if (!tree->topLevelItem(row)->isHidden())
                shownOrders << tree->topLevelItem(row)->text(2);
        }
        QCOMPARE(shownOrders.size(), 2);
        QVERIFY(f.window->close());
        // On close the two hidden filters are stored as a list of values, sorted here because
        // their order may vary.
        QStringList hidden = VxMainWindow::settings()->value(QStringLiteral("VxNoticeSetView/filters")).toStringList();
        hidden.sort();
        QCOMPARE(hidden, QStringList({"10", "40"}));
    }
    // A new window reads the stored filters: Error and Info stay off, Warning stays on.
    WindowFixture again;
    again.window->restoreSettings();
    QVERIFY_VX(again.open(QStringLiteral("doc.tcfg"), everyNotice));
    const QList<QAction*> filters = filterActions(again.window->noticeView());
    QCOMPARE(filters.at(0)->isChecked(), false);
    QCOMPARE(filters.at(1)->isChecked(), true);
    QCOMPARE(filters.at(3)->isChecked(), false);
}

void TstWindowDocument::noticeLeadsToItsField()
{
    WindowFixture f;
    // An address of 6 gives exactly one notice, so the tree has one row.
    QVERIFY_VX(f.open(QStringLiteral("doc.tcfg"), [](DemoConfiguration& values) { values.address.setValue(6u); }));
    QVERIFY(showAndActivate(f.window.get()));
    auto* tree = f.window->noticeView()->findChild<QTreeWidget*>(QStringLiteral("TEST_VIEW"));
    QCOMPARE(tree->topLevelItemCount(), 1);
    const QRect row = tree->visualItemRect(tree->topLevelItem(0));
    // A widget double click in QTest is the second click alone.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    // The double click asks to go to the address field, shows tab 1 and moves the focus there; the
    // focus may arrive later, hence QTRY.
    QCOMPARE(f.window->gotoTargets, QStringList {"target|address"});
    QCOMPARE(f.window->tabs()->currentIndex(), 1);
    QTRY_VERIFY(f.window->addressEdit()->hasFocus());
}

void TstWindowDocument::resetViewRestoresTheStartLayout()
{
    WindowFixture f;
    VxCommandLineParser parser(QStringLiteral("Demo"), false, QDir(f.dir.path()));
    // Initializing sets up the start layout that the reset restores.
    f.window->initialize(qApp, parser, true, false);
    QVERIFY(showAndActivate(f.window.get()));

    // Moving the dock and hiding the tool bar change the layout away from the start.
    f.window->addDockWidget(Qt::TopDockWidgetArea, f.window->noticeDock());
    f.window->mainToolBar()->hide();
    QCOMPARE(f.window->dockWidgetArea(f.window->noticeDock()), Qt::TopDockWidgetArea);

    // The window's context menu ends with a separator and then the reset action.
    std::unique_ptr<QMenu> popup(f.window->createPopupMenu());
    const QList<QAction*> entries = popup->actions();
    QCOMPARE(entries.last(), f.window->resetViewAction());
    QVERIFY(entries.at(entries.size() - 2)->isSeparator());
    entries.last()->trigger();

    // The reset puts the dock back at the bottom and shows the tool bar again.
    QCOMPARE(f.window->dockWidgetArea(f.window->noticeDock()), Qt::BottomDockWidgetArea);
    QVERIFY(f.window->mainToolBar()->isVisible());
}

void TstWindowDocument::hiddenChordIcons_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("styleIcon");

    // Each hidden action's object name and the style icon it should carry.
    QTest::newRow("parameters") << "actionShowAppParam" << int(QStyle::SP_FileDialogStart);
    QTest::newRow("debug") << "actionDebugFunction" << int(QStyle::SP_FileDialogContentsView);
}

// The chord actions' style icons are made at their first use; they are the style's own.
void TstWindowDocument::hiddenChordIcons()
{
    QFETCH(QString, action);
    QFETCH(int, styleIcon);

    WindowFixture f;
    auto* target = f.window->findChild<QAction*>(action);
    QVERIFY(target);
    QVERIFY(!target->icon().isNull());
    // Icons cannot be compared directly, so sizes and the pictures at 16 and 32 pixels are
    // compared instead.
    const QIcon expected = f.window->style()->standardIcon(QStyle::StandardPixmap(styleIcon));
    QCOMPARE(target->icon().availableSizes(), expected.availableSizes());
    for (int size : {16, 32})
        QCOMPARE(target->icon().pixmap(size).toImage(), expected.pixmap(size).toImage());
}

void TstWindowDocument::hiddenChords_data()
{
    QTest::addColumn<QString>("chord");
    QTest::addColumn<QString>("action");

    // The chords have three or four steps; each must trigger its action exactly once.
    QTest::newRow("parameters") << "Ctrl+Shift+A,Ctrl+Shift+R,Ctrl+Shift+G"
                                << "actionShowAppParam";
    QTest::newRow("copy") << "Ctrl+Shift+C,Ctrl+Shift+O,Ctrl+Shift+N,Ctrl+Shift+F"
                          << "actionCopyConfig";
    QTest::newRow("paste") << "Ctrl+Shift+P,Ctrl+Shift+A,Ctrl+Shift+S,Ctrl+Shift+T"
                           << "actionPasteConfig";
    QTest::newRow("debug") << "Ctrl+Shift+D,Ctrl+Shift+E,Ctrl+Shift+B,Ctrl+Shift+G"
                           << "actionDebugFunction";
}

void TstWindowDocument::hiddenChords()
{
    QFETCH(QString, chord);
    QFETCH(QString, action);

    WindowFixture f;
    QVERIFY_VX(f.open(QStringLiteral("doc.tcfg")));
    QVERIFY(showAndActivate(f.window.get()));
    auto* target = f.window->findChild<QAction*>(action);
    QVERIFY(target);
    // The action belongs to the window itself, so its shortcut works without being in a menu.
    QVERIFY(f.window->actions().contains(target));
    QSignalSpy triggered(target, &QAction::triggered);

    // An empty clipboard, so the copy check sees only what the copy wrote.
    QApplication::clipboard()->clear();
    // The parameters action shows a box starting with this text.
    if (action == QLatin1String("actionShowAppParam"))
        f.dialogs.answer(QMessageBox::Ok, QStringLiteral("Program starts with command line:\n"));
    if (action == QLatin1String("actionPasteConfig")) {
        // The paste chord needs a document on the clipboard, with retries set to 6 so the paste
        // shows.
        DemoConfiguration values;
        values.retries.setValue(6u);
        QApplication::clipboard()->setText(
            DemoFileManager::clipboardText(DemoFileManager::documentBytes(values, currentRecord())));
    }

    QTest::keySequence(f.window.get(), QKeySequence(chord));
    QCOMPARE(triggered.size(), 1);
    if (action == QLatin1String("actionCopyConfig"))
        QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("<?xml")));
    if (action == QLatin1String("actionPasteConfig"))
        QCOMPARE(f.window->retriesSpin()->value(), 6);
}

void TstWindowDocument::undoThroughTheWindow()
{
    WindowFixture f;
    QVERIFY_VX(f.open(QStringLiteral("doc.tcfg")));
    QVERIFY(showAndActivate(f.window.get()));

    // Three edits in three fields make three undo steps.
    typeInto(f.window->addressEdit(), QStringLiteral("0x2000"));
    const QByteArray afterFirst = f.manager().serialize().value();
    QVERIFY(afterFirst.contains("0x2000"));
    typeInto(f.window->commentEdit(), QStringLiteral("second"));
    typeInto(f.window->retriesSpin(), QStringLiteral("9"));
    QCOMPARE(f.window->undoStack()->count(), 3);

    // Two undos go back to the state after the first edit: comment and retries return to the
    // document's values.
    QTest::keySequence(f.window.get(), QKeySequence::Undo);
    QTest::keySequence(f.window.get(), QKeySequence::Undo);
    QCOMPARE(f.manager().serialize().value(), afterFirst);
    QCOMPARE(f.window->commentEdit()->text(), QStringLiteral("Demo"));
    QCOMPARE(f.window->retriesSpin()->value(), 3);
    QVERIFY(f.window->isWindowModified());

    // The third undo reaches the state as opened, so the modified mark goes.
    QTest::keySequence(f.window.get(), QKeySequence::Undo);
    QVERIFY(!f.window->isWindowModified());
}

void TstWindowDocument::noUndoStackWhenDisabled()
{
    DemoSwitches switches;
    switches.undo = false;
    WindowFixture f(switches);
    // Without undo there is no stack and the Edit menu stays empty, yet edits still mark the
    // window modified.
    QVERIFY(!f.window->undoStack());
    QVERIFY(f.window->editMenu()->actions().isEmpty());
    QVERIFY_VX(f.open(QStringLiteral("doc.tcfg")));
    typeInto(f.window->commentEdit(), QStringLiteral("no history"));
    QVERIFY(f.window->isWindowModified());
}

void TstWindowDocument::persistentUndoHistory()
{
    DemoSwitches switches;
    switches.undoPersistent = true;
    {
        WindowFixture f(switches);
        QVERIFY_VX(f.open(QStringLiteral("doc.tcfg")));
        // Restored after the open, so the steps below are recorded against this document.
        f.window->restoreUndoStorage();
        typeInto(f.window->commentEdit(), QStringLiteral("kept"));
        typeInto(f.window->retriesSpin(), QStringLiteral("4"));
        // The close asks about the modified document and is answered No.
        f.dialogs.answer(QMessageBox::No, QStringLiteral("modified"));
        QVERIFY(f.window->close());
    }
    // The close left the history on disk.
    QVERIFY(QFile::exists(storagePath()));

    WindowFixture g(switches);
    g.window->restoreUndoStorage();
    // A new window gets both steps back and shows the state after them.
    QCOMPARE(g.window->undoStack()->count(), 2);
    QCOMPARE(g.window->retriesSpin()->value(), 4);
    // Undoing the last step restores retries 3 and leaves the earlier comment edit.
    g.window->undoStack()->undo();
    QCOMPARE(g.window->retriesSpin()->value(), 3);
    QCOMPARE(g.window->commentEdit()->text(), QStringLiteral("kept"));

    // Not in the mode that opens a missing file as new.
    WindowFixture h(switches);
    // In the mode that opens a missing file as new, nothing is restored.
    h.manager().setCreateIfMissing(true);
    h.window->restoreUndoStorage();
    QCOMPARE(h.window->undoStack()->count(), 0);
}

QTEST_MAIN(TstWindowDocument)
#include "tst_windowdocument.moc"
