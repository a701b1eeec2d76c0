/*
 * Tests VxFileManager's open, new, close, save and undo flows through FakeFileManager, a subclass
 * whose load, request, create, close and save hooks log each call in calls and return results a
 * test sets beforehand. vxtest::ScriptedDialogs is given the answers for the message boxes and
 * file dialogs a flow raises and keeps what each one asked, so a test can check title, buttons,
 * filter and start folder. init() makes a fresh temporary directory and a CurrentFolder on it for
 * each test and cleanup() deletes both, so relative names in a test resolve inside that directory.
 * A typical test touches and opens a file, clears calls, runs one flow, then compares the hook
 * sequence, file name, modified state and undo stack.
 */
#include "testsupport/toolkit/currentfolder.h"
#include "testsupport/toolkit/scripteddialogs.h"
#include "xml_documents/files/vxfiledialogs.h"
#include "xml_documents/files/vxfilemanager.h"

#include <QAction>
#include <QLineEdit>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QtTest>

using namespace nimbar::config_toolkit;

namespace {

// The filter the fake reports; the dialog tests check that it reaches the open and save dialogs
// unchanged.
const QString filter = QStringLiteral("Test documents (*.xml)");

// Records what the flows ask of a concrete manager and answers as configured.
class FakeFileManager : public VxFileManager
{
public:
    // The window goes to VxFileDialogs; only focusedEditorCommitsFirst passes one.
    explicit FakeFileManager(QWidget* window = nullptr)
        : VxFileManager(new VxFileDialogs(window), new QUndoStack)
    { }

    QString fileDialogFilter() const override { return filter; }

    // Each result field is what the matching hook returns, so a row can make a single step of a
    // flow fail.
    bool loadResult = true;
    int requestResult = QDialog::Accepted;
    QString requestPath; // empty: the suggested path
    bool createResult = true;
    bool closeResult = true;
    bool saveResult = true;
    // One "verb path" entry per hook call, in call order; tests clear it after setup so only the
    // flow under test is compared.
    QStringList calls;

    // A change that makes the document differ from its file.
    void edit() { undoStack()->push(new QUndoCommand(QStringLiteral("edit"))); }

protected:
    bool loadFile(const QString& path) override
    {
        calls << QStringLiteral("load ") + path;
        return loadResult;
    }
    // The returned request carries requestResult as its dialog code, and requestPath, or the
    // suggested path when requestPath is empty.
    std::unique_ptr<VxNewFileRequest> requestNewFile(const QString& suggestedPath) override
    {
        calls << QStringLiteral("request ") + suggestedPath;
        return std::make_unique<VxNewFileRequest>(requestResult, requestPath.isEmpty() ? suggestedPath : requestPath);
    }
    // An empty string reports a failed creation; on success the requested path comes back.
    QString createNewFile(std::unique_ptr<VxNewFileRequest> request) override
    {
        calls << QStringLiteral("create ") + request->path;
        return createResult ? request->path : QString();
    }
    bool closeDocument() override
    {
        calls << QStringLiteral("close");
        return closeResult;
    }
    // The second argument is ignored; only the path is logged.
    bool saveFile(const QString& path, bool) override
    {
        calls << QStringLiteral("save ") + path;
        return saveResult;
    }
};

// Creates the parent folders and an empty file; the QFile closes when it leaves scope.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

} // namespace

class TstFileManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void closeWithoutFile();
    void closeModified_data();
    void closeModified();
    void openExisting();
    void openMissing_data();
    void openMissing();
    void openWithDialog_data();
    void openWithDialog();
    void newFile_data();
    void newFile();
    void saveAs_data();
    void saveAs();
    void relativePathSavesTheOpenedFile();
    void clearUndoHistoryEmitsNoChange();
    void undoLimitAndActions();
    void focusedEditorCommitsFirst();

private:
    // Owned by the test object and rebuilt for every test function by init().
    QTemporaryDir* m_dir = nullptr;
    vxtest::CurrentFolder* m_folder = nullptr;
    // Absolute path of a name inside this test's temporary directory.
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TstFileManager::init()
{
    m_dir = new QTemporaryDir;
    m_folder = new vxtest::CurrentFolder(m_dir->path());
}

void TstFileManager::cleanup()
{
    // m_folder goes first, while the directory it points at still exists.
    delete m_folder;
    delete m_dir;
}

void TstFileManager::closeWithoutFile()
{
    vxtest::ScriptedDialogs dialogs;
    FakeFileManager manager;
    manager.edit();
    // With no file name the close succeeds at once even though the document was edited: no
    // question is asked and no hook runs, not even closeDocument.
    QVERIFY(manager.closeFile());
    QVERIFY(manager.calls.isEmpty());
    QCOMPARE(dialogs.requests().size(), 0);
}

