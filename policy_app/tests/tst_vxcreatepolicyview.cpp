// The new-policy form ("Device and Policy") with an in-process controller:
// the device list's filter, order and family headers, the remembered
// target, the OK rule, the folder dialog and the target location.

#include "policy_app/tests/fakekeltrovecontroller.h"
#include "policy_app/tests/policyviewfixture.h"
#include "policy_app/views/vxcreatepolicyview.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QToolButton>
#include <QtTest>

using namespace nimbar::config_toolkit;
using namespace nimbar::security;

namespace {

struct PolicyForm
{
    PolicyForm() { view = std::make_unique<VxCreatePolicyView>(&document.configuration, &controller, nullptr); }

    // Looks up the device combo box by object name. findChild returns nullptr if no child has that
    // name, so renaming the widget makes every test that uses this helper crash rather than fail.
    QComboBox* combo() const { return view->findChild<QComboBox*>("cbChooseDevice"); }
    QLineEdit* folder() const { return view->findChild<QLineEdit*>("lePrjDir"); }
    QPushButton* ok() const { return view->findChild<QPushButton*>("bOK"); }
    // Each row as the user sees it: "[family]" for a header.
    QStringList rows() const
    {
        // Combo items without valid item data are treated as family headers. Device rows must
        // therefore carry data. For example, one device "ORLIN64-A1" in family "orlin64" reads as
        // {"[orlin64]", "ORLIN64-A1"}.
        QStringList texts;
        for (int i = 0; i < combo()->count(); ++i) {
            const bool header = !combo()->itemData(i).isValid();
            texts << (header ? QStringLiteral("[%1]").arg(combo()->itemText(i)) : combo()->itemText(i));
        }
        return texts;
    }
    // Return ends the edit after the typed keys. okNeedsDeviceAndFolder shows that only this
    // commits the text into projectFile; before that, the text just enables OK.
    void typeFolder(const QString& text) const
    {
        QTest::keyClicks(folder(), text);
        QTest::keyClick(folder(), Qt::Key_Return);
    }

    // The document and controller are declared before the view. They are built first and outlive
    // it, because the unique_ptr member is destroyed first.
    viewtest::PolicyDocument document;
    vxtest::FakeKeltroveController controller;
    std::unique_ptr<VxCreatePolicyView> view;
};

using Devices = QList<VxDeviceInfo>;

} // namespace

// Registers the device list as a metatype so QTest::addColumn<Devices> and QFETCH can carry it as
// a data column.
Q_DECLARE_METATYPE(Devices)

class TstVxCreatePolicyView : public QObject
{
    Q_OBJECT

private slots:
    void form();
    // QtTest runs refill once for each row that refill_data adds, with that row's values fetched.
    void refill_data();
    void refill();
    void headersCannotBeChosen();
    void okNeedsDeviceAndFolder();
    void showingAsksForTheList();
    void folderDialog();
    void targetLocation_data();
    void targetLocation();
    void projectRowDisabled();
};

// The form's static shape: its title, the General group with two properties, and the PrjFile and
// target property names. It also checks the button texts and a fixed 336x95 size that equals the
// minimum.
void TstVxCreatePolicyView::form()
{
    PolicyForm form;
    QCOMPARE(form.view->title(), QStringLiteral("Device and Policy"));
    QCOMPARE(form.view->general().name(), QStringLiteral("General"));
    QCOMPARE(form.view->general().properties().size(), 2);
    QCOMPARE(form.view->projectFile().name(), QStringLiteral("PrjFile"));
    QCOMPARE(form.view->target().name(), QStringLiteral("target"));
    QCOMPARE(form.view->okButton()->text(), QStringLiteral("OK"));
    QCOMPARE(form.view->cancelButton()->text(), QStringLiteral("Cancel"));
    QCOMPARE(form.view->findChild<QToolButton*>("bBrowse")->text(), QStringLiteral("..."));
    QCOMPARE(form.view->size(), QSize(336, 95));
    QCOMPARE(form.view->minimumSize(), QSize(336, 95));
}

