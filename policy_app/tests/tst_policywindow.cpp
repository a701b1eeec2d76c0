// The policy window with an in-process driver: the enable rules, the tabs,
// notice routing, the target and new-configuration dialogs, the keys made
// after a save, the device commands and the certificate request.

#include "app_framework/windows/vxmainwindow.h"
#include "configurator_core/notices/vxnoticesetview.h"
#include "configurator_core/undo/vxundostack.h"
#include "configurator_core/values/vxchangeids.h"
#include "policy_app/startup/vxsecuritycommandlineparser.h"
#include "policy_app/tests/fakekeltrovecontroller.h"
#include "policy_app/tests/policytestsupport.h"
#include "policy_app/tests/policyviewfixture.h"
#include "policy_app/tests/policywindowfixture.h"
#include "policy_app/views/vxadvancedview.h"
#include "policy_app/views/vxcertificateview.h"
#include "policy_app/views/vxcorecm0plusview.h"
#include "policy_app/views/vxcorecm4view.h"
#include "policy_app/views/vxcreatecertificateview.h"
#include "policy_app/views/vxcreatepolicyview.h"
#include "policy_app/views/vxkeypairview.h"
#include "policy_app/views/vxviewwrapper.h"
#include "policy_app/window/vxconditionalwidget.h"
#include "policy_app/window/vxkeycreatestate.h"
#include "policy_app/window/vxlogtextedit.h"
#include "policy_app/window/vxsecuritymainwindow.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"
#include "testsupport/toolkit/modalanswer.h"
#include "testsupport/toolkit/scripteddialogs.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QtTest>
#include <QtWidgets>

#include <algorithm>
#include <functional>
#include <memory>

using nimbar::config_toolkit::VxMainWindow;
using nimbar::config_toolkit::VxSaveResult;
using nimbar::security::VxAdvancedView;
using nimbar::security::VxCertificateView;
using nimbar::security::VxConfigManager;
using nimbar::security::VxConfiguration;
using nimbar::security::VxCoreCM0PlusView;
using nimbar::security::VxCoreCM4View;
using nimbar::security::VxCreateCertificateView;
using nimbar::security::VxCreatePolicyView;
using nimbar::security::VxKeyPairView;
using nimbar::security::VxSecurityCommandLineParser;
using nimbar::security::VxSecurityMainWindow;
using nimbar::security::VxViewWrapper;
using vxtest::FakeKeltroveController;
using vxtest::ModalAnswer;
using vxtest::ScriptedDialogs;
using windowtest::colourOf;
using Requests = QList<QStringList>;

namespace {

// Upper bound of ten seconds for the start-up step to reach the version request; used by start()
// and startUpOpensOnceThenAsksTheTool.
constexpr int kTimeoutMs = 10000;
// The data of the only probe the fake lists; selectProbe checks the combo's current data against
// it, and every device command must carry it as its probe argument.
const QString kProbeId = QStringLiteral("PROBE-1");
// Settings key where the target dialog stores the last chosen device; tests seed it before a
// window is made or read it after a dialog closes.
const QString kLastTarget = QStringLiteral("new-project/last-target");
// The message texts must match exactly, since ScriptedDialogs answers a box by its text and
// messageTexts compares the texts that were asked.
const QString kSwdQuestion = QStringLiteral(
    "The policy will close out SWD ports on the chip, preventing any reprogramming of application image via SWD. "
    "Please ensure you have a valid image programmed on the chip before provisioning the chip.");
const QString kDapQuestion
    = QStringLiteral("The policy will close out System DAP on the chip, preventing further reprovisioning.");
// Asked before a device command runs on a modified policy; Ok saves first, Cancel skips the
// command.
const QString kSaveQuestion = QStringLiteral("The configuration has been modified and will be saved");

// The window as main builds it, on the in-process driver.
struct PolicyWindow
{
    // The order matters: the configuration is linked to its manager, the fake's probe and device
    // lists are filled, and the command line is parsed, all before the window is built on them.
    explicit PolicyWindow(const QStringList& arguments = QStringList())
    {
        configuration.setConfigManager(&manager);
        controller.probes = {{QStringLiteral("KitProbe"), kProbeId}};
        controller.devices
            = {{QStringLiteral("ORLIN64-A1"), QStringLiteral("010"), QString(), QStringLiteral("orlin64")},
               {QStringLiteral("ORLIN64-B2"), QStringLiteral("020"), QString(), QStringLiteral("orlin64")}};
        // A program name is put first because the parsed list starts with it; the test's own
        // arguments follow, for example {"-t", device} or a policy path.
        parser.process(QStringList(QStringLiteral("sentrel")) + arguments, false);
        // The window is made last, with pointers to the manager and the fake controller declared
        // above it.
        window = std::make_unique<VxSecurityMainWindow>(&manager, &controller);
    }

    // Shows the window, lets it run its start-up step and ends the version
    // command, which brings the probe list; forgets those requests.
    bool start()
    {
        window->initialize(qApp, parser, true);
        window->show();
        // Fails if the window is not exposed or no version request arrives within kTimeoutMs.
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        if (!QTest::qWaitFor([this] { return !controller.requestsOf(QStringLiteral("version")).isEmpty(); },
                             kTimeoutMs))
            return false;
        // Ending the version command makes the window ask for and fill the probe list; the fake
        // lists one probe, so exactly one entry is expected.
        controller.finish(true);
        const bool listed = window->probeCombo()->count() == 1;
        // Every request so far, the version and probe-list ones included, is dropped, so each
        // test's comparisons of controller.requests start empty.
        controller.requests.clear();
        return listed;
    }
    bool selectProbe()
    {
        QTest::keyClick(window->probeCombo(), Qt::Key_Down);
        // True only if the probe selected by the key press is the one with kProbeId as its data.
        return window->probeCombo()->currentData().toString() == kProbeId;
    }
    // An ordinary edit that marks the policy modified.
    void edit(const QString& subject = QStringLiteral("device"))
    {
        // Changing the subject is a real change of a value, so the manager reports the policy
        // modified; tests pass distinct subjects so two edits in a row are not equal values, and
        // closePromptSaveMakesNoKeys finds its subject in the saved file.
        configuration.gui.certSubjectName.setValue(subject);
    }
    QString target() const { return configuration.gui.target.value().toString(); }
    QString pane() const { return window->logTextEdit()->toPlainText(); }
    QStringList statusTexts() const
    {
        QStringList texts;
        // A label taken off the status bar is hidden at once and deleted later.
        for (QLabel* label : window->statusBar()->findChildren<QLabel*>()) {
            // Empty labels are skipped too, so only shown texts are counted.
            if (!label->isHidden() && !label->text().isEmpty())
                texts << label->text();
        }
        return texts;
    }
    QStringList tabTexts() const { return windowtest::tabTexts(*window); }
    // The requests but the device list, which the new-policy form asks for whenever it shows.
    Requests commands() const
    {
        Requests found;
        for (const QStringList& request : controller.requests) {
            // value(0) is the command name; it gives an empty string for an empty request instead
            // of reading out of range.
            if (request.value(0) != QLatin1String("deviceList"))
                found << request;
        }
        return found;
    }
    QList<int> keyIdsRequested() const
    {
        QList<int> ids;
        // A createKeys request is {name, target, policy path, key id}, so index 3 holds the id;
        // for example "7" gives 7.
        for (const QStringList& request : controller.requestsOf(QStringLiteral("createKeys")))
            ids << request.value(3).toInt();
        return ids;
    }
    VxCreatePolicyView* form() const { return window->createPolicyView(); }

