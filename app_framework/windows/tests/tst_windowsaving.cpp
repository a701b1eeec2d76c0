/*
 * Drives the demo main window through saving, exporting, importing and closing. WindowFixture
 * opens a document in a temporary folder, and ScriptedDialogs holds queued answers for the dialogs
 * each action raises. Because the dialogs are scripted, every test queues its answers before
 * triggering the action. It then checks the returned status, the files on disk, the modified flag
 * and the requests the dialogs recorded. Each data-driven test pairs a _data table with a runner
 * that fetches its columns.
 */
#include "app_framework/windows/tests/demo/demofixture.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QAction>
#include <QSettings>
#include <QtTest>

using namespace demo;
using vxtest::ScriptedDialogs;

namespace {

// Text of the single notice that misalign produces; tests match notice boxes against it, including
// the notice question that follows the changed-on-disk question.
const QString misaligned = QStringLiteral("Address 0x1002 is not aligned to 4 bytes.");

// Edit hook for open and writeDocument: it sets the address to the unaligned value named in
// misaligned, so the opened document carries exactly that error notice.
void misalign(DemoConfiguration& values)
{
    values.address.setValue(0x1002u);
}

} // namespace

class TstWindowSaving : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void saveStatuses_data();
    void saveStatuses();
    void designFileOnlyForTheDocument();
    void noticeQuestion_data();
    void noticeQuestion();
    void changedOnDiskAskedFirst_data();
    void changedOnDiskAskedFirst();
    void closePrompt_data();
    void closePrompt();
    void importKeepsTheFile();
    void titleAndActionsFollowTheDocument();
};