void TstFileManager::closeModified_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saves");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("calls");

    // "{dir}" is replaced with the temporary directory in closeModified, since that path is only
    // known once init() has run.
    const QString document = QStringLiteral("{dir}/doc.xml");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true << true
                         << QStringList {QStringLiteral("save ") + document, QStringLiteral("close")};
    // When the save fails the close stops there: closeDocument is never called and closeFile
    // returns false.
    QTest::newRow("yes, save fails") << int(QMessageBox::Yes) << false << false
                                     << QStringList {QStringLiteral("save ") + document};
    QTest::newRow("no") << int(QMessageBox::No) << true << true << QStringList {QStringLiteral("close")};
    // Cancel runs no hook at all.
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << true << false << QStringList();
}

void TstFileManager::closeModified()
{
    QFETCH(int, answer);
    QFETCH(bool, saves);
    QFETCH(bool, closed);
    QFETCH(QStringList, calls);

    // The question's title is expected to be this display name.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Test Tool"));
    touch(path(QStringLiteral("doc.xml")));
    vxtest::ScriptedDialogs dialogs;
    FakeFileManager manager;
    QVERIFY(manager.openFile(path(QStringLiteral("doc.xml"))));
    manager.edit();
    // Clearing the log after opening leaves only the close flow's calls to compare.
    manager.calls.clear();
    manager.saveResult = saves;

    // The answer is queued before closeFile raises the question.
    dialogs.answer(QMessageBox::StandardButton(answer), QStringLiteral("doc.xml has been modified."));
    QCOMPARE(manager.closeFile(), closed);
    QCOMPARE(manager.calls, calls.replaceInStrings(QLatin1String("{dir}"), m_dir->path()));
    const auto question = dialogs.last();
    QCOMPARE(question.title, QStringLiteral("Test Tool"));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(question.defaultButton, QMessageBox::Yes);
    // A close clears the name and the undo history; a cancelled or failed close keeps both.
    QCOMPARE(manager.fileName(), closed ? QString() : path(QStringLiteral("doc.xml")));
    QCOMPARE(manager.undoStack()->count(), closed ? 0 : 1);
    // The document stays modified only when it stayed open without a successful save: "yes, save
    // fails" and "cancel" give true, the two closing rows false.
    QCOMPARE(manager.isModified(), !closed && !(saves && answer == QMessageBox::Yes));
}

void TstFileManager::openExisting()
{
    // A second temporary directory, so that the move of the current folder to the file's own
    // folder can be seen.
    QTemporaryDir other;
    const QString document = QDir(other.path()).filePath(QStringLiteral("sub/doc.xml"));
    touch(document);
    FakeFileManager manager;
    QSignalSpy names(&manager, &VxFileManager::filenameChanged);
    QVERIFY(manager.openFile(document));
    QCOMPARE(manager.calls, QStringList {QStringLiteral("load ") + document});
    QCOMPARE(manager.fileName(), document);
    // Opening makes the file's folder the current one.
    QCOMPARE(QDir::currentPath(), QFileInfo(document).absolutePath());
    // filenameChanged fires once and carries the full path.
    QCOMPARE(names.size(), 1);
    QCOMPARE(names.first().first().toString(), document);

    // A load that fails leaves no file open.
    manager.loadResult = false;
    QVERIFY(!manager.openFile(document));
    QVERIFY(!manager.hasFileName());
}

void TstFileManager::openMissing_data()
{
    QTest::addColumn<int>("requestResult");
    QTest::addColumn<bool>("created");
    QTest::addColumn<bool>("opened");
    QTest::newRow("created") << int(QDialog::Accepted) << true << true;
    QTest::newRow("creation fails") << int(QDialog::Accepted) << false << false;
    QTest::newRow("request refused") << int(QDialog::Rejected) << true << false;
}

// A missing file is asked for as a new one; the document open before is closed either way.
void TstFileManager::openMissing()
{
    QFETCH(int, requestResult);
    QFETCH(bool, created);
    QFETCH(bool, opened);

    touch(path(QStringLiteral("old.xml")));
    FakeFileManager manager;
    QVERIFY(manager.openFile(path(QStringLiteral("old.xml"))));
    manager.calls.clear();
    manager.requestResult = requestResult;
    manager.createResult = created;

    const QString missing = path(QStringLiteral("new.xml"));
    // The relative name resolves against the current folder, which opening old.xml set to the
    // temporary directory, so the hooks see path("new.xml").
    QCOMPARE(manager.openFile(QStringLiteral("new.xml")), opened);
    QStringList expected {QStringLiteral("close"), QStringLiteral("request ") + missing};
    // create runs only after an accepted request; a rejected one leaves no file open, since
    // old.xml was already closed.
    if (requestResult == QDialog::Accepted)
        expected << QStringLiteral("create ") + missing;
    QCOMPARE(manager.calls, expected);
    QCOMPARE(manager.fileName(), opened ? missing : QString());
}