    // Declared before the manager, which takes its address at construction.
    VxConfiguration configuration {1, 40, 0};
    VxConfigManager manager {&configuration};
    FakeKeltroveController controller;
    VxSecurityCommandLineParser parser;
    // Declared last, so it is destroyed first, before the controller, manager and configuration it
    // holds pointers to; tests can also reset it early.
    std::unique_ptr<VxSecurityMainWindow> window;
};

// A copy of a fixture policy beside it, changed as the test needs; its absolute path.
QString policyVariant(const viewtest::PolicyProject& project, const QString& from, const QString& name,
                      const std::function<void(QJsonObject&)>& change)
{
    // An unreadable fixture yields an empty string, which callers then pass on as the policy path.
    QFile source(project.policyPath(from));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    // Text that is not a JSON object gives an empty object here, so the change works on an empty
    // policy.
    QJsonObject policy = QJsonDocument::fromJson(source.readAll()).object();
    change(policy);
    // Written under "policy/" in the project, beside the fixture, so relative paths inside the
    // policy resolve as they do for the original.
    return project.writeFile(QStringLiteral("policy/") + name, QJsonDocument(policy).toJson());
}

// Sets a value at a path of objects ("debug/m4/permission"); an undefined value removes it.
void setAt(QJsonObject& object, const QStringList& path, const QJsonValue& value)
{
    // With one key left the value is set or removed; otherwise the inner object is copied, changed
    // recursively and written back, because value() returns a copy. For {"debug", "m4",
    // "permission"} the "debug" and "m4" objects are copied, "permission" is set in m4, then m4
    // goes back into debug and debug into the root; a missing level becomes an empty object.
    if (path.size() == 1) {
        if (value.isUndefined())
            object.remove(path.first());
        else
            object.insert(path.first(), value);
        return;
    }
    QJsonObject inner = object.value(path.first()).toObject();
    setAt(inner, path.mid(1), value);
    object.insert(path.first(), inner);
}

QString withoutTarget(const viewtest::PolicyProject& project)
{
    // The variant is saved as "no_target.json" with configurator/target removed, so the window
    // opens a policy with an empty target.
    return policyVariant(project, viewtest::dualImagePolicy, QStringLiteral("no_target.json"), [](QJsonObject& p) {
        setAt(p, {QStringLiteral("configurator"), QStringLiteral("target")}, QJsonValue::Undefined);
    });
}

QStringList messageTexts(const ScriptedDialogs& dialogs)
{
    QStringList texts;
    // Only message boxes are listed; file dialogs and other requests are skipped.
    for (const ScriptedDialogs::Request& request : dialogs.requests()) {
        if (request.kind == ScriptedDialogs::Kind::MessageBox)
            texts << request.text;
    }
    return texts;
}

// The entry of the Edit menu (or of its history sub-menus) that undoes the last step.
QAction* undoEntry(QMenu* menu)
{
    // Depth first: a sub-menu is searched before the entries after it, and only an enabled entry
    // with the standard Undo shortcut is returned; nullptr when none is found.
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            if (QAction* inner = undoEntry(action->menu()))
                return inner;
        } else if (action->isEnabled() && action->shortcut() == QKeySequence(QKeySequence::Undo)) {
            return action;
        }
    }
    return nullptr;
}

template <class Widget> Widget* dialogChild(QDialog& dialog, const char* name)
{
    // Null when no child has that name; the helpers below dereference the result directly.
    return dialog.findChild<Widget*>(QLatin1String(name));
}

// In the "Device and Policy" form: picks a device row.
void chooseDevice(QDialog& dialog, const QString& device)
{
    auto* combo = dialogChild<QComboBox>(dialog, "cbChooseDevice");
    // findText returns -1 for a device not in the list, which clears the selection.
    combo->setCurrentIndex(combo->findText(device));
}

// In the form: types a project folder and commits it with Return.
void typeFolder(QDialog& dialog, const QString& folder)
{
    auto* edit = dialogChild<QLineEdit>(dialog, "lePrjDir");
    // Cleared first because keyClicks appends to the existing text; Return commits the folder and
    // may also accept the dialog, which clickOk allows for.
    edit->clear();
    QTest::keyClicks(edit, folder);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Clicks the form's OK unless Return has already accepted the dialog.
void clickOk(QDialog& dialog)
{
    // Return in typeFolder may already have closed the dialog; clicking then would reach a hidden
    // button.
    if (dialog.isVisible())
        QTest::mouseClick(dialogChild<QPushButton>(dialog, "bOK"), Qt::LeftButton);
}

// What each element's enabled state is, one "name=0|1" per element.
QStringList enabledStates(VxSecurityMainWindow& window)
{
    // Entries are added in the same order as in expectedStates, since the two lists are compared
    // as wholes.
    QStringList states;
    const auto add = [&states](const char* name, bool enabled) {
        states << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(enabled ? 1 : 0);
    };
    add("target", window.targetAction()->isEnabled());
    add("advanced", window.advancedAction()->isEnabled());
    add("new", window.newAction()->isEnabled());
    add("refresh", window.refreshProbesAction()->isEnabled());
    add("probes", window.probeCombo()->isEnabled());
    add("deviceInfo", window.deviceInfoAction()->isEnabled());
    add("exam", window.entranceExamAction()->isEnabled());
    add("examErase", window.entranceExamEraseAction()->isEnabled());
    add("provision", window.provisionAction()->isEnabled());
    add("reprovision", window.reprovisionAction()->isEnabled());
    // One entry per read-key action the window has; expectedStates lists eleven, so any other
    // count fails the comparison.
    for (size_t i = 0; i < window.readKeyActions().size(); ++i)
        states << QStringLiteral("readKey%1=%2").arg(i).arg(window.readKeyActions().at(i)->isEnabled() ? 1 : 0);
    add("save", window.saveAction()->isEnabled());
    add("saveAs", window.saveAsAction()->isEnabled());
    add("export", window.exportAction()->isEnabled());
    return states;
}

// The rule being tested: a running command disables everything; New, Refresh and the probe list
// need only to be idle; target, advanced, save, save-as and export need an open policy; device
// info and read-key need a probe; exam, erase, provision and reprovision need both. For example
// idle, closed, probe gives deviceInfo=1 and exam=0.
QStringList expectedStates(bool running, bool open, bool probe)
{
    const bool idle = !running;
    QStringList states;
    const auto add = [&states](const char* name, bool enabled) {
        states << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(enabled ? 1 : 0);
    };
    add("target", idle && open);
    add("advanced", idle && open);
    add("new", idle);
    add("refresh", idle);
    add("probes", idle);
    add("deviceInfo", idle && probe);
    add("exam", idle && open && probe);
    add("examErase", idle && open && probe);
    add("provision", idle && open && probe);
    add("reprovision", idle && open && probe);
    for (int i = 0; i < 11; ++i)
        states << QStringLiteral("readKey%1=%2").arg(i).arg(idle && probe ? 1 : 0);
    add("save", idle && open);
    add("saveAs", idle && open);
    add("export", idle && open);
    return states;
}

// The window, counting how often it refreshes its actions.
class CountingWindow : public VxSecurityMainWindow
{
public:
    using VxSecurityMainWindow::VxSecurityMainWindow;
    // Each call is counted, then the window's own refresh runs unchanged.
    void updateActions() override
    {
        ++updates;
        VxSecurityMainWindow::updateActions();
    }
    int updates = 0;
};

// Runs the function when the widget gets its first paint event.
class OnFirstPaint : public QObject
{
public:
    // The filter is installed on the widget but not owned by it; the caller keeps this object
    // alive, and Qt removes the filter when the object is destroyed.
    OnFirstPaint(QWidget* widget, std::function<void()> then)
        : m_then(std::move(then))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // m_then is cleared before it runs, so the function runs only once even if it causes
        // another paint; returning false lets the paint proceed.
        if (event->type() == QEvent::Paint && m_then)
            std::exchange(m_then, nullptr)();
        return false;
    }

private:
    std::function<void()> m_then;
};

// What each named field of a view shows: value, enabled, shown; sorted.
QStringList fieldStates(QWidget* view)
{
    // findChildren is recursive, so nested fields are included.
    QStringList states;
    for (QWidget* widget : view->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        // Unnamed widgets and Qt's internal "qt_" children are skipped, so only the view's named
        // fields are compared.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        QString value;
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            value = edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            value = combo->currentText();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            value = button->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        else
            continue;
        // isVisibleTo(view) is relative to the view, so a view that was never shown and a view
        // shown in the window give the same result for the same fields.
        states << QStringLiteral("%1='%2' enabled=%3 shown=%4")
                      .arg(name, value)
                      .arg(widget->isEnabled())
                      .arg(widget->isVisibleTo(view));
    }
    // Sorted so the order in which children were created does not matter when two views are
    // compared.
    states.sort();
    return states;
}

} // namespace

class TstPolicyWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void enableTable_data();
    void enableTable();
    void tabs_data();
    void tabs();
    void noticeWithoutTargetOpensTargetDialog();
    void noticesReachTheViews();
    void targetDialog_data();
    void targetDialog();
    void newCancelRestoresForm();
    void newProposesTarget_data();
    void newProposesTarget();
    void newOverwriteQuestion_data();
    void newOverwriteQuestion();
    void newRefusedLeavesNoReceiver();
    void newInitFails();
    void newFolderNotCreated();
    void saveCreatesMissingKeysInOrder();
    void saveWithoutKeys_data();
    void saveWithoutKeys();
    void twoSavesDuringSlowKey();
    void closePromptSaveMakesNoKeys();
    void debugPortQuestions_data();
    void debugPortQuestions();
    void refusalsAreLogged_data();
    void refusalsAreLogged();
    void examAndInfoDoNotSave_data();
    void examAndInfoDoNotSave();
    void provisionSavesFirst_data();
    void provisionSavesFirst();
    void noTargetWarns_data();
    void noTargetWarns();
    void readPublicKey_data();
    void readPublicKey();
    void commandAfterKeySaveIsRefused();
    void createCertificate_data();
    void createCertificate();
    void editorOpenWhenTheWindowGoes();
    void startUpOpensOnceThenAsksTheTool();
    void dialogViewsMadeOnFirstUse();
    void tabViewsMadeAfterTheLoad_data();
    void tabViewsMadeAfterTheLoad();
    void firstStartSize();

private:
    // Shared by all tests; initTestCase starts it, and init and cleanup bracket each test with it.
    windowtest::TestSession m_session;
};

void TstPolicyWindow::initTestCase()
{
    // Before the first use of the settings: nothing of the machine's is read or written.
    QVERIFY(m_session.start());
}

void TstPolicyWindow::init()
{
    QVERIFY(m_session.beginTest());
}

void TstPolicyWindow::cleanup()
{
    m_session.endTest();
    // A busy cursor left by a test fails here, so each test must end every command it starts.
    QVERIFY(!QApplication::overrideCursor());
}

void TstPolicyWindow::enableTable_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("probe");
    // All eight combinations of running, open and probe, each named after its three states.
    for (const bool running : {false, true}) {
        for (const bool open : {false, true}) {
            for (const bool probe : {false, true}) {
                const QString name
                    = QStringLiteral("%1, %2, %3")
                          .arg(running ? "running" : "idle", open ? "open" : "closed", probe ? "probe" : "no probe");
                QTest::newRow(qPrintable(name)) << running << open << probe;
            }
        }
    }
}

void TstPolicyWindow::enableTable()
{
    QFETCH(bool, running);
    QFETCH(bool, open);
    QFETCH(bool, probe);

    viewtest::PolicyProject project;
    // The policy is put on the command line only in the open rows; the closed rows start with no
    // policy.
    PolicyWindow w(open ? QStringList {project.policyPath()} : QStringList());
    QVERIFY(w.start());
    if (probe)
        QVERIFY(w.selectProbe());
    if (running) {
        // Starts a command on the fake directly, with placeholder target and probe, and leaves it
        // running.
        QVERIFY(w.controller.deviceInfo(QStringLiteral("T"), QStringLiteral("P")));
        // Refreshes during one run show one label and set the cursor once.
        w.window->refreshUi();
        w.window->updateActions();
    }

    QCOMPARE(w.manager.isOpen(), open);
    QCOMPARE(enabledStates(*w.window), expectedStates(running, open, probe));
    // The central widget shows page 1 with a policy open and page 0 without one.
    QCOMPARE(w.window->conditionalWidget()->currentIndex(), open ? 1 : 0);
    QCOMPARE(w.statusTexts().count(QStringLiteral("keltrove is running")), running ? 1 : 0);
    QCOMPARE(QApplication::overrideCursor() != nullptr, running);
    if (!running)
        return;
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

    // Ending the run restores the cursor at once; the label goes away later, hence the retrying
    // comparison.
    w.controller.finish(true);
    QVERIFY(!QApplication::overrideCursor());
    QTRY_COMPARE(w.statusTexts().count(QStringLiteral("keltrove is running")), 0);
    QCOMPARE(enabledStates(*w.window), expectedStates(false, open, probe));

    // The next run shows them again.
    QVERIFY(w.controller.deviceInfo(QStringLiteral("T"), QStringLiteral("P")));
    QCOMPARE(w.statusTexts().count(QStringLiteral("keltrove is running")), 1);
    QVERIFY(QApplication::overrideCursor());
    w.controller.finish(true);
    QVERIFY(!QApplication::overrideCursor());
}

void TstPolicyWindow::tabs_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("firstTabs");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("secondTabs");

    const QStringList dual {"Keys", "CM4 Configuration", "CM0+ Configuration", "Certificates"};
    const QStringList single {"Keys", "Configuration", "Certificates"};
    QTest::newRow("dual, then single") << viewtest::dualImagePolicy << dual << viewtest::singleImagePolicy << single;
    QTest::newRow("single, then dual") << viewtest::singleImagePolicy << single << viewtest::dualImagePolicy << dual;
}

void TstPolicyWindow::tabs()
{
    QFETCH(QString, first);
    QFETCH(QStringList, firstTabs);
    QFETCH(QString, second);
    QFETCH(QStringList, secondTabs);

    viewtest::PolicyProject project;
    // The same window opens the first policy from the command line, then the second through
    // openFile, so the tabs must be rebuilt for the other image layout.
    PolicyWindow w({project.policyPath(first)});
    QVERIFY(w.start());
    QCOMPARE(w.tabTexts(), firstTabs);

    QVERIFY_VX(w.window->openFile(project.policyPath(second), false));
    QCOMPARE(w.tabTexts(), secondTabs);

    // Whatever was hidden and shown again, the tabs keep the order of the views.
    int previous = -1;
    // Each tab's view must be among the window's views and at a later position than the previous
    // tab's view.
    for (int i = 0; i < w.window->tabWidget()->count(); ++i) {
        const auto* view = qobject_cast<VxViewWrapper*>(w.window->tabWidget()->widget(i));
        const auto position = std::find(w.window->views().begin(), w.window->views().end(), view);
        QVERIFY(position != w.window->views().end());
        QVERIFY(position - w.window->views().begin() > previous);
        previous = int(position - w.window->views().begin());
    }
}

void TstPolicyWindow::noticeWithoutTargetOpensTargetDialog()
{
    viewtest::PolicyProject project;
    PolicyWindow w({withoutTarget(project)});
    QVERIFY(w.start());
    QCOMPARE(w.target(), QString());

    w.window->noticeDock()->show();
    auto* tree = w.window->noticeView()->findChild<QTreeWidget*>();
    QVERIFY(tree);
    QTreeWidgetItem* row = nullptr;
    // The lambda is invoked on each retry, because the notice rows may appear after start; column
    // 2 is searched, recursively through the tree.
    QTRY_VERIFY([&] {
        const auto found
            = tree->findItems(QStringLiteral("The target is unspecified"), Qt::MatchContains | Qt::MatchRecursive, 2);
        row = found.isEmpty() ? nullptr : found.first();
        return row != nullptr;
    }());
    // Scrolled into view so the rectangle used for the clicks lies inside the viewport.
    tree->scrollToItem(row);

    // Set up before the double click because the dialog it handles opens while that click is being
    // handled.
    ModalAnswer answer([](QDialog& dialog) {
        chooseDevice(dialog, QStringLiteral("ORLIN64-B2"));
        clickOk(dialog);
    });
    // An item view takes a double click only on the row pressed before.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(row).center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(row).center());
    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("Device and Policy"));
    QCOMPARE(w.target(), QStringLiteral("ORLIN64-B2"));
}

void TstPolicyWindow::noticesReachTheViews()
{
    viewtest::PolicyProject project;
    PolicyWindow w({project.policyPath()});
    QVERIFY(w.start());
    // Fields are named "core|field"; no actions on the edit means it carries no notice mark.
    auto* start = w.window->findChild<QLineEdit*>(QStringLiteral("cm4|boot_address"));
    QVERIFY(start);
    QVERIFY(start->actions().isEmpty());
    const QString valid = start->text();

    start->selectAll();
    // An address this field does not accept; the test only requires that a notice mark appears and
    // later goes away.
    QTest::keyClicks(start, QStringLiteral("0x100A0004"));
    QTest::keyClick(start, Qt::Key_Return);
    QTRY_VERIFY(!start->actions().isEmpty());

    start->selectAll();
    QTest::keyClicks(start, valid);
    QTest::keyClick(start, Qt::Key_Return);
    QTRY_VERIFY(start->actions().isEmpty());
}

