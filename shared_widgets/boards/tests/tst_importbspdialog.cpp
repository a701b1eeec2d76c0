/*
 * Tests the folder importer's directory dialog. It checks the dialog's settings and ownership, and
 * whether a picked folder is accepted or refused. On acceptance directorySelected carries the
 * folder; on refusal a critical message box appears and the dialog comes back. It also checks that
 * state such as the view mode carries over only from an accepted choice. Each test drives the real
 * dialog through choose(), while ScriptedDialogs answers and records the message box.
 */
#include "shared_widgets/boards/nbkimportbspapp.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::shared_toolkit;

namespace {

// Root of the fixture folders, fixed at build time; each test appends one folder name to it.
const QString kFixtures = QStringLiteral(SENTREL_BSP_FIXTURES);

// Chooses folder in the importer's dialog as a user would.
void choose(NbkImportBspApp& importer, const QString& folder)
{
    QFileDialog* dialog = importer.dialog();
    // open() does not show the dialog at once, so this polls the event loop until it is visible.
    QTRY_VERIFY(dialog->isVisible());
    // Opening at the folder's parent lets selectFile name the folder itself as the choice.
    dialog->setDirectory(QFileInfo(folder).absolutePath());
    dialog->selectFile(folder);
    static_cast<QDialog*>(dialog)->accept();
}

} // namespace

class TstImportBspDialog : public QObject
{
    Q_OBJECT
private slots:
    void dialogSettings();
    void choices_data();
    void choices();
    void keepsTheStateOfTheLastChoice();
};

void TstImportBspDialog::dialogSettings()
{
    QWidget parent;
    // Kind 0 is the kind the data rows below refuse as "BSP"; kind 1 is refused as "application".
    NbkImportBspApp importer(0, &parent);
    QFileDialog* dialog = importer.dialog();
    // The dialog belongs to the widget passed in, while the importer itself stays without a
    // parent.
    QCOMPARE(dialog->parent(), &parent);
    QCOMPARE(importer.parent(), nullptr);
    QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
    QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    {
        // The importer deletes its dialog; the widget keeps nothing behind.
        NbkImportBspApp other(0, &parent);
        // While the second importer lives, both dialogs are children of the same widget.
        QCOMPARE(parent.findChildren<QFileDialog*>().size(), 2);
    }
    // Once the second importer is gone, only the first importer's dialog is left.
    QCOMPARE(parent.findChildren<QFileDialog*>().size(), 1);
}

void TstImportBspDialog::choices_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("folder");
    // An empty refusedAs means the folder must be accepted; otherwise it is the word the refusal
    // text must end with.
    QTest::addColumn<QString>("refusedAs");
    QTest::newRow("BSP named after its makefile") << 0 << "TARGET_APP1"
                                                  << "";
    QTest::newRow("BSP with bsp.mk") << 0 << "TARGET_MY_KIT"
                                     << "";
    QTest::newRow("no TARGET_ prefix") << 0 << "MY_BOARD"
                                       << "BSP";
    QTest::newRow("application without makefile") << 1 << "TARGET_APP1"
                                                  << "application";
}

void TstImportBspDialog::choices()
{
    QFETCH(int, kind);
    QFETCH(QString, folder);
    QFETCH(QString, refusedAs);
    // Records every message box raised during the test and answers the ones registered with
    // answer().
    vxtest::ScriptedDialogs dialogs;
    QWidget parent;
    parent.show();
    NbkImportBspApp importer(kind, &parent);
    QSignalSpy selected(&importer, &NbkImportBspApp::directorySelected);
    const QString path = kFixtures + QLatin1Char('/') + folder;
    // The answer is registered before open() so that the box raised while choosing is closed with
    // Close instead of blocking.
    if (!refusedAs.isEmpty())
        dialogs.answer(QMessageBox::Close, QStringLiteral("does not appear to be a Nimbarra\u2122 %1.").arg(refusedAs));

    importer.open();
    choose(importer, path);
    if (refusedAs.isEmpty()) {
        QCOMPARE(selected.size(), 1);
        // The signal's only argument is a QDir, and its absolute path must equal the fixture path
        // exactly.
        QCOMPARE(selected.first().first().value<QDir>().absolutePath(), path);
        QVERIFY(!importer.dialog()->isVisible());
        return;
    }
    QCOMPARE(selected.size(), 0);
    const auto box = dialogs.last();
    QCOMPARE(box.title, QStringLiteral("Location"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Close));
    QCOMPARE(box.text,
             QStringLiteral("Directory '%1' does not appear to be a Nimbarra\u2122 %2. Select another directory.")
                 .arg(path, refusedAs));
    // The dialog is back, at the folder just refused, so another can be picked.
    QTRY_VERIFY(importer.dialog()->isVisible());
    // Rejecting the reopened dialog ends it without a second choice, and no signal follows.
    importer.dialog()->reject();
    QCOMPARE(selected.size(), 0);
}

void TstImportBspDialog::keepsTheStateOfTheLastChoice()
{
    QWidget parent;
    parent.show();
    NbkImportBspApp importer(0, &parent);
    QFileDialog* dialog = importer.dialog();
    importer.open();
    QTRY_VERIFY(dialog->isVisible());
    // Changed before the accepted choice, so the next opening should still show Detail.
    dialog->setViewMode(QFileDialog::Detail);
    choose(importer, kFixtures + QStringLiteral("/TARGET_MY_KIT"));

    // A cancelled opening stores nothing: the next one is as the last
    // accepted choice left the dialog.
    importer.open();
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->viewMode(), QFileDialog::Detail);
    dialog->setViewMode(QFileDialog::List);
    dialog->reject();
    importer.open();
    // Checked right after open(): the List mode set before the cancel has not been kept.
    QCOMPARE(dialog->viewMode(), QFileDialog::Detail);
    dialog->reject();
}

QTEST_MAIN(TstImportBspDialog)
#include "tst_importbspdialog.moc"
