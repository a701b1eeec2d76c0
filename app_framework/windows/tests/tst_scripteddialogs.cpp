/*
 * Tests ScriptedDialogs, which becomes VxDialogs::instance() while it lives and gives the previous
 * instance back when destroyed. Answers are queued by kind, and each dialog request takes the next
 * one and is recorded as a Request for later inspection. Requests nobody scripted, answers of the
 * wrong kind and answers left unused all count as test failures, so those cases run under
 * QEXPECT_FAIL here. The last two tests use the real file dialog and message box, reaching them
 * through a polling timer or ModalAnswer because they block in their own event loops.
 */
#include "app_framework/windows/vxdialogs.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/toolkit/modalanswer.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QtTest>
#include <QtWidgets>

#include <sys/stat.h>

using nimbar::config_toolkit::VxDialogs;
using vxtest::ScriptedDialogs;

// The seam the window tests rely on: requests take queued answers in order,
// and anything unexpected fails the test at once instead of waiting for a user.
class TstScriptedDialogs : public QObject
{
    Q_OBJECT

private slots:
    void answersInOrderAndRecords();
    void unexpectedRequestsFail();
    void unusedAnswersFail();
    void openNewFileDialogSaysOpen();
    void messageBoxReadsNoFile_data();
    void messageBoxReadsNoFile();
};

void TstScriptedDialogs::answersInOrderAndRecords()
{
    // Kept so the end of the test can show the scripted instance handed the previous one back.
    VxDialogs* before = &VxDialogs::instance();
    {
        ScriptedDialogs dialogs;
        QCOMPARE(&VxDialogs::instance(), static_cast<VxDialogs*>(&dialogs));
        // Four answers of four kinds, used up by the four calls below in the same order.
        dialogs.answer(QMessageBox::Ok, QStringLiteral("rewrite"));
        dialogs.answerFileName(QStringLiteral("/tmp/keys/oem.pem"));
        dialogs.answerFolder(QStringLiteral("/tmp/project"));
        dialogs.acceptUrl(false);

        QVERIFY(VxDialogs::instance().confirm(nullptr, QStringLiteral("Title"), QStringLiteral("Please rewrite?")));
        QString selected = QStringLiteral("PEM files (*.pem)");
        // The recorded start path joins folder and proposed name: "/tmp/keys" with "oem.pem" gives
        // "/tmp/keys/oem.pem", as checked below.
        QCOMPARE(VxDialogs::instance().saveFileNameIn(nullptr, QStringLiteral("Save key"), QStringLiteral("/tmp/keys"),
                                                      QStringLiteral("oem.pem"), QStringLiteral("PEM files (*.pem)"),
                                                      &selected),
                 QStringLiteral("/tmp/keys/oem.pem"));
        QCOMPARE(VxDialogs::instance().existingDirectory(nullptr, QStringLiteral("Folder"), QString()),
                 QStringLiteral("/tmp/project"));
        // acceptUrl(false) makes openUrl report failure.
        QVERIFY(!VxDialogs::instance().openUrl(QUrl(QStringLiteral("https://example.invalid/"))));

        // One Request per call, in call order.
        QCOMPARE(dialogs.requests().size(), 4);
        const ScriptedDialogs::Request question = dialogs.requests().at(0);
        // confirm() arrives as a Question box with Ok and Cancel.
        QCOMPARE(question.icon, QMessageBox::Question);
        QCOMPARE(question.buttons, QMessageBox::StandardButtons(QMessageBox::Ok | QMessageBox::Cancel));
        const ScriptedDialogs::Request save = dialogs.requests().at(1);
        QCOMPARE(save.kind, ScriptedDialogs::Kind::SaveFileName);
        QCOMPARE(save.startPath, QStringLiteral("/tmp/keys/oem.pem"));
        QCOMPARE(save.selectedFilter, QStringLiteral("PEM files (*.pem)"));
        QCOMPARE(dialogs.count(ScriptedDialogs::Kind::OpenUrl), 1);
        // Nothing queued is left over; a leftover answer would fail at destruction, as
        // unusedAnswersFail shows.
        QCOMPARE(dialogs.pending(), 0);
        QVERIFY(dialogs.failures().isEmpty());
    }
    QCOMPARE(&VxDialogs::instance(), before);
}

void TstScriptedDialogs::unexpectedRequestsFail()
{
    ScriptedDialogs dialogs;
    // Continue marks the next failure, the one for the unscripted box, as expected and keeps the
    // test running; with no answer the box yields Cancel.
    QEXPECT_FAIL("", "a box nobody scripted", Continue);
    const QMessageBox::StandardButton none = VxDialogs::instance().question(
        nullptr, QStringLiteral("Title"), QStringLiteral("Save?"), QMessageBox::Yes | QMessageBox::Cancel);
    QCOMPARE(none, QMessageBox::Cancel);

    // A folder answer does not satisfy a file request: the kinds must match, so the file dialog
    // below gets an empty name.
    dialogs.answerFolder(QStringLiteral("/tmp"));
    QEXPECT_FAIL("", "a file dialog where a folder was scripted", Continue);
    QCOMPARE(VxDialogs::instance().openFileName(nullptr, QStringLiteral("Open"), QString(), QString()), QString());
    // Both mismatches are kept, and the last request is marked as not expected.
    QCOMPARE(dialogs.failures().size(), 2);
    QVERIFY(!dialogs.last().expected);
    dialogs.clear();
}