void TstPolicyWindow::targetDialog_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void TstPolicyWindow::targetDialog()
{
    QFETCH(bool, accept);

    viewtest::PolicyProject project;
    PolicyWindow w({project.policyPath()});
    QVERIFY(w.start());
    QCOMPARE(w.target(), QStringLiteral("ORLIN64-A1"));

    ModalAnswer answer([&](QDialog& dialog) {
        auto* folder = dialogChild<QLineEdit>(dialog, "lePrjDir");
        // When the target of an open policy is changed, the folder is shown but cannot be edited,
        // and the current device is preselected.
        QVERIFY(!folder->isEnabled());
        QCOMPARE(folder->text(), project.policyFolder());
        QCOMPARE(dialogChild<QComboBox>(dialog, "cbChooseDevice")->currentText(), QStringLiteral("ORLIN64-A1"));
        chooseDevice(dialog, QStringLiteral("ORLIN64-B2"));
        if (accept)
            clickOk(dialog);
        else
            QTest::mouseClick(dialogChild<QPushButton>(dialog, "bCancel"), Qt::LeftButton);
    });
    w.window->targetAction()->trigger();
    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("Device and Policy"));

    // Cancel leaves the target, the modified flag and the stored last target as they were.
    if (!accept) {
        QCOMPARE(w.target(), QStringLiteral("ORLIN64-A1"));
        QVERIFY(!w.manager.isModified());
        QVERIFY(!VxMainWindow::settings()->contains(kLastTarget));
        return;
    }
    QCOMPARE(w.target(), QStringLiteral("ORLIN64-B2"));
    QVERIFY(w.manager.isModified());
    // OK stores the chosen device as the last target.
    QCOMPARE(VxMainWindow::settings()->value(kLastTarget).toString(), QStringLiteral("ORLIN64-B2"));

    // Undo is triggered through the Edit menu, so the menu's wiring to the undo history is tested
    // as well.
    QAction* undo = undoEntry(w.window->editMenu());
    QVERIFY(undo);
    undo->trigger();
    QTRY_COMPARE(w.target(), QStringLiteral("ORLIN64-A1"));
}

void TstPolicyWindow::newCancelRestoresForm()
{
    PolicyWindow w;
    QVERIFY(w.start());
    // The form is given values before New, to check that a cancelled New leaves them as they were.
    w.form()->target().setValue(QStringLiteral("ORLIN64-A1"));
    w.form()->projectFile().setValue(QStringLiteral("/kept/folder"));
    VxMainWindow::settings()->setValue(kLastTarget, QStringLiteral("ORLIN64-B2"));

    ModalAnswer answer([](QDialog& dialog) {
        auto* folder = dialogChild<QLineEdit>(dialog, "lePrjDir");
        QVERIFY(folder->isEnabled());
        // The New dialog starts with an empty folder even though the form held one.
        QCOMPARE(folder->text(), QString());
        typeFolder(dialog, QStringLiteral("/typed/but/cancelled"));
        QTest::mouseClick(dialogChild<QPushButton>(dialog, "bCancel"), Qt::LeftButton);
    });
    w.window->newAction()->trigger();
    QVERIFY(answer.answered());
    QCOMPARE(answer.title(), QStringLiteral("New Configuration"));

    QCOMPARE(w.form()->target().value().toString(), QStringLiteral("ORLIN64-A1"));
    QCOMPARE(w.form()->projectFile().value().toString(), QStringLiteral("/kept/folder"));
    QCOMPARE(w.form()->findChild<QLineEdit*>(QStringLiteral("lePrjDir"))->text(), QStringLiteral("/kept/folder"));
    QCOMPARE(w.controller.requestsOf(QStringLiteral("createPolicyFiles")), Requests());
}

void TstPolicyWindow::newProposesTarget_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("lastTarget");
    QTest::addColumn<QString>("proposed");

    // A target given with -t wins over the stored last target; without -t the stored one is
    // proposed.
    QTest::newRow("command line over last target") << QStringList {"-t", "ORLIN64-B2"} << "ORLIN64-A1"
                                                   << "ORLIN64-B2";
    QTest::newRow("last target") << QStringList() << "ORLIN64-A1"
                                 << "ORLIN64-A1";
}

void TstPolicyWindow::newProposesTarget()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, lastTarget);
    QFETCH(QString, proposed);

    // Stored before the window is made, so the window sees it when the dialog opens.
    VxMainWindow::settings()->setValue(kLastTarget, lastTarget);
    PolicyWindow w(arguments);
    QVERIFY(w.start());
    QString shown;
    ModalAnswer answer([&](QDialog& dialog) {
        shown = dialogChild<QComboBox>(dialog, "cbChooseDevice")->currentText();
        // Rejected at once; only the proposed device is of interest.
        dialog.reject();
    });
    w.window->newAction()->trigger();
    QVERIFY(answer.answered());
    QCOMPARE(shown, proposed);
}

void TstPolicyWindow::newOverwriteQuestion_data()
{
    QTest::addColumn<int>("button"); // QMessageBox::StandardButton
    QTest::newRow("No") << int(QMessageBox::No);
    QTest::newRow("Yes") << int(QMessageBox::Yes);
}

