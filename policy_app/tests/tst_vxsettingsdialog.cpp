/*
 * Tests the settings dialog's choice between the default keltrove program and a custom path, using
 * Qt Test. Each test builds a fresh dialog, finds its widgets by type or by button text, drives
 * them, and then compares the settings value and the widget states. init runs before every test
 * and makes a temporary folder holding an empty file named keltrove; the data rows for accept and
 * browse refer to that folder through a %1 placeholder. Message boxes and file dialogs are
 * answered in advance through ScriptedDialogs, whose last record is then checked.
 */
#include "policy_app/window/vxsettingsdialog.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QtTest>
#include <QtWidgets>

using nimbar::security::VxSettingsDialog;
using nimbar::security::VxToolPathSettings;
using vxtest::ScriptedDialogs;

// File > Settings: the choice of the Keltrove program and its check.
class TstVxSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaults();
    void valueMirrorsTheWidgets();
    void accept_data();
    void accept();
    void browse_data();
    void browse();

private:
    // Matches the exact visible text of each radio button and returns null when none matches.
    static QRadioButton* radio(VxSettingsDialog& dialog, const QString& text);
    // findChild returns the first QLineEdit, so this relies on the path field being the dialog's
    // only line edit.
    static QLineEdit* pathEdit(VxSettingsDialog& dialog) { return dialog.findChild<QLineEdit*>(); }

    // Replaced in init before every test, so each test gets its own folder, and the previous
    // QTemporaryDir removes its folder when destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QRadioButton* TstVxSettingsDialog::radio(VxSettingsDialog& dialog, const QString& text)
{
    for (QRadioButton* button : dialog.findChildren<QRadioButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void TstVxSettingsDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QFile file(m_dir->filePath(QStringLiteral("keltrove")));
    // Opening for writing creates the empty file; only its existence matters to the rows that name
    // it.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TstVxSettingsDialog::defaults()
{
    VxSettingsDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
    QVERIFY(radio(dialog, "Use default")->isChecked());
    QVERIFY(!radio(dialog, "Custom path:")->isChecked());
    QCOMPARE(pathEdit(dialog)->text(), QString());
    // isEnabledTo checks the field's own flag and its ancestors' flags up to the dialog, so it
    // works although the dialog is never shown here.
    QVERIFY(!pathEdit(dialog)->isEnabledTo(&dialog));
    QCOMPARE(dialog.settings().useCustomPath, false);
    QCOMPARE(dialog.settings().path, QString());
    QCOMPARE(dialog.findChild<QGroupBox*>()->title(), QStringLiteral("Path to keltrove"));
}

void TstVxSettingsDialog::valueMirrorsTheWidgets()
{
    VxSettingsDialog dialog;
    dialog.setSettings({true, QStringLiteral("/opt/keltrove")});
    QVERIFY(radio(dialog, "Custom path:")->isChecked());
    QVERIFY(pathEdit(dialog)->isEnabledTo(&dialog));
    QCOMPARE(pathEdit(dialog)->text(), QStringLiteral("/opt/keltrove"));

    // The path typed before switching back to the default stays in the value, so the setting keeps
    // it while useCustomPath is false.
    pathEdit(dialog)->setText(QStringLiteral("/usr/bin/keltrove"));
    radio(dialog, "Use default")->setChecked(true);
    QVERIFY(!pathEdit(dialog)->isEnabledTo(&dialog));
    QCOMPARE(dialog.settings().useCustomPath, false);
    QCOMPARE(dialog.settings().path, QStringLiteral("/usr/bin/keltrove"));
}

void TstVxSettingsDialog::accept_data()
{
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("path"); // %1: a folder holding the file "keltrove"
    QTest::addColumn<bool>("accepted");

    // With the default chosen the path is not checked, so a missing file still lets the dialog
    // close.
    QTest::newRow("default, path ignored") << false << "%1/missing" << true;
    QTest::newRow("custom, existing file") << true << "%1/keltrove" << true;
    // An existing folder passes too, so the check tests existence, not that the path is a file.
    QTest::newRow("custom, existing folder") << true << "%1" << true;
    // The error text then reads File not found: "" with nothing between the quotes.
    QTest::newRow("custom, empty path") << true << "" << false;
    QTest::newRow("custom, missing file") << true << "%1/missing" << false;
}

void TstVxSettingsDialog::accept()
{
    QFETCH(bool, custom);
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    // Only rows with the placeholder get the temporary folder; the empty-path row passes through
    // unchanged.
    if (path.contains(QLatin1String("%1")))
        path = path.arg(m_dir->path());

    VxSettingsDialog dialog;
    // Shown and made active so that focus can land on the path field after the error and so that
    // visibility after the click means something.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.setSettings({custom, path});
    ScriptedDialogs dialogs;
    // Scripted before clicking OK, because the check and its error box come from that click.
    if (!accepted)
        dialogs.answer(QMessageBox::Ok, QStringLiteral("File not found: \"%1\"").arg(path));
    QDialogButtonBox* buttons = dialog.findChild<QDialogButtonBox*>();
    buttons->button(QDialogButtonBox::Ok)->click();

    QCOMPARE(dialog.result(), accepted ? QDialog::Accepted : QDialog::Rejected);
    // Acceptance hides the dialog; a failed check leaves result at Rejected and keeps the dialog
    // open.
    QCOMPARE(dialog.isVisible(), !accepted);
    if (!accepted) {
        QCOMPARE(dialogs.last().icon, QMessageBox::Critical);
        QCOMPARE(dialogs.last().title, QStringLiteral("Error"));
        QCOMPARE(dialogs.last().text, QStringLiteral("File not found: \"%1\"").arg(path));
        // QTRY_VERIFY polls, because the focus change arrives through the event loop.
        QTRY_VERIFY(pathEdit(dialog)->hasFocus());
        // The input stays.
        QCOMPARE(dialog.settings().path, path);
        // Only failing rows reach this point, and every one of them has custom set to true.
        QCOMPARE(dialog.settings().useCustomPath, true);
    }
}

void TstVxSettingsDialog::browse_data()
{
    QTest::addColumn<QString>("typed"); // %1: the folder holding "keltrove"
    QTest::addColumn<QString>("startFolder");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("result");

    // When the typed file exists, the file dialog starts in that file's folder; otherwise its
    // start path is empty.
    QTest::newRow("existing file starts in its folder") << "%1/keltrove"
                                                        << "%1"
                                                        << "/opt/x/keltrove"
                                                        << "/opt/x/keltrove";
    QTest::newRow("missing file starts in the default folder") << "%1/missing"
                                                               << ""
                                                               << "/opt/x/keltrove"
                                                               << "/opt/x/keltrove";
    // An empty answer from the file dialog leaves the typed path in both the value and the field.
    QTest::newRow("cancel changes nothing") << "%1/keltrove"
                                            << "%1"
                                            << ""
                                            << "%1/keltrove";
}

void TstVxSettingsDialog::browse()
{
    QFETCH(QString, typed);
    QFETCH(QString, startFolder);
    QFETCH(QString, answer);
    QFETCH(QString, result);
    // Rows without %1 pass through unchanged, for example "/opt/x/keltrove" or "".
    const auto expand
        = [this](QString text) { return text.contains(QLatin1String("%1")) ? text.arg(m_dir->path()) : text; };

    VxSettingsDialog dialog;
    dialog.setSettings({true, expand(typed)});
    ScriptedDialogs dialogs;
    dialogs.answerFileName(answer);
    // The browse button is taken to be the dialog's only QToolButton.
    dialog.findChild<QToolButton*>()->click();
    QCOMPARE(dialogs.last().kind, ScriptedDialogs::Kind::OpenFileName);
    QCOMPARE(dialogs.last().title, QStringLiteral("keltrove"));
    QCOMPARE(dialogs.last().startPath, expand(startFolder));
    QCOMPARE(dialogs.last().filter, QStringLiteral("All files (*)"));
    QCOMPARE(dialog.settings().path, expand(result));
    QCOMPARE(pathEdit(dialog)->text(), expand(result));
}

// QTEST_MAIN supplies a main function that creates the application object the widgets need.
QTEST_MAIN(TstVxSettingsDialog)

#include "tst_vxsettingsdialog.moc"