void TstWindowSaving::initTestCase()
{
    // Points QStandardPaths at test locations, so settings the window writes stay out of the
    // user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TstWindowSaving::init()
{
    // Runs before every test function, so none sees geometry or recent files left by another;
    // closePrompt relies on this to tell whether a close wrote settings.
    VxMainWindow::settings()->clear();
}

void TstWindowSaving::saveStatuses_data()
{
    QTest::addColumn<bool>("hasPath");
    QTest::addColumn<QString>("answer"); // the save dialog's answer; "-": no dialog
    QTest::addColumn<QString>("generatorFailure");
    QTest::addColumn<bool>("designFile");
    // Status values as the rows use them: 0 saved, 1 cannot write, 2 code generation failed, 3
    // design file failed, 4 cancelled.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("written"); // file that then holds the edit
    QTest::addColumn<QString>("box"); // start of the box shown; empty: none
    QTest::addColumn<bool>("stillModified");

    // The document already has a path, so saveConfig writes doc.tcfg directly and no file dialog
    // is expected, hence "-".
    QTest::newRow("saved") << true << "-"
                           << "" << true << 0 << "doc.tcfg"
                           << "" << false;
    QTest::newRow("dialog cancelled") << false << ""
                                      << "" << true << 4 << ""
                                      << "" << true;
    QTest::newRow("extension added") << false << "x"
                                     << "" << true << 0 << "x.tcfg"
                                     << "" << false;
    // Not "X.TCFG.tcfg"; the manager then writes its own extension.
    QTest::newRow("extension in other case kept") << false << "X.TCFG"
                                                  << "" << true << 0 << "X.tcfg"
                                                  << "" << false;
    QTest::newRow("cannot write") << false << "plain/x.tcfg"
                                  << "" << true << 1 << ""
                                  << "Failed to save the configuration.\n"
                                  << true;
    // The document itself is written, but the failing design file gives status 3 and leaves the
    // document modified.
    QTest::newRow("design file not written")
        << true << "-"
        << "" << false << 3 << "doc.tcfg"
        << "Failed to save the design.nimbar file.\nSaving the design.nimbar file failed." << true;
    // doc.tcfg still gets the edit; only the generator fails, giving status 2, and the expected
    // box text is the start of the rich-text warning.
    QTest::newRow("code generation failed")
        << true << "-"
        << "generator broke" << true << 2 << "doc.tcfg"
        << "<p>File successfully saved but there were errors generating the configuration code.</p>" << true;
}

void TstWindowSaving::saveStatuses()
{
    QFETCH(bool, hasPath);
    QFETCH(QString, answer);
    QFETCH(QString, generatorFailure);
    QFETCH(bool, designFile);
    QFETCH(int, status);
    QFETCH(QString, written);
    QFETCH(QString, box);
    QFETCH(bool, stillModified);

    // Each row gets a fresh fixture and folder, so files from one row cannot satisfy the file
    // listing of another.
    WindowFixture f;
    // A file where a folder is needed: nothing can be written below it.
    writeDocument(f.path(QStringLiteral("plain")));
    if (hasPath)
        QVERIFY_VX(f.open(QStringLiteral("doc.tcfg")));
    else
        f.window->startWithoutFile();
    // This is the edit each row later looks for as "retries":7 in the written file.
    typeInto(f.window->retriesSpin(), QStringLiteral("7"));
    QVERIFY(f.values().isModified());

    // Only the status 2 row sets a failure text; the others leave it empty.
    f.document.generator.failure = generatorFailure;
    f.window->designFileSaves = designFile;
    // Answers must be queued before saveConfig runs. An empty answer is handed over as a null
    // QString, which the "dialog cancelled" row expects to end in status 4 with nothing written.
    if (answer != QLatin1String("-"))
        f.dialogs.answerFileName(answer.isEmpty() ? QString() : f.path(answer));
    // Only rows that expect a box queue an Ok for it, matched by the start of its text, so
    // showSaveResult below finds its answer.
    if (!box.isEmpty())
        f.dialogs.answer(QMessageBox::Ok, box);

    // The status is compared before showSaveResult, keeping what saveConfig returns apart from
    // what the box shows.
    const VxSaveResult result = f.window->saveConfig();
    QCOMPARE(result.status, status);
    f.window->showSaveResult(result);

    if (answer != QLatin1String("-")) {
        // The file dialog comes first, because every box follows the save.
        const ScriptedDialogs::Request dialog = f.dialogs.requests().first();
        QCOMPARE(dialog.kind, ScriptedDialogs::Kind::SaveFileName);
        QCOMPARE(dialog.title, QStringLiteral("Save Configuration File"));
        QCOMPARE(dialog.filter, QStringLiteral("Configurator files (*.tcfg);;All files (*.*)"));
    }
    // Lists files ending in .tcfg in any case and drops "plain". For "extension in other case
    // kept" the list must then be exactly X.tcfg.
    QStringList documents = QDir(f.dir.path()).entryList(QDir::Files);
    documents.removeAll(QStringLiteral("plain"));
    documents
        = documents.filter(QRegularExpression(QStringLiteral("\\.tcfg$"), QRegularExpression::CaseInsensitiveOption));
    QCOMPARE(documents, written.isEmpty() ? QStringList() : QStringList {written});
    if (!written.isEmpty()) {
        QVERIFY(readFile(f.path(written)).contains("\"retries\":7"));
        // After a successful write the manager points at the new file, and that file heads the
        // recent files list.
        QCOMPARE(f.manager().absoluteFilePath(), f.path(written));
        QCOMPARE(f.window->recentFiles().value(0), f.manager().filePath());
    }
    QCOMPARE(f.values().isModified(), stillModified);
    // Only status 2 may leave the code generation flag set; every other row must find it false.
    QCOMPARE(f.window->codeGenerationFailed(), status == 2);
    if (status == 2) {
        // The box's details carry the generator's own failure text.
        QCOMPARE(f.dialogs.last().icon, QMessageBox::Warning);
        QCOMPARE(f.dialogs.last().details, generatorFailure);
    }
}

// saveConfigAs(true) exports a copy and saveConfigAs(false) renames the document. With
// designFileSaves false, only the rename is expected to fail, because only it needs the design
// file.
void TstWindowSaving::designFileOnlyForTheDocument()
{
    WindowFixture f;
    QVERIFY_VX(f.open(QStringLiteral("doc.tcfg")));
    typeInto(f.window->retriesSpin(), QStringLiteral("7"));
    f.window->designFileSaves = false;

    // An exported copy has no design file of its own: its failure does not count.
    f.dialogs.answerFileName(f.path(QStringLiteral("copy.tcfg")));
    const VxSaveResult exported = f.window->saveConfigAs(true);
    QCOMPARE(exported.status, VxSaveResult::Saved);
    // The export does not clear the modified flag of the document.
    QVERIFY(f.values().isModified());

    // Saving the document under a new name does need it.
    f.dialogs.answerFileName(f.path(QStringLiteral("other.tcfg")));
    const VxSaveResult saved = f.window->saveConfigAs(false);
    // Status 3, as in saveStatuses; the failed rename also keeps the new path out of the recent
    // files.
    QCOMPARE(saved.status, 3);
    QCOMPARE(saved.error.message(), QStringLiteral("Saving the design.nimbar file failed."));
    QVERIFY(!f.window->recentFiles().contains(f.manager().filePath()));
}

void TstWindowSaving::noticeQuestion_data()
{
    QTest::addColumn<bool>("block");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("exportCopy");
    QTest::addColumn<int>("answer"); // to the notice question; NoButton: no question
    QTest::addColumn<QString>("text"); // of the notice box
    QTest::addColumn<bool>("written");

    // The notice box lists the one numbered error from misalign, then ends with a line that
    // depends on the switches and the action.
    const QString notices = QStringLiteral("The configuration contains errors:\n1. Error: ") + misaligned;
    QTest::newRow("save, yes") << false << true << false << int(QMessageBox::Yes)
                               << notices + "\nDo you want to save the configuration?" << true;
    QTest::newRow("save, no") << false << true << false << int(QMessageBox::No)
                              << notices + "\nDo you want to save the configuration?" << false;
    QTest::newRow("export, yes") << false << true << true << int(QMessageBox::Yes)
                                 << notices + "\nDo you want to export the configuration?" << true;
    // blockSaveOnNotices turns the question into a Critical box with only Ok, and nothing is
    // saved.
    QTest::newRow("blocked") << true << true << false << int(QMessageBox::Ok)
                             << notices + "\nPlease fix them in order to save the configuration." << false;
    // With confirmation off no box is raised, and the save is written despite the error.
    QTest::newRow("not asked") << false << false << false << int(QMessageBox::NoButton) << "" << true;
}

void TstWindowSaving::noticeQuestion()
{
    QFETCH(bool, block);
    QFETCH(bool, confirm);
    QFETCH(bool, exportCopy);
    QFETCH(int, answer);
    QFETCH(QString, text);
    QFETCH(bool, written);

    DemoSwitches switches;
    switches.blockSaveOnNotices = block;
    switches.confirmSaveOnNotices = confirm;
    WindowFixture f(switches);
    QVERIFY_VX(f.open(QStringLiteral("doc.tcfg"), misalign));
    typeInto(f.window->retriesSpin(), QStringLiteral("7"));

    if (answer != QMessageBox::NoButton)
        f.dialogs.answer(QMessageBox::StandardButton(answer));
    // An export needs a file name only once the question is answered yes. "copy" has no extension,
    // yet the check below reads copy.tcfg.
    if (exportCopy && written)
        f.dialogs.answerFileName(f.path(QStringLiteral("copy")));
    (exportCopy ? f.window->exportAction() : f.window->saveAction())->trigger();

    if (answer != QMessageBox::NoButton) {
        const ScriptedDialogs::Request box = f.dialogs.requests().first();
        QCOMPARE(box.text, text);
        QCOMPARE(box.icon, block ? QMessageBox::Critical : QMessageBox::Warning);
        QCOMPARE(box.buttons,
                 block ? QMessageBox::StandardButtons(QMessageBox::Ok)
                       : QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    }
    const QString target = f.path(exportCopy ? QStringLiteral("copy.tcfg") : QStringLiteral("doc.tcfg"));
    QCOMPARE(readFile(target).contains("\"retries\":7"), written);
    // An export leaves the document where it was, still modified.
    QCOMPARE(f.manager().absoluteFilePath(), f.path(QStringLiteral("doc.tcfg")));
    // The window stays modified after an export, or when nothing was written.
    QCOMPARE(f.window->isWindowModified(), !written || exportCopy);
}

void TstWindowSaving::changedOnDiskAskedFirst_data()
{
    QTest::addColumn<bool>("saveAs");
    QTest::addColumn<int>("rewrite"); // answer to the date question; NoButton: not asked
    QTest::addColumn<bool>("written");

    // The date question comes before the notice question, so Cancel leaves the notice box unasked
    // and unanswered.
    QTest::newRow("cancel stops before the notices") << false << int(QMessageBox::Cancel) << false;
    QTest::newRow("ok goes on to the notices") << false << int(QMessageBox::Ok) << true;
    QTest::newRow("save as does not ask") << true << int(QMessageBox::NoButton) << true;
}

void TstWindowSaving::changedOnDiskAskedFirst()
{
    QFETCH(bool, saveAs);
    QFETCH(int, rewrite);
    QFETCH(bool, written);

    WindowFixture f;
    QVERIFY_VX(f.open(QStringLiteral("doc.tcfg"), misalign));
    const QString path = f.path(QStringLiteral("doc.tcfg"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Moves the modification time an hour ahead, so it no longer matches the time seen when
        // the fixture opened the file, and isFileChangedOnDisk reports a change.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    }
    QVERIFY(f.manager().isFileChangedOnDisk());
    typeInto(f.window->retriesSpin(), QStringLiteral("7"));

    // Answers are queued in the order the boxes appear: first the date question with the full
    // path, then the notice question, matched by misaligned.
    if (rewrite != QMessageBox::NoButton)
        f.dialogs.answer(QMessageBox::StandardButton(rewrite),
                         QStringLiteral("Date/time of file '%1' changed. Rewrite anyway?").arg(path));
    if (written)
        f.dialogs.answer(QMessageBox::Yes, misaligned);
    // Save As writes a new file, so no date question is raised; only the file name and the notice
    // question are answered.
    if (saveAs)
        f.dialogs.answerFileName(f.path(QStringLiteral("other.tcfg")));
    (saveAs ? f.window->saveAsAction() : f.window->saveAction())->trigger();

    const QString target = saveAs ? f.path(QStringLiteral("other.tcfg")) : path;
    QCOMPARE(readFile(target).contains("\"retries\":7"), written);
}

void TstWindowSaving::closePrompt_data()
{
    QTest::addColumn<bool>("generationFailedBefore");
    QTest::addColumn<bool>("editAfter");
    QTest::addColumn<QList<int>>("answers"); // in the order the questions come
    QTest::addColumn<bool>("designFile");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("written"); // the last edit reached the file

    using L = QList<int>;
    QTest::newRow("yes") << false << true << L {QMessageBox::Yes} << true << true << true;
    QTest::newRow("no") << false << true << L {QMessageBox::No} << true << true << false;
    QTest::newRow("cancel") << false << true << L {QMessageBox::Cancel} << true << false << false;
    // With the design file failing, Yes is followed by a failure box answered Ok and the window
    // stays open, although doc.tcfg already holds the edit, as in "design file not written".
    QTest::newRow("yes, save fails") << false << true << L {QMessageBox::Yes, QMessageBox::Ok} << false << false
                                     << true;
    // Without an edit there is nothing to ask, so the close goes through and the file keeps its
    // content.
    QTest::newRow("unmodified") << false << false << L() << true << true << true;
    // After a failed code generation the edits made since still get the save question.
    QTest::newRow("generation failed, then edited: yes, no")
        << true << true << L {QMessageBox::Yes, QMessageBox::No} << true << true << false;
    QTest::newRow("generation failed, then edited: yes, yes")
        << true << true << L {QMessageBox::Yes, QMessageBox::Yes} << true << true << true;
    // After a failed generation with a later edit, No on the first question keeps the window open
    // and the edit unsaved.
    QTest::newRow("generation failed: no") << true << true << L {QMessageBox::No} << true << false << false;
    QTest::newRow("generation failed, unmodified: yes")
        << true << false << L {QMessageBox::Yes} << true << true << true;
}

void TstWindowSaving::closePrompt()
{
    QFETCH(bool, generationFailedBefore);
    QFETCH(bool, editAfter);
    QFETCH(QList<int>, answers);
    QFETCH(bool, designFile);
    QFETCH(bool, closed);
    QFETCH(bool, written);

    WindowFixture f;
    QVERIFY_VX(f.open(QStringLiteral("doc.tcfg")));
    const QString path = f.path(QStringLiteral("doc.tcfg"));
    // The window is shown so that close() can really hide it; its visibility is checked
    // afterwards.
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

    // Saves a first edit while the generator fails, which sets codeGenerationFailed. The failure
    // is then cleared, so the save made at close succeeds.
    if (generationFailedBefore) {
        typeInto(f.window->retriesSpin(), QStringLiteral("5"));
        f.document.generator.failure = QStringLiteral("generator broke");
        f.dialogs.answer(QMessageBox::Ok, QStringLiteral("errors generating"));
        f.window->saveAction()->trigger();
        QVERIFY(f.window->codeGenerationFailed());
        f.document.generator.failure.clear();
    }
    if (editAfter)
        typeInto(f.window->retriesSpin(), QStringLiteral("7"));
    f.window->designFileSaves = designFile;
    // Answers are queued in the order the questions come.
    for (int answer : qAsConst(answers))
        f.dialogs.answer(QMessageBox::StandardButton(answer));

    QCOMPARE(f.window->close(), closed);
    QCOMPARE(f.window->isVisible(), !closed);
    // Without a later edit, only the presence of the retries key is checked, which the opened file
    // already has.
    QCOMPARE(readFile(path).contains(editAfter ? "\"retries\":7" : "\"retries\":"), written);
    // Settings are written only by a close that happens.
    QCOMPARE(VxMainWindow::settings()->contains(QStringLiteral("VxMainWindow/geometry")), closed);
    // Request 0 is the "errors generating" box from the failing save, so request 1 is the first
    // close question.
    if (generationFailedBefore)
        QVERIFY(f.dialogs.requests().at(1).text.startsWith(QStringLiteral("Code generation failed on the last save.")));
}

// Import loads the values of other.tcfg into the open document. The manager stays on doc.tcfg and
// the window becomes modified, so the imported values still have to be saved.
void TstWindowSaving::importKeepsTheFile()
{
    WindowFixture f;
    QVERIFY_VX(f.open(QStringLiteral("doc.tcfg")));
    writeDocument(f.path(QStringLiteral("other.tcfg")), [](DemoConfiguration& values) { values.retries.setValue(9u); });

    f.dialogs.answerFileName(f.path(QStringLiteral("other.tcfg")));
    f.window->importAction()->trigger();
    QCOMPARE(f.dialogs.last().title, QStringLiteral("Import Configuration File"));
    // The import dialog opens in the folder of the current document.
    QCOMPARE(f.dialogs.last().startPath, f.dir.path());
    QCOMPARE(f.window->retriesSpin()->value(), 9);
    QCOMPARE(f.manager().absoluteFilePath(), f.path(QStringLiteral("doc.tcfg")));
    QVERIFY(f.window->isWindowModified());
}

void TstWindowSaving::titleAndActionsFollowTheDocument()
{
    WindowFixture f;
    DemoMainWindow& w = *f.window;
    const QString app = QGuiApplication::applicationDisplayName();
    // Encodes the enabled state of six actions, in this order, as a string of 1 and 0, so each
    // state change is one comparison.
    const auto enabled = [&w] {
        QString states;
        for (QAction* action : {w.closeAction(), w.saveAction(), w.saveAsAction(), w.importAction(), w.exportAction(),
                                w.openInExplorerAction()})
            states += action->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return states;
    };

    QVERIFY_VX(f.open(QStringLiteral("doc.tcfg")));
    QCOMPARE(w.windowTitle(), QStringLiteral("%1[*] - %2").arg(f.path(QStringLiteral("doc.tcfg")), app));
    QCOMPARE(enabled(), QStringLiteral("111111"));
    QVERIFY(!w.isWindowModified());

    typeInto(w.retriesSpin(), QStringLiteral("4"));
    QVERIFY(w.isWindowModified());

    // Lets the folder URL open without side effects while the request is still recorded for the
    // check.
    f.dialogs.acceptUrl();
    w.openInExplorerAction()->trigger();
    QCOMPARE(f.dialogs.last().url, QUrl::fromLocalFile(f.dir.path()));

    // New asks about the modified document; No drops the edit without saving it.
    f.dialogs.answer(QMessageBox::No, QStringLiteral("modified"));
    w.newAction()->trigger();
    QCOMPARE(w.windowTitle(), QStringLiteral("Untitled[*] - %1").arg(app));
    // An untitled document has no folder, so only open-in-explorer turns off.
    QCOMPARE(enabled(), QStringLiteral("111110"));
    QVERIFY(!w.isWindowModified());

    w.closeAction()->trigger();
    // Closing the document disables all six actions.
    QCOMPARE(enabled(), QStringLiteral("000000"));
    QVERIFY(!f.manager().isOpen());
}

QTEST_MAIN(TstWindowSaving)
#include "tst_windowsaving.moc"