void TstFileManager::openWithDialog_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("chosen") << "chosen.xml";
    // An empty file name plays the cancelled dialog.
    QTest::newRow("cancelled") << "";
}

void TstFileManager::openWithDialog()
{
    QFETCH(QString, answer);
    const QString chosen = answer.isEmpty() ? QString() : path(answer);
    if (!chosen.isEmpty())
        touch(chosen);

    vxtest::ScriptedDialogs dialogs;
    FakeFileManager manager;
    dialogs.answerFileName(chosen);
    QStringList told;
    // The callback hears of the path only when the dialog returned one, and the return value
    // follows the same rule.
    QCOMPARE(manager.openFileWithDialog([&told](const QString& p) { told << p; }), !chosen.isEmpty());
    QCOMPARE(dialogs.last().kind, vxtest::ScriptedDialogs::Kind::OpenFileName);
    QCOMPARE(dialogs.last().filter, filter);
    // The dialog starts in the current folder, the temporary directory here.
    QCOMPARE(dialogs.last().startPath, m_dir->path());
    QCOMPARE(told, chosen.isEmpty() ? QStringList() : QStringList {chosen});
    QCOMPARE(manager.fileName(), chosen);
}

void TstFileManager::newFile_data()
{
    QTest::addColumn<int>("requestResult");
    QTest::addColumn<int>("closeAnswer"); // NoButton: the open document is not modified
    QTest::addColumn<bool>("created");

    QTest::newRow("created") << int(QDialog::Accepted) << int(QMessageBox::NoButton) << true;
    QTest::newRow("request refused") << int(QDialog::Rejected) << int(QMessageBox::NoButton) << false;
    QTest::newRow("close cancelled") << int(QDialog::Accepted) << int(QMessageBox::Cancel) << false;
}

void TstFileManager::newFile()
{
    QFETCH(int, requestResult);
    QFETCH(int, closeAnswer);
    QFETCH(bool, created);

    touch(path(QStringLiteral("old.xml")));
    vxtest::ScriptedDialogs dialogs;
    FakeFileManager manager;
    QVERIFY(manager.openFile(path(QStringLiteral("old.xml"))));
    if (closeAnswer != QMessageBox::NoButton) {
        manager.edit();
        dialogs.answer(QMessageBox::StandardButton(closeAnswer));
    }
    manager.calls.clear();
    manager.requestResult = requestResult;
    // A relative name; the expected path shows that the manager resolves it against the current
    // folder.
    manager.requestPath = QStringLiteral("fresh.xml");

    QStringList told;
    QCOMPARE(manager.newFile([&told](const QString& p) { told << p; }), created);
    // The callback is told whenever the request is accepted, even in "close cancelled", where the
    // new file then never opens.
    QCOMPARE(told,
             requestResult == QDialog::Accepted ? QStringList {path(QStringLiteral("fresh.xml"))} : QStringList());
    // When no file is created the old document stays open, unlike openMissing, where the old one
    // is closed first.
    QCOMPARE(manager.fileName(), created ? path(QStringLiteral("fresh.xml")) : path(QStringLiteral("old.xml")));
    // The request comes first, with an empty suggested path, so the new file is asked for before
    // the open document is closed.
    QCOMPARE(manager.calls.first(), QStringLiteral("request "));
}

void TstFileManager::saveAs_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("saves");
    QTest::addColumn<bool>("saved");
    QTest::newRow("saved") << "saved.xml" << true << true;
    QTest::newRow("save fails") << "saved.xml" << false << false;
    QTest::newRow("dialog cancelled") << "" << true << false;
}

// save without a file runs Save As; failures leave the name and the history as they were.
void TstFileManager::saveAs()
{
    QFETCH(QString, answer);
    QFETCH(bool, saves);
    QFETCH(bool, saved);

    vxtest::ScriptedDialogs dialogs;
    FakeFileManager manager;
    manager.saveResult = saves;
    manager.edit();
    dialogs.answerFileName(answer);
    // With no file name, save() raises the save dialog.
    QCOMPARE(manager.save(), saved);
    QCOMPARE(dialogs.last().kind, vxtest::ScriptedDialogs::Kind::SaveFileName);
    QCOMPARE(dialogs.last().filter, filter);
    // A cancelled dialog calls no hook; otherwise saveFile gets the chosen name resolved inside
    // the temporary directory.
    QCOMPARE(manager.calls, answer.isEmpty() ? QStringList() : QStringList {QStringLiteral("save ") + path(answer)});
    QCOMPARE(manager.fileName(), saved ? path(answer) : QString());
    // A failed or cancelled save leaves the document modified.
    QCOMPARE(manager.isModified(), !saved);
    // A successful save marks the document unmodified without clearing the undo history.
    QCOMPARE(manager.undoStack()->count(), 1);
}