void TstVxCreatePolicyView::refill_data()
{
    QTest::addColumn<Devices>("devices");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("current"); // empty: no current row

    // The fourth field is the family shown as a header, and the second is the order key. Order
    // runs "010" (M, A0, A1), then "015" (X9), then "020" (B2). A header appears each time the
    // family differs from the row above. Every kept family contains orlin64 in some letter case.
    const Devices mixed {{"ORLIN64-B2", "020", "y", "orlin64_family"}, {"OTHER-C", "005", "z", "other"},
                         {"ORLIN64-A1", "010", "x", "orlin64_family"}, {"ORLIN64-X9", "015", "w", "ORLIN64_Secure"},
                         {"ORLIN64-A0", "010", "v", "orlin64_family"}, {"ORLIN64-M", "010", "u", "Mixed-Orlin64-Case"}};
    const QStringList mixedRows {"[Mixed-Orlin64-Case]", "ORLIN64-M",  "[orlin64_family]", "ORLIN64-A0", "ORLIN64-A1",
                                 "[ORLIN64_Secure]",     "ORLIN64-X9", "[orlin64_family]", "ORLIN64-B2"};
    // Families alternate in sortKey order, so one family gets two headers;
    // equal keys and family are ordered by target; "other" is dropped.
    QTest::newRow("remembered target listed") << mixed << "ORLIN64-X9" << mixedRows << "ORLIN64-X9";
    // The remembered target is not in the list, so no row is current and OK stays off although a
    // folder is typed.
    QTest::newRow("remembered target gone") << mixed << "ORLIN64-GONE" << mixedRows << "";
    QTest::newRow("no remembered target") << mixed << "" << mixedRows << "";
    // An empty list yields no rows. The combo is still re-enabled, because refill checks isEnabled
    // for every data row.
    QTest::newRow("empty list") << Devices {} << "ORLIN64-A1" << QStringList {} << "";
    QTest::newRow("no Orlin 64 family") << Devices {{"OTHER-C", "005", "z", "other"}} << "" << QStringList {} << "";
}

void TstVxCreatePolicyView::refill()
{
    QFETCH(Devices, devices);
    QFETCH(QString, remembered);
    QFETCH(QStringList, rows);
    QFETCH(QString, current);

    PolicyForm form;
    form.view->target().setValue(remembered);
    form.typeFolder("/projects/new");
    // Disabled by hand so the check below proves that deviceListChanged turns the combo back on.
    form.combo()->setEnabled(false);
    form.view->deviceListChanged(devices);

    QCOMPARE(form.rows(), rows);
    QVERIFY(form.combo()->isEnabled());
    // A currentIndex of -1 maps to an empty string, matching the data column's "no current row"
    // value.
    QCOMPARE(form.combo()->currentIndex() >= 0 ? form.combo()->currentText() : QString(), current);
    // The target stays as remembered; no header ever becomes it.
    QCOMPARE(form.view->target().typedValue(), remembered);
    // The folder was typed beforehand, so OK depends only on whether a device row became current.
    QCOMPARE(form.ok()->isEnabled(), !current.isEmpty());
}

void TstVxCreatePolicyView::headersCannotBeChosen()
{
    PolicyForm form;
    form.typeFolder("/p");
    form.view->deviceListChanged({{"ORLIN64-A1", "010", "", "orlin64_a"}, {"ORLIN64-B1", "020", "", "orlin64_b"}});
    QCOMPARE(form.rows(), (QStringList {"[orlin64_a]", "ORLIN64-A1", "[orlin64_b]", "ORLIN64-B1"}));
    // qobject_cast gives nullptr unless the combo keeps a QStandardItemModel, which the flag
    // checks rely on.
    auto* model = qobject_cast<QStandardItemModel*>(form.combo()->model());
    for (int row : {0, 2}) {
        QVERIFY(!(model->item(row)->flags() & Qt::ItemIsSelectable));
        QVERIFY(!(model->item(row)->flags() & Qt::ItemIsEnabled));
    }

    // The keyboard steps over the headers.
    form.combo()->setCurrentIndex(1);
    QCOMPARE(form.view->target().typedValue(), QStringLiteral("ORLIN64-A1"));
    // From row 1, Down skips header row 2 and lands on row 3; the target follows to ORLIN64-B1. Up
    // returns to row 1. A second Up stays there, because only header row 0 lies above.
    QTest::keyClick(form.combo(), Qt::Key_Down);
    QCOMPARE(form.combo()->currentIndex(), 3);
    QCOMPARE(form.view->target().typedValue(), QStringLiteral("ORLIN64-B1"));
    QTest::keyClick(form.combo(), Qt::Key_Up);
    QCOMPARE(form.combo()->currentIndex(), 1);
    QTest::keyClick(form.combo(), Qt::Key_Up);
    QCOMPARE(form.combo()->currentIndex(), 1);
    QVERIFY(form.ok()->isEnabled());
}

void TstVxCreatePolicyView::okNeedsDeviceAndFolder()
{
    PolicyForm form;
    form.view->deviceListChanged({{"ORLIN64-A1", "010", "", "orlin64"}});
    // Row 0 is the "orlin64" header, so row 1 is the only device.
    form.combo()->setCurrentIndex(1);
    QVERIFY(!form.ok()->isEnabled());
    QTest::keyClick(form.folder(), Qt::Key_Space); // a blank counts
    QVERIFY(form.ok()->isEnabled());
    QCOMPARE(form.view->projectFile().typedValue(), QString()); // committed when editing finishes
    QTest::keyClick(form.folder(), Qt::Key_Return);
    QCOMPARE(form.view->projectFile().typedValue(), QStringLiteral(" "));
    // Backspace empties the field again, so OK turns off while Cancel stays available.
    QTest::keyClick(form.folder(), Qt::Key_Backspace);
    QVERIFY(!form.ok()->isEnabled());
    QVERIFY(form.view->cancelButton()->isEnabled());
}