void TstScriptedDialogs::unusedAnswersFail()
{
    // Held in a unique_ptr so destruction happens at a chosen point, right after QEXPECT_FAIL.
    auto dialogs = std::make_unique<ScriptedDialogs>();
    dialogs->answer(QMessageBox::Yes);
    QEXPECT_FAIL("", "the scripted box never came", Continue);
    // Destroying it with the Yes answer unused produces the expected failure; QVERIFY(true) is the
    // check that would report an unexpected pass if it did not.
    dialogs.reset();
    QVERIFY(true);
}

// The real dialog, not the script: an open dialog that takes a new name.
void TstScriptedDialogs::openNewFileDialogSaysOpen()
{
    QTemporaryDir dir;
    const QString newName = dir.filePath(QStringLiteral("made-later.pem"));
    QString acceptText;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptSave;
    // The dialog blocks in its own event loop, so a 20 ms timer looks for it from inside that
    // loop.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Only a visible QFileDialog counts, so a hidden leftover is skipped.
            if (widget->isVisible() && qobject_cast<QFileDialog*>(widget))
                dialog = qobject_cast<QFileDialog*>(widget);
        }
        if (!dialog)
            return;
        // Stopped first so the dialog is handled only once.
        poll.stop();
        mode = dialog->acceptMode();
        if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
            for (QAbstractButton* button : box->buttons()) {
                // The accept button's label is taken to show which word the dialog offers.
                if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    acceptText = button->text();
            }
        }
        // selectFile leaves the name field as it is once that has the focus,
        // which a quick start gives it: the name is typed there instead.
        auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!nameField) {
            dialog->reject(); // the comparisons below fail
            return;
        }
        nameField->setText(newName);
        static_cast<QDialog*>(dialog)->accept(); // public there, and virtual
    });
    poll.start();
    // DontUseNativeDialog makes sure a QFileDialog widget exists for the timer to find.
    const QString chosen = VxDialogs::instance().openNewFileName(nullptr, QStringLiteral("Open"), dir.path(),
                                                                 QStringLiteral("All files (*.*)"), nullptr,
                                                                 QFileDialog::DontUseNativeDialog);
    QCOMPARE(mode, QFileDialog::AcceptOpen);
    // The mnemonic ampersand is removed before comparing the label.
    QCOMPARE(acceptText.remove(QLatin1Char('&')), QStringLiteral("Open"));
    QCOMPARE(chosen, newName);
    // Choosing a new name in the dialog creates no file.
    QVERIFY(!QFileInfo::exists(newName));
}

void TstScriptedDialogs::messageBoxReadsNoFile_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Each %1 becomes the FIFO's path; "shown" is the plain text the box should display.
    QTest::newRow("image in a path") << "The certificate file already exists: <img src=\"%1\">.pem"
                                     << "The certificate file already exists: .pem";
    // The table's background is dropped and its cells become lines of their own.
    QTest::newRow("background in a path")
        << "<b>Failed</b> to open <table background=\"%1\"><tr><td>x</td></tr></table>"
        << "Failed to open \nx\n";
    // Qt::mightBeRichText looks only at the first line, so markup after a line break stays literal
    // text.
    QTest::newRow("markup after the first line") << "Cannot open\n<img src=\"%1\">"
                                                 << "Cannot open\n<img src=\"%1\">";
}

// The real message box, not the script: messages carry paths and values from
// documents, and the box takes what looks like markup for rich text. No file
// such a text names is read (a FIFO that nobody writes would hang the box
// before it shows); the text keeps its formatting.
void TstScriptedDialogs::messageBoxReadsNoFile()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // Opening a FIFO for reading blocks until a writer comes, so any attempt by the box to load
    // the named file would hang.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    text = text.arg(fifo);
    shown = shown.arg(fifo);

    QString label;
    const auto ask = [&] {
        // ModalAnswer runs once the box is up: it copies the label text and rejects the box,
        // ending its event loop.
        vxtest::ModalAnswer answer([&](QDialog& box) {
            if (auto* message = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                label = message->text();
            box.reject();
        });
        VxDialogs().messageBox(nullptr, QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
    };
    // Run under a 30-second limit so a hang fails the test instead of stalling it.
    QVERIFY(sentreltest::returnsWithin(30000, ask));
    ask();
    QTextDocument document;
    // The label is read as the box itself reads it: as rich text only when it looks like rich
    // text.
    if (Qt::mightBeRichText(label))
        document.setHtml(label);
    else
        document.setPlainText(label);
    QCOMPARE(document.toPlainText(), shown);
    // For the row that starts with <b>, the first fragment must still be bold.
    if (text.startsWith(QLatin1String("<b>")))
        QVERIFY(document.begin().begin().fragment().charFormat().fontWeight() > QFont::Normal);
}

QTEST_MAIN(TstScriptedDialogs)
#include "tst_scripteddialogs.moc"