// The current folder moves with the open file; a relative name still saves the file that was opened.
void TstFileManager::relativePathSavesTheOpenedFile()
{
    touch(path(QStringLiteral("sub/doc.xml")));
    FakeFileManager manager;
    QVERIFY(manager.openFile(QStringLiteral("sub/doc.xml")));
    // Opening moved the current folder to sub.
    QCOMPARE(QDir::currentPath(), path(QStringLiteral("sub")));
    manager.edit();
    QVERIFY(manager.save());
    // Had the relative name been kept, the save would now resolve it inside sub as
    // sub/sub/doc.xml; it must still target the file that was opened.
    QCOMPARE(manager.calls.last(), QStringLiteral("save ") + path(QStringLiteral("sub/doc.xml")));
}

void TstFileManager::clearUndoHistoryEmitsNoChange()
{
    FakeFileManager manager;
    manager.enableUndo();
    // fileModified counts edits, while isFileModifiedChanged counts each switch between modified
    // and unmodified.
    QSignalSpy changes(&manager, &VxFileManager::fileModified);
    QSignalSpy cleanStates(&manager, &VxFileManager::isFileModifiedChanged);
    manager.edit();
    QCOMPARE(changes.size(), 1);
    QCOMPARE(cleanStates.size(), 1);
    // Clearing the history returns the document to unmodified, which emits the state change but
    // not fileModified.
    manager.clearUndoHistory();
    QCOMPARE(changes.size(), 1);
    QCOMPARE(cleanStates.size(), 2);
    QVERIFY(!manager.isModified());
    // Edits after the clear are reported again.
    manager.edit();
    QCOMPARE(changes.size(), 2);
}

void TstFileManager::undoLimitAndActions()
{
    FakeFileManager manager;
    QVERIFY(!manager.isUndoEnabled());
    // Until enableUndo, the stack keeps a single command.
    QCOMPARE(manager.undoStack()->undoLimit(), 1);
    manager.enableUndo();
    QVERIFY(manager.isUndoEnabled());
    QCOMPARE(manager.undoStack()->undoLimit(), 500);

    QObject owner;
    QAction* undo = manager.createUndoAction(&owner);
    QAction* redo = manager.createRedoAction(&owner);
    QCOMPARE(undo->parent(), &owner);
    QCOMPARE(undo->statusTip(), QStringLiteral("Undo action."));
    QCOMPARE(redo->statusTip(), QStringLiteral("Redo action."));
    // The actions take the platform's standard undo and redo key bindings.
    QCOMPARE(undo->shortcuts(), QKeySequence::keyBindings(QKeySequence::Undo));
    QCOMPARE(redo->shortcuts(), QKeySequence::keyBindings(QKeySequence::Redo));
    QVERIFY(!undo->icon().isNull() && !redo->icon().isNull());
    // Disabled while there is nothing to undo; one edit enables it, and its text names the
    // command, "&Undo edit".
    QVERIFY(!undo->isEnabled());
    manager.edit();
    QVERIFY(undo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("&Undo edit"));
}

// An editor that commits when it loses focus does so before the state is read.
void TstFileManager::focusedEditorCommitsFirst()
{
    QWidget window;
    auto* editor = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(editor);
    layout->addWidget(other);
    FakeFileManager manager(&window);
    // editingFinished fires when the editor loses focus, and only then does the typing become a
    // command.
    connect(editor, &QLineEdit::editingFinished, &manager, [&manager] { manager.edit(); });
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard focus only reaches widgets of the active window, so activation is awaited before
    // focusing the editor.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClicks(editor, QStringLiteral("typed"));
    // Typing alone pushes nothing while the editor keeps focus.
    QVERIFY(!manager.undoStack()->count());

    // isModified() can only be true here because the manager made the focused editor finish its
    // edit first, and focus stays in the editor afterwards.
    QVERIFY(manager.isModified());
    QVERIFY(editor->hasFocus());
}

// A full QApplication, since these tests use widgets and dialogs.
QTEST_MAIN(TstFileManager)
#include "tst_filemanager.moc"