void TstVxCreatePolicyView::showingAsksForTheList()
{
    PolicyForm form;
    form.controller.devices = {{"ORLIN64-A1", "010", "", "orlin64"}};
    form.view->target().setValue(QStringLiteral("ORLIN64-A1"));
    form.view->projectFile().setValue(QStringLiteral("/p"));
    form.view->show();
    // Each show sends one deviceList request to the fake. The checks follow without waiting, so
    // the answer with controller.devices reaches the view during show().
    QCOMPARE(form.controller.requestsOf("deviceList").size(), 1);
    QVERIFY(form.combo()->isEnabled());
    QVERIFY(form.ok()->isEnabled());
    form.view->hide();

    // While the tool is busy no list comes: only Cancel is left.
    form.controller.busy = true;
    form.view->show();
    // Showing again asks again even though rows already exist.
    QCOMPARE(form.controller.requestsOf("deviceList").size(), 2);
    QVERIFY(!form.combo()->isEnabled());
    QVERIFY(!form.ok()->isEnabled());
    QVERIFY(form.view->cancelButton()->isEnabled());
    // The rows stay from the last showing.
    QCOMPARE(form.rows(), (QStringList {"[orlin64]", "ORLIN64-A1"}));
}

void TstVxCreatePolicyView::folderDialog()
{
    PolicyForm form;
    form.view->projectFile().setValue(QStringLiteral("/before"));
    QSignalSpy changed(&form.view->projectFile(), &VxProperty::valueChanged);
    {
        // The block ends this scripted dialog object before the second one is made below. Its
        // empty answer acts as a cancelled folder dialog.
        vxtest::ScriptedDialogs dialogs;
        dialogs.answerFolder(QString());
        form.view->findChild<QToolButton*>("bBrowse")->click();
        QCOMPARE(dialogs.count(vxtest::ScriptedDialogs::Kind::ExistingDirectory), 1);
    }
    // A cancelled dialog leaves the stored folder and emits no valueChanged.
    QCOMPARE(form.view->projectFile().typedValue(), QStringLiteral("/before"));
    QCOMPARE(changed.count(), 0);

    vxtest::ScriptedDialogs dialogs;
    // A path with non-ASCII letters and a space reaches both the property and the line edit
    // unchanged.
    dialogs.answerFolder("/work/projects/ünïcode dir");
    form.view->findChild<QToolButton*>("bBrowse")->click();
    QCOMPARE(form.view->projectFile().typedValue(), QStringLiteral("/work/projects/ünïcode dir"));
    QCOMPARE(form.folder()->text(), QStringLiteral("/work/projects/ünïcode dir"));
}

void TstVxCreatePolicyView::targetLocation_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("missed");

    // Only the exact "gui|target" location raises targetMissed. A different property, another
    // group, a bare group and the longer "targets" show that the match is exact, not a prefix.
    QTest::newRow("gui target") << "gui|target" << 1;
    QTest::newRow("other gui property") << "gui|certOutputPath" << 0;
    QTest::newRow("other group") << "cm4|target" << 0;
    QTest::newRow("bare group") << "gui" << 0;
    QTest::newRow("longer name") << "gui|targets" << 0;
}

void TstVxCreatePolicyView::targetLocation()
{
    QFETCH(QString, first);
    QFETCH(int, missed);

    PolicyForm form;
    QSignalSpy asked(form.view.get(), &VxCreatePolicyView::targetMissed);
    // locationAt builds the location from "group|property" text.
    form.view->gotoLocation(viewtest::locationAt(first));
    QCOMPARE(asked.count(), missed);
}

void TstVxCreatePolicyView::projectRowDisabled()
{
    PolicyForm form;
    form.view->deviceListChanged({{"ORLIN64-A1", "010", "", "orlin64"}});
    // Disabling the project directory row turns off its label, field and browse button only. The
    // device chooser and Cancel stay usable; QVERIFY2 reports the failing widget's name.
    form.view->setProjectDirectoryEnabled(false);
    for (const char* name : {"lblPrjDir", "lePrjDir", "bBrowse"})
        QVERIFY2(!form.view->findChild<QWidget*>(name)->isEnabled(), name);
    for (const char* name : {"lblChooseDevice", "cbChooseDevice", "bCancel"})
        QVERIFY2(form.view->findChild<QWidget*>(name)->isEnabled(), name);
    form.view->setProjectDirectoryEnabled(true);
    QVERIFY(form.folder()->isEnabled());
}

// QTEST_MAIN creates a QApplication, which these widget tests need. The moc include is required
// because the Q_OBJECT test class lives in this .cpp.
QTEST_MAIN(TstVxCreatePolicyView)
#include "tst_vxcreatepolicyview.moc"