void TstPolicyWindow::newOverwriteQuestion()
{
    QFETCH(int, button);

    viewtest::PolicyProject project;
    PolicyWindow w({project.policyPath(viewtest::singleImagePolicy)});
    QVERIFY(w.start());
    // The folder is typed relative to the working directory.
    QVERIFY(QDir::setCurrent(QFileInfo(project.path()).path()));

    ModalAnswer answer([](QDialog& dialog) {
        chooseDevice(dialog, QStringLiteral("ORLIN64-B2"));
        typeFolder(dialog, QStringLiteral("project"));
        clickOk(dialog);
    });
    // Registered before the trigger, so the overwrite question is answered when it is asked; it is
    // matched by a fragment of its text.
    m_session.run->dialogs.answer(QMessageBox::StandardButton(button), QStringLiteral("already contains policy files"));
    w.window->newAction()->trigger();
    QVERIFY(answer.answered());
    QCOMPARE(m_session.run->dialogs.last().title, QStringLiteral("Overwrite files"));
    QCOMPARE(m_session.run->dialogs.last().text,
             QStringLiteral("\"%1\" already contains policy files. Do you want to overwrite the existing files?")
                 .arg(project.path()));
    QCOMPARE(m_session.run->dialogs.last().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(VxMainWindow::settings()->value(kLastTarget).toString(), QStringLiteral("ORLIN64-B2"));
    // The policy that was open is closed either way.
    QVERIFY(!w.manager.isOpen());
    QCOMPARE(w.window->conditionalWidget()->currentIndex(), 0);

    if (button == QMessageBox::No) {
        QCOMPARE(w.commands(), Requests());
        return;
    }
    // On Yes the files are requested for the chosen device and the resolved absolute folder, and
    // New stays disabled while that command runs.
    QCOMPARE(w.commands(), Requests({{"createPolicyFiles", "ORLIN64-B2", project.path()}}));
    QVERIFY(!w.window->newAction()->isEnabled());
    w.controller.finish(true);
    // The project's default policy opens, not the one opened last in that folder.
    QCOMPARE(w.manager.absoluteFilePath(), project.policyPath());
    QCOMPARE(w.window->conditionalWidget()->currentIndex(), 1);
}

void TstPolicyWindow::newRefusedLeavesNoReceiver()
{
    viewtest::PolicyProject project;
    PolicyWindow w;
    QVERIFY(w.start());

    ModalAnswer answer([&](QDialog& dialog) {
        chooseDevice(dialog, QStringLiteral("ORLIN64-A1"));
        typeFolder(dialog, project.path());
        // Another command keeps the driver from taking "init".
        w.controller.acceptRequests = false;
        clickOk(dialog);
    });
    // Yes to the overwrite question, the only message box this test expects.
    m_session.run->dialogs.answer(QMessageBox::Yes, QStringLiteral("already contains policy files"));
    w.window->newAction()->trigger();
    QVERIFY(answer.answered());
    QCOMPARE(w.commands(), Requests({{"createPolicyFiles", "ORLIN64-A1", project.path()}}));

    // The end of some other command is not taken for the refused "init".
    w.controller.acceptRequests = true;
    // Two command ends, one successful and one failed, arrive after the refusal; neither opens a
    // policy or shows a failure box.
    w.controller.finish(true);
    w.controller.finish(false);
    QVERIFY(!w.manager.isOpen());
    QCOMPARE(m_session.run->dialogs.count(ScriptedDialogs::Kind::MessageBox), 1);
}

void TstPolicyWindow::newInitFails()
{
    PolicyWindow w;
    QVERIFY(w.start());
    // The folder does not exist yet; the window creates it before asking for the files, as the
    // isDir check shows.
    const QString fresh = m_session.run->dir.filePath(QStringLiteral("fresh"));
    ModalAnswer answer([&](QDialog& dialog) {
        chooseDevice(dialog, QStringLiteral("ORLIN64-A1"));
        typeFolder(dialog, fresh);
        clickOk(dialog);
    });
    w.window->newAction()->trigger();
    QVERIFY(answer.answered());
    QVERIFY(QFileInfo(fresh).isDir());
    QCOMPARE(w.commands(), Requests({{"createPolicyFiles", "ORLIN64-A1", fresh}}));

    // The failure box is answered only after the request, since it appears when the command fails.
    m_session.run->dialogs.answer(QMessageBox::Ok, QStringLiteral("Failed to create policy files. View the log for details."));
    w.controller.finish(false);
    QCOMPARE(m_session.run->dialogs.last().title, QStringLiteral("Failed to create policy files"));
    QCOMPARE(m_session.run->dialogs.last().icon, QMessageBox::Critical);
    QVERIFY(!w.manager.isOpen());
    // One box per "init".
    w.controller.finish(false);
    QCOMPARE(m_session.run->dialogs.count(ScriptedDialogs::Kind::MessageBox), 1);
}

void TstPolicyWindow::newFolderNotCreated()
{
    PolicyWindow w;
    QVERIFY(w.start());
    // A plain file named "blocker" makes creating "blocker/project" fail, so no command is
    // requested and the window stays as before: page 0, New and Open enabled.
    QFile blocker(m_session.run->dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = m_session.run->dir.filePath(QStringLiteral("blocker/project"));

    ModalAnswer answer([&](QDialog& dialog) {
        chooseDevice(dialog, QStringLiteral("ORLIN64-A1"));
        typeFolder(dialog, folder);
        clickOk(dialog);
    });
    m_session.run->dialogs.answer(QMessageBox::Ok, QStringLiteral("Failed to create directory %1").arg(folder));
    w.window->newAction()->trigger();
    QVERIFY(answer.answered());
    QCOMPARE(m_session.run->dialogs.last().icon, QMessageBox::Critical);
    QCOMPARE(w.commands(), Requests());
    QCOMPARE(w.window->conditionalWidget()->currentIndex(), 0);
    QVERIFY(w.window->newAction()->isEnabled());
    QVERIFY(w.window->openAction()->isEnabled());
}

void TstPolicyWindow::saveCreatesMissingKeysInOrder()
{
    viewtest::PolicyProject project;
    PolicyWindow w({project.policyPath()});
    QVERIFY(w.start());
    w.edit();
    // The save runs at once and clears the modified flag; key creation follows one key at a time,
    // first id 7, then id 9.
    w.window->saveAction()->trigger();
    QVERIFY(!w.manager.isModified());

    QCOMPARE(w.controller.requestsOf(QStringLiteral("createKeys")),
             Requests({{"createKeys", "ORLIN64-A1", project.policyPath(), "7"}}));
    // The second key waits for the first.
    QTest::qWait(20);
    // After a short wait still only key 7, so the second key is not requested in parallel.
    QCOMPARE(w.keyIdsRequested(), QList<int>({7}));
    w.controller.finish(true);
    QTRY_COMPARE(w.keyIdsRequested(), QList<int>({7, 9}));
    QCOMPARE(w.controller.requestsOf(QStringLiteral("createKeys")).last(),
             QStringList({"createKeys", "ORLIN64-A1", project.policyPath(), "9"}));
    w.controller.finish(true);
    // Once idle, no further key is requested; two requests in all, since start() cleared the
    // earlier ones.
    QTRY_VERIFY(w.window->keyCreateState()->isIdle());
    QTest::qWait(20);
    QCOMPARE(w.keyIdsRequested(), QList<int>({7, 9}));
    QCOMPARE(w.controller.requests.size(), 2);
}

void TstPolicyWindow::saveWithoutKeys_data()
{
    QTest::addColumn<bool>("hasTarget");
    QTest::addColumn<bool>("saves");
    // Without a target the save succeeds but no keys are made; with a target a save that fails
    // also makes no keys.
    QTest::newRow("no gui target") << false << true;
    QTest::newRow("failed save") << true << false;
}

void TstPolicyWindow::saveWithoutKeys()
{
    QFETCH(bool, hasTarget);
    QFETCH(bool, saves);

    viewtest::PolicyProject project;
    const QString path = hasTarget ? project.policyPath() : withoutTarget(project);
    PolicyWindow w({path});
    QVERIFY(w.start());
    w.edit();
    if (!saves) {
        // Where the file was, a folder that cannot be replaced by a file.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    }
    const VxSaveResult result = w.window->saveConfig();
    QCOMPARE(result.status == VxSaveResult::Saved, saves);
    // After the wait, no command and no message box, in both rows.
    QTest::qWait(20);
    QCOMPARE(w.controller.requests, Requests());
    QVERIFY(m_session.run->dialogs.requests().isEmpty());
}

void TstPolicyWindow::twoSavesDuringSlowKey()
{
    viewtest::PolicyProject project;
    PolicyWindow w({project.policyPath()});
    QVERIFY(w.start());
    w.edit(QStringLiteral("first"));
    w.window->saveAction()->trigger();
    QCOMPARE(w.keyIdsRequested(), QList<int>({7}));

    // Saved again while key 7 is being made (Save is disabled then, but the
    // save of a device command's check still comes here).
    w.edit(QStringLiteral("second"));
    // This save succeeds while key 7 is still being made, yet starts no new key chain: the chain
    // still goes 7 then 9, once.
    QCOMPARE(w.window->saveConfig().status, VxSaveResult::Saved);
    QTest::qWait(20);
    QCOMPARE(w.keyIdsRequested(), QList<int>({7}));

    w.controller.finish(true);
    QTRY_COMPARE(w.keyIdsRequested(), QList<int>({7, 9}));
    w.controller.finish(true);
    QTRY_VERIFY(w.window->keyCreateState()->isIdle());
    QTest::qWait(20);
    QCOMPARE(w.keyIdsRequested(), QList<int>({7, 9}));
}

void TstPolicyWindow::closePromptSaveMakesNoKeys()
{
    viewtest::PolicyProject project;
    PolicyWindow w({project.policyPath()});
    QVERIFY(w.start());
    w.edit(QStringLiteral("saved on close"));
    // Yes to the close prompt saves, so close() returns true and the file holds the new subject; a
    // save from the close prompt requests no keys.
    m_session.run->dialogs.answer(QMessageBox::Yes, QStringLiteral("Do you want to save your changes?"));
    QVERIFY(w.window->close());
    QVERIFY(!w.manager.isModified());
    QFile saved(project.policyPath());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("saved on close"));
    QTest::qWait(20);
    QCOMPARE(w.controller.requests, Requests());
}

void TstPolicyWindow::debugPortQuestions_data()
{
    QTest::addColumn<QString>("policy");
    QTest::addColumn<QStringList>("disabled"); // ports of the "debug" group
    QTest::addColumn<QStringList>("questions");

    const QString dual = viewtest::dualImagePolicy;
    // In a dual-image policy the SWD question needs both cores disabled; in a single-image policy
    // m4 alone is enough; the system port gives the DAP question.
    QTest::newRow("m0p and m4 disabled") << dual << QStringList {"m0p", "m4"} << QStringList {kSwdQuestion};
    QTest::newRow("only m0p disabled") << dual << QStringList {"m0p"} << QStringList();
    QTest::newRow("only m4 disabled, dual image") << dual << QStringList {"m4"} << QStringList();
    QTest::newRow("single image, m4 disabled")
        << viewtest::singleImagePolicy << QStringList {"m4"} << QStringList {kSwdQuestion};
    QTest::newRow("sysap disabled") << dual << QStringList {"system"} << QStringList {kDapQuestion};
    QTest::newRow("sysap and both cores disabled")
        << viewtest::debugDisabledPolicy << QStringList() << QStringList {kSwdQuestion, kDapQuestion};
}

void TstPolicyWindow::debugPortQuestions()
{
    QFETCH(QString, policy);
    QFETCH(QStringList, disabled);
    QFETCH(QStringList, questions);

    viewtest::PolicyProject project;
    // Sets debug/<port>/permission to "disabled" for each listed port in a copy of the policy.
    const QString path = policyVariant(project, policy, QStringLiteral("variant.json"), [&](QJsonObject& p) {
        for (const QString& port : disabled)
            setAt(p, {QStringLiteral("debug"), port, QStringLiteral("permission")}, QStringLiteral("disabled"));
    });
    PolicyWindow w({path});
    QVERIFY(w.start());
    QVERIFY(w.selectProbe());
    for (const QString& question : questions)
        m_session.run->dialogs.answer(QMessageBox::Ok, question);
    w.window->provisionAction()->trigger();

    // The questions must come in exactly this order, each with the display name as title and the
    // buttons Ok and Cancel.
    QCOMPARE(messageTexts(m_session.run->dialogs), questions);
    for (const ScriptedDialogs::Request& request : m_session.run->dialogs.requests()) {
        QCOMPARE(request.title, QGuiApplication::applicationDisplayName());
        QCOMPARE(request.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    }
    // The request is {name, target, probe, policy path}; the policy was not edited, so no save
    // question comes first.
    QCOMPARE(w.controller.requests, Requests({{"provisionDevice", w.target(), kProbeId, path}}));
}

void TstPolicyWindow::refusalsAreLogged_data()
{
    QTest::addColumn<bool>("reprovision");
    QTest::addColumn<QList<int>>("answers"); // QMessageBox::StandardButton
    QTest::addColumn<QString>("skipped");

    using Answers = QList<int>;
    // Cancel on the first question, or Ok on SWD and Cancel on the System DAP question, skips the
    // command.
    QTest::newRow("provision, SWD refused") << false << Answers {QMessageBox::Cancel} << "Provisioning skipped.";
    QTest::newRow("reprovision, SWD refused") << true << Answers {QMessageBox::Cancel} << "Reprovisioning skipped.";
    QTest::newRow("reprovision, System DAP refused")
        << true << Answers {QMessageBox::Ok, QMessageBox::Cancel} << "Reprovisioning skipped.";
}

void TstPolicyWindow::refusalsAreLogged()
{
    QFETCH(bool, reprovision);
    QFETCH(QList<int>, answers);
    QFETCH(QString, skipped);

    viewtest::PolicyProject project;
    PolicyWindow w({project.policyPath(viewtest::debugDisabledPolicy)});
    QVERIFY(w.start());
    QVERIFY(w.selectProbe());
    for (const int button : answers)
        m_session.run->dialogs.answer(QMessageBox::StandardButton(button));
    (reprovision ? w.window->reprovisionAction() : w.window->provisionAction())->trigger();

    // As many boxes as answers: after a refusal no further question is asked.
    QCOMPARE(m_session.run->dialogs.requests().size(), answers.size());
    QCOMPARE(w.controller.requests, Requests());
    // The skipped line is logged once, as a warning at the end of the pane, in blue.
    const QString line = QStringLiteral(" : C : WARNING : ") + skipped + QLatin1Char('\n');
    QTRY_VERIFY(w.pane().endsWith(line));
    QCOMPARE(w.pane().count(skipped), 1);
    QCOMPARE(colourOf(w.window->logTextEdit(), line.trimmed()), QColor(Qt::blue));
}

void TstPolicyWindow::examAndInfoDoNotSave_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("device info") << "deviceInfo";
    QTest::newRow("entrance exam") << "entranceExam";
    QTest::newRow("entrance exam and erase") << "eraseUserFlash";
}

void TstPolicyWindow::examAndInfoDoNotSave()
{
    QFETCH(QString, command);

    viewtest::PolicyProject project;
    PolicyWindow w({project.policyPath()});
    QVERIFY(w.start());
    QVERIFY(w.selectProbe());
    w.edit();
    // Picks the action for the row's command name; any other name means the exam with erase.
    QAction* action = command == QLatin1String("deviceInfo") ? w.window->deviceInfoAction()
        : command == QLatin1String("entranceExam")           ? w.window->entranceExamAction()
                                                             : w.window->entranceExamEraseAction();
    action->trigger();
    // These commands carry {name, target, probe}, no policy path, and run without saving: the
    // policy stays modified and no box is shown.
    QCOMPARE(w.controller.requests, Requests({{command, "ORLIN64-A1", kProbeId}}));
    QVERIFY(w.manager.isModified());
    QVERIFY(m_session.run->dialogs.requests().isEmpty());
}

void TstPolicyWindow::provisionSavesFirst_data()
{
    QTest::addColumn<int>("button"); // QMessageBox::StandardButton
    QTest::newRow("Ok") << int(QMessageBox::Ok);
    QTest::newRow("Cancel") << int(QMessageBox::Cancel);
}

void TstPolicyWindow::provisionSavesFirst()
{
    QFETCH(int, button);

    viewtest::PolicyProject project;
    // With every custom key present, the save starts no key creation.
    QVERIFY(!project.writeFile(QStringLiteral("keys/custom_key_2.json")).isEmpty());
    QVERIFY(!project.writeFile(QStringLiteral("keys/custom_key_4.json")).isEmpty());
    PolicyWindow w({project.policyPath()});
    QVERIFY(w.start());
    QVERIFY(w.selectProbe());
    w.edit();
    // The answer to the save question, which is asked because the policy was edited.
    m_session.run->dialogs.answer(QMessageBox::StandardButton(button), kSaveQuestion);
    w.window->provisionAction()->trigger();
    QCOMPARE(m_session.run->dialogs.last().text, kSaveQuestion);
    QCOMPARE(m_session.run->dialogs.last().title, QGuiApplication::applicationDisplayName());

    // Cancel keeps the edits unsaved, sends nothing and logs the skipped provisioning.
    if (button == QMessageBox::Cancel) {
        QVERIFY(w.manager.isModified());
        QCOMPARE(w.controller.requests, Requests());
        QTRY_VERIFY(w.pane().endsWith(QStringLiteral(" : C : WARNING : Provisioning skipped.\n")));
        return;
    }
    QVERIFY(!w.manager.isModified());
    // Ok saves, then requests provisioning of the saved file.
    QCOMPARE(w.controller.requests, Requests({{"provisionDevice", "ORLIN64-A1", kProbeId, project.policyPath()}}));
}

void TstPolicyWindow::noTargetWarns_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("skipped"); // the log line that follows, if any
    QTest::addColumn<bool>("policyOpen"); // false: no policy at all
    QTest::newRow("device info") << "deviceInfo"
                                 << "" << true;
    QTest::newRow("entrance exam") << "entranceExam"
                                   << "" << true;
    QTest::newRow("provision") << "provisionDevice"
                               << "Provisioning skipped." << true;
    QTest::newRow("read public key") << "readPublicKey"
                                     << "" << true;
    QTest::newRow("read public key without a policy") << "readPublicKey"
                                                      << "" << false;
}

void TstPolicyWindow::noTargetWarns()
{
    QFETCH(QString, command);
    QFETCH(QString, skipped);
    QFETCH(bool, policyOpen);

    viewtest::PolicyProject project;
    // Without a policy there is no target at all; with the variant the target is empty.
    PolicyWindow w(policyOpen ? QStringList {withoutTarget(project)} : QStringList());
    QVERIFY(w.start());
    QVERIFY(w.selectProbe());
    m_session.run->dialogs.answer(QMessageBox::Ok, QStringLiteral("The target device family has not been configured"));
    if (command == QLatin1String("deviceInfo"))
        w.window->deviceInfoAction()->trigger();
    else if (command == QLatin1String("entranceExam"))
        w.window->entranceExamAction()->trigger();
    else if (command == QLatin1String("readPublicKey"))
        w.window->readKeyActions().at(2)->trigger();
    else
        w.window->provisionAction()->trigger();

    // Exactly one warning box and no request; only provisioning also logs a skipped line.
    QCOMPARE(m_session.run->dialogs.requests().size(), 1);
    QCOMPARE(m_session.run->dialogs.last().title, QStringLiteral("No target selected"));
    QCOMPARE(m_session.run->dialogs.last().icon, QMessageBox::Warning);
    QCOMPARE(w.controller.requests, Requests());
    if (!skipped.isEmpty())
        QTRY_VERIFY(w.pane().contains(skipped));
}

void TstPolicyWindow::readPublicKey_data()
{
    QTest::addColumn<QString>("chosen"); // empty: the dialog is cancelled
    QTest::newRow("file chosen") << "chosen/slot3.pem";
    QTest::newRow("cancelled") << "";
}

void TstPolicyWindow::readPublicKey()
{
    QFETCH(QString, chosen);

    viewtest::PolicyProject project;
    PolicyWindow w({project.policyPath()});
    QVERIFY(w.start());
    QVERIFY(w.selectProbe());
    // An empty name answers the save dialog as cancelled.
    const QString file = chosen.isEmpty() ? QString() : m_session.run->dir.filePath(chosen);
    m_session.run->dialogs.answerFileName(file);
    w.window->readKeyActions().at(2)->trigger();

    QCOMPARE(m_session.run->dialogs.last().kind, ScriptedDialogs::Kind::SaveFileName);
    QCOMPARE(m_session.run->dialogs.last().title, QStringLiteral("Save file"));
    QCOMPARE(m_session.run->dialogs.last().filter, QStringLiteral("Pem File (*.pem)"));
    // The suggested file is in the policy's keys folder.
    QCOMPARE(m_session.run->dialogs.last().startPath, project.keysFolder() + QStringLiteral("/arvelle_public_key.pem"));
    if (chosen.isEmpty())
        QCOMPARE(w.controller.requests, Requests());
    else
        QCOMPARE(w.controller.requests, Requests({{"readPublicKey", "ORLIN64-A1", kProbeId, "3", file}}));
}

void TstPolicyWindow::commandAfterKeySaveIsRefused()
{
    viewtest::PolicyProject project;
    PolicyWindow w({project.policyPath()});
    QVERIFY(w.start());
    QVERIFY(w.selectProbe());
    w.edit();
    m_session.run->dialogs.answer(QMessageBox::Ok, kSaveQuestion);
    w.window->provisionAction()->trigger();
    QVERIFY(!w.manager.isModified());
    // Key 7 runs; the driver refuses the provisioning that came right after.
    QCOMPARE(w.controller.requests,
             Requests({{"createKeys", "ORLIN64-A1", project.policyPath(), "7"},
                       {"provisionDevice", "ORLIN64-A1", kProbeId, project.policyPath()}}));
    w.controller.finish(true);
    QTRY_COMPARE(w.keyIdsRequested(), QList<int>({7, 9}));
    w.controller.finish(true);
    QTRY_VERIFY(w.window->keyCreateState()->isIdle());
    QTest::qWait(20);
    // Provisioning is not sent again once the keys are done: three requests in all.
    QCOMPARE(w.controller.requestsOf(QStringLiteral("provisionDevice")).size(), 1);
    QCOMPARE(w.controller.requests.size(), 3);
}

void TstPolicyWindow::createCertificate_data()
{
    QTest::addColumn<QString>("path"); // as configured, relative to the policy's folder
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("toolSucceeds");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("chain");

    const QString path = QStringLiteral("../certs/device.pem");
    // Error rows give the expected box text, where %1 becomes the absolute certificate path;
    // "chain" is the chain of trust expected after the tool ends.
    QTest::newRow("no path") << QString() << false << false << true << "The certificate path must be configured"
                             << QStringList();
    QTest::newRow("file exists") << path << true << false << true << "The certificate file already exists: %1"
                                 << QStringList();
    QTest::newRow("created") << path << false << false << true << QString() << QStringList {path};
    QTest::newRow("tool failed") << path << false << false << false << QString() << QStringList();
    QTest::newRow("refused while busy") << path << false << true << true << QString() << QStringList();
}

void TstPolicyWindow::createCertificate()
{
    QFETCH(QString, path);
    QFETCH(bool, fileExists);
    QFETCH(bool, busy);
    QFETCH(bool, toolSucceeds);
    QFETCH(QString, error);
    QFETCH(QStringList, chain);

    viewtest::PolicyProject project;
    const QString policy
        = policyVariant(project, viewtest::dualImagePolicy, QStringLiteral("cert.json"), [&](QJsonObject& p) {
              setAt(p, {QStringLiteral("configurator"), QStringLiteral("certificate"), QStringLiteral("output_path")},
                    path);
              setAt(p, {QStringLiteral("configurator"), QStringLiteral("certificate"), QStringLiteral("encoding")},
                    QStringLiteral("der"));
          });
    // For example a policy folder "/x/policy" and "../certs/device.pem" give
    // "/x/certs/device.pem".
    const QString absolute = QDir::cleanPath(project.policyFolder() + QLatin1Char('/') + path);
    if (fileExists)
        QVERIFY(!project.writeFile(QStringLiteral("certs/device.pem")).isEmpty());
    PolicyWindow w({policy});
    QVERIFY(w.start());
    if (busy)
        QVERIFY(w.controller.deviceInfo(QStringLiteral("T"), QStringLiteral("P")));
    if (!error.isEmpty())
        m_session.run->dialogs.answer(QMessageBox::Ok, error.arg(absolute));

    bool stayedOpen = false;
    ModalAnswer answer([&](QDialog& dialog) {
        QTest::mouseClick(dialogChild<QPushButton>(dialog, "bCreate"), Qt::LeftButton);
        // The dialog stays open only when an error box was shown; it is then rejected so the modal
        // dialog returns.
        stayedOpen = dialog.isVisible();
        if (stayedOpen)
            dialog.reject();
    });
    auto* certificates = qobject_cast<VxCertificateView*>(w.window->views().back());
    QVERIFY(certificates);
    // The last view is the certificate view; emitting its signal opens the create dialog as its
    // button would.
    emit certificates->createCertificate();
    QVERIFY(answer.answered());
    QCOMPARE(stayedOpen, !error.isEmpty());
    if (!error.isEmpty()) {
        QCOMPARE(m_session.run->dialogs.last().title, QStringLiteral("Error"));
        QCOMPARE(m_session.run->dialogs.last().text, error.arg(absolute));
        QCOMPARE(w.controller.requestsOf(QStringLiteral("createCertificate")), Requests());
        return;
    }
    const Requests requests = w.controller.requestsOf(QStringLiteral("createCertificate"));
    QCOMPARE(requests.size(), 1);
    // Empty fields go as empty arguments; the encoding as its word.
    const QString probe = w.window->probeCombo()->currentData().toString();
    // Six empty fields in the middle, the encoding "der" sent as "DER", and the absolute output
    // path last.
    QCOMPARE(requests.first(),
             QStringList({QStringLiteral("createCertificate"), QStringLiteral("ORLIN64-A1"), probe, QString(),
                          QString(), QString(), QString(), QString(), QString(), QStringLiteral("DER"), absolute}));

    // What counts is the path configured when the certificate was asked for.
    w.configuration.gui.certOutputPath.setValue(QStringLiteral("../certs/other.pem"));
    // Success adds the configured relative path, as written in the policy, to the chain of trust;
    // failure adds nothing.
    w.controller.finish(toolSucceeds);
    QCOMPARE(w.configuration.misc.chain_of_trust.value().toStringList(), chain);
    // Only one end counts.
    w.controller.finish(true);
    QCOMPARE(w.configuration.misc.chain_of_trust.value().toStringList(), chain);
}

void TstPolicyWindow::editorOpenWhenTheWindowGoes()
{
    viewtest::PolicyProject project;
    PolicyWindow w({project.policyPath()});
    QVERIFY(w.start());
    auto* keys = qobject_cast<VxKeyPairView*>(w.window->views().front());
    QVERIFY(keys);
    w.window->tabWidget()->setCurrentWidget(keys);
    // Key 6's path, typed but not committed.
    QTableWidgetItem* path = keys->table()->item(5, 2);
    QVERIFY(path);
    keys->table()->setCurrentItem(path);
    keys->table()->editItem(path);
    // editItem gives the editor focus, so the focus widget is the line editor.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("x"));
    // The editor commits while the views are destroyed; the change must not
    // reach the window that is going.
    w.window.reset();
    // The configuration outlives the window and still receives the typed text as key 6's path.
    QVERIFY(w.configuration.keys.keyProperty(6)->value().toString().endsWith(QLatin1Char('x')));
}

// Opening the policy named on the command line refreshes the window once;
// Keltrove is asked for its version only after the tabs were painted, then
// for the probe list.
void TstPolicyWindow::startUpOpensOnceThenAsksTheTool()
{
    viewtest::PolicyProject project;
    QVERIFY(project.isValid());
    // The project folder rather than a file is given; the policy is found and opened from it.
    PolicyWindow w({project.path()});
    w.window.reset();
    // The first window is destroyed before the counting one is made on the same manager and
    // controller.
    auto* window = new CountingWindow(&w.manager, &w.controller);
    w.window.reset(window);
    // Reset after construction, so only refreshes from initialize onward are counted.
    window->updates = 0;
    QSignalSpy loads(&w.configuration, &VxConfiguration::configLoaded);

    int updatesAtPaint = -1;
    int loadsAtPaint = -1;
    int requestsAtPaint = -1;
    // The counts are taken at the tab widget's first paint.
    OnFirstPaint paint(window->tabWidget(), [&] {
        updatesAtPaint = window->updates;
        loadsAtPaint = loads.count();
        requestsAtPaint = w.controller.requests.size();
    });
    window->initialize(qApp, w.parser, true);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY_WITH_TIMEOUT(!w.controller.requestsOf(QStringLiteral("version")).isEmpty(), kTimeoutMs);

    QVERIFY(w.manager.isOpen());
    // By the first paint the policy is loaded once, the actions refreshed once, and nothing asked
    // of the driver.
    QCOMPARE(loadsAtPaint, 1);
    QCOMPARE(updatesAtPaint, 1);
    QCOMPARE(requestsAtPaint, 0);
    QVERIFY(!w.manager.isModified());
    // Opening the policy adds no undo step and leaves it unmodified.
    QCOMPARE(window->undoStack()->count(), 0);
    w.controller.finish(true);
    // start() is not used here, so the requests were not cleared: the version comes first, the
    // probe list after it.
    QCOMPARE(w.controller.requests.value(0).value(0), QStringLiteral("version"));
    QCOMPARE(w.controller.requests.value(1).value(0), QStringLiteral("probeList"));
    QCOMPARE(window->probeCombo()->count(), 1);
}

// The Advanced and create-certificate views are made when their dialogs are
// first asked for, and then show, follow and change the policy as views made
// with the window would.
void TstPolicyWindow::dialogViewsMadeOnFirstUse()
{
    viewtest::PolicyProject project;
    QVERIFY(project.isValid());
    PolicyWindow w({project.path()});
    // Made before the policy opens, as the window once made its own.
    VxAdvancedView earlyAdvanced(&w.manager, nullptr);
    VxCreateCertificateView earlyCertificate(&w.manager, nullptr);
    QVERIFY(w.start());
    QVERIFY(w.manager.isOpen());
    // Neither view exists until its dialog is first asked for.
    QVERIFY(!w.window->advancedView());
    QVERIFY(!w.window->createCertificateView());

    // Changes before the dialogs are first opened, one of them switching fields on or off.
    w.configuration.gui.certSubjectName.setValue(QStringLiteral("late subject"));
    // Toggling this value switches other fields on or off, so the late view must show the same
    // enabled states.
    w.configuration.bootloader.wdt_enable.setValue(!w.configuration.bootloader.wdt_enable.typedValue());
    const int steps = w.window->undoStack()->count();
    QVERIFY(w.manager.isModified());

    // The menu entry opens the dialog with its view made for it.
    ModalAnswer answer([&](QDialog& dialog) {
        QVERIFY(w.window->advancedView());
        // The view's top-level window is the dialog that opened.
        QCOMPARE(w.window->advancedView()->window(), &dialog);
        dialog.reject();
    });
    w.window->advancedAction()->trigger();
    QVERIFY(answer.answered());
    // Compared with the view made before the policy opened, which followed every change.
    QCOMPARE(fieldStates(w.window->advancedView()), fieldStates(&earlyAdvanced));

    // Asking for the dialog makes the view.
    QDialog* certificateDialog = w.window->createCertificateDialog();
    VxCreateCertificateView* certificate = w.window->createCertificateView();
    QVERIFY(certificate);
    QCOMPARE(certificate->window(), certificateDialog);
    QCOMPARE(fieldStates(certificate), fieldStates(&earlyCertificate));
    QCOMPARE(certificate->findChild<QLineEdit*>(QStringLiteral("leSubject"))->text(), QStringLiteral("late subject"));
    // Making the views changed nothing in the policy or its history.
    QCOMPARE(w.window->undoStack()->count(), steps);

    // An edit in the late view is an undoable step that every view follows.
    auto* subject = certificate->findChild<QLineEdit*>(QStringLiteral("leSubject"));
    subject->setText(QStringLiteral("typed subject"));
    // setText alone does not emit editingFinished, so it is emitted here as a commit would.
    emit subject->editingFinished();
    QCOMPARE(w.configuration.gui.certSubjectName.value().toString(), QStringLiteral("typed subject"));
    QCOMPARE(w.window->undoStack()->count(), steps + 1);
    QCOMPARE(fieldStates(certificate), fieldStates(&earlyCertificate));
    w.window->undoStack()->undo();
    QCOMPARE(subject->text(), QStringLiteral("late subject"));
    QCOMPARE(fieldStates(w.window->advancedView()), fieldStates(&earlyAdvanced));
}

void TstPolicyWindow::tabViewsMadeAfterTheLoad_data()
{
    QTest::addColumn<QString>("policy");
    QTest::newRow("dual image") << viewtest::dualImagePolicy;
    QTest::newRow("single image") << viewtest::singleImagePolicy;
}

// The tab views are not made with the window but after its first paint,
// before the policy of the command line opens. Made after a load (a policy
// open before the window), they show what views that saw the load show, the
// notices collected before them, and their edits are undoable steps.
void TstPolicyWindow::tabViewsMadeAfterTheLoad()
{
    QFETCH(QString, policy);
    viewtest::PolicyProject project;
    QVERIFY(project.isValid());

    PolicyWindow started({project.policyPath(policy)});
    // Before start the window has no tab views yet.
    QVERIFY(!started.window->findChild<VxKeyPairView*>());
    QVERIFY(started.start());
    QCOMPARE(started.window->conditionalWidget()->currentIndex(), 1);
    const QStringList startedTabs = started.tabTexts();

    // The started window holds its policy's lock: the late one opens a copy.
    viewtest::PolicyProject copy;
    QVERIFY(copy.isValid());
    PolicyWindow w;
    w.window.reset();
    // Views made before the window, on the same manager, to be compared with the window's late
    // ones.
    VxKeyPairView earlyKeys(&w.manager, nullptr);
    VxCoreCM4View earlyCm4(&w.manager, nullptr);
    VxCoreCM0PlusView earlyCm0p(&w.manager, nullptr);
    VxCertificateView earlyCertificate(&w.manager, nullptr);
    QVERIFY_VX(w.manager.open(copy.policyPath(policy)));
    // A notice on a field, and a change that switches fields on or off.
    w.configuration.cm0p.boot_address.setValue(w.configuration.cm0p.boot_address.typedValue() + 4);
    w.configuration.cm4.encrypt.setValue(!w.configuration.cm4.encrypt.typedValue());
    // As the undo history announces an edit (it does not exist yet).
    w.configuration.announceChange(QStringLiteral("edit"), nimbar::config_toolkit::VxChangeId::Edit);
    w.window = std::make_unique<VxSecurityMainWindow>(&w.manager, &w.controller);
    w.window->refreshUi();
    QVERIFY(!w.window->findChild<VxKeyPairView*>());

    const std::vector<VxViewWrapper*>& views = w.window->views();
    const std::vector<VxViewWrapper*> early = {&earlyKeys, &earlyCm4, &earlyCm0p, &earlyCertificate};
    QCOMPARE(views.size(), early.size());
    for (size_t i = 0; i < views.size(); ++i) {
        // Same classes in the same order: keys, CM4, CM0+, certificates.
        QCOMPARE(views[i]->metaObject()->className(), early[i]->metaObject()->className());
        QCOMPARE(fieldStates(views[i]), fieldStates(early[i]));
    }
    QCOMPARE(w.tabTexts(), startedTabs);
    auto* marked = w.window->findChild<QLineEdit*>(QStringLiteral("cm0p|boot_address"));
    QVERIFY(marked);
    // The notice from before the window existed marks the field in the late view.
    QVERIFY(!marked->actions().isEmpty());

    // An edit in a late view is an undoable step that the other views follow.
    const int steps = w.window->undoStack()->count();
    auto* size = w.window->findChild<QLineEdit*>(QStringLiteral("cm0p|boot_size"));
    QVERIFY(size);
    size->setText(QStringLiteral("0x400"));
    emit size->editingFinished();
    // The typed "0x400" is read as 0x400.
    QCOMPARE(w.configuration.cm0p.boot_size.typedValue(), 0x400u);
    QCOMPARE(w.window->undoStack()->count(), steps + 1);
    // views[2] is the CM0+ view, given the order checked above.
    QCOMPARE(fieldStates(views[2]), fieldStates(&earlyCm0p));
    w.window->undoStack()->undo();
    QVERIFY(size->text() != QStringLiteral("0x400"));
    QCOMPARE(fieldStates(views[2]), fieldStates(&earlyCm0p));
}

// Without a stored geometry the window opens at a size that holds the tool
// bar, the Keys table and the status text, within the screen's free area.
void TstPolicyWindow::firstStartSize()
{
    PolicyWindow w;
    w.window->initialize(qApp, w.parser, false);
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    // For example a free area of 1920x1040 gives 1100x760; a free area of 1024x700 gives 1024x700,
    // which is then raised to the window's minimum size.
    QCOMPARE(w.window->size(), QSize(1100, 760).boundedTo(available).expandedTo(w.window->minimumSize()));
}

QTEST_MAIN(TstPolicyWindow)

#include "tst_policywindow.moc"
