// Pictures of every policy view in a top-level window, for review: taken
// under Xvfb and written to <build>/artifacts/screens/
// (SENTREL_SCREENS_DIR). Each picture must be a real one, and no label,
// button or group title may be narrower than its text.

#include "policy_app/tests/fakekeltrovecontroller.h"
#include "policy_app/tests/policyviewfixture.h"
#include "policy_app/views/vxadvancedview.h"
#include "policy_app/views/vxcertificateview.h"
#include "policy_app/views/vxcorecm0plusview.h"
#include "policy_app/views/vxcorecm4view.h"
#include "policy_app/views/vxcreatecertificateview.h"
#include "policy_app/views/vxcreatepolicyview.h"
#include "policy_app/views/vxkeypairview.h"
#include "testsupport/toolkit/screenshots.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace nimbar::config_toolkit;
using namespace nimbar::security;

namespace {

// A dialog holding the view, as the main window shows its dialogs.
std::unique_ptr<QDialog> dialogFor(VxViewWrapper* view)
{
    // The view is created with a null parent; adding it to the dialog's layout reparents it to the
    // dialog, so the view is destroyed with the dialog when the returned unique_ptr goes out of
    // scope.
    auto dialog = std::make_unique<QDialog>();
    // The caption comes from the view itself, so each picture of a dialog carries the title that
    // view reports.
    dialog->setWindowTitle(view->title());
    auto* layout = new QVBoxLayout(dialog.get());
    layout->addWidget(view);
    return dialog;
}

} // namespace

// Each slot builds its views on a fresh PolicyProject and PolicyDocument, creates the views before
// the policy is opened, and passes a widget with no parent to keepScreenshot; QVERIFY_SCREENSHOT
// checks the helper's result.
class TstPolicyViewScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void imageTabs_data();
    void imageTabs();
    void keysAndCertificates();
    void advanced();
    void createCertificate();
    void deviceAndPolicy();
};

void TstPolicyViewScreens::initTestCase()
{
    // Set once before any test, so every picture shows the same display name wherever a window
    // uses it.
    QApplication::setApplicationDisplayName(QStringLiteral("Sentrel 1.40"));
}

// The dual-image policy is shown through each core's view, and the single-image policy through the
// CM0+ view; "name" becomes the picture's file name.
void TstPolicyViewScreens::imageTabs_data()
{
    QTest::addColumn<QString>("policy");
    QTest::addColumn<bool>("cm4");
    QTest::addColumn<QString>("name");
    QTest::newRow("cm4") << viewtest::dualImagePolicy << true << "view-cm4";
    QTest::newRow("cm0p") << viewtest::dualImagePolicy << false << "view-cm0p";
    QTest::newRow("single image") << viewtest::singleImagePolicy << false << "view-configuration-single-image";
}

void TstPolicyViewScreens::imageTabs()
{
    QFETCH(QString, policy);
    QFETCH(bool, cm4);
    QFETCH(QString, name);

    viewtest::PolicyProject project;
    viewtest::PolicyDocument document;
    // The casts give both branches of the conditional their common base type; without them the two
    // derived pointer types have no common type. The view is parented to the tab widget before
    // document.open, so it is already in place when the policy loads.
    VxCoreView* view = cm4 ? static_cast<VxCoreView*>(new VxCoreCM4View(&document.manager, &document.tabs))
                           : static_cast<VxCoreView*>(new VxCoreCM0PlusView(&document.manager, &document.tabs));
    QVERIFY_VX(document.open(project.policyPath(policy)));
    // A single-image policy gets the plain "Configuration" tab label, as in the single-image tab
    // list of the window test; a dual-image policy uses the view's own title.
    const bool single = document.configuration.isSingleImage();
    document.tabs.addTab(view, single ? QStringLiteral("Configuration") : view->title());
    // Marks of a validation, as the window shows them.
    view->showNotices({viewtest::noticeAt(cm4 ? "cm4|boot_address" : "cm0p|boot_size"),
                       viewtest::noticeAt(cm4 ? "cm4|boot_auth" : "cm0p|smif_id")});
    // The tab widget has no parent, so it is the picture's top-level window and needs its own
    // caption.
    document.tabs.setWindowTitle(QStringLiteral("Sentrel 1.40"));
    document.tabs.resize(900, 640);
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(&document.tabs, name, QSize(600, 400)));
}

void TstPolicyViewScreens::keysAndCertificates()
{
    viewtest::PolicyProject project;
    viewtest::PolicyDocument document;
    // Both views are parented to the tab widget and added as tabs before the policy opens, like
    // the window's views.
    auto* keys = new VxKeyPairView(&document.manager, &document.tabs);
    auto* certificates = new VxCertificateView(&document.manager, &document.tabs);
    document.tabs.addTab(keys, keys->title());
    document.tabs.addTab(certificates, certificates->title());
    QVERIFY_VX(document.open(project.policyPath()));
    // The table is filled from the opened policy first; the two entries below are added to that
    // table.
    certificates->updateTable();
    // One short relative path and one long path with spaces, so the picture shows how the table
    // lays out an entry longer than its column.
    certificates->addCertificate("../certificates/device_cert.pem");
    certificates->addCertificate("../certificates/a very long folder name/root_certificate_of_the_chain.der");
    // The keys "key7" and "key9" get notice marks, so the Keys picture shows marked rows.
    keys->showNotices({viewtest::noticeAt("keys|key7"), viewtest::noticeAt("keys|key9")});
    document.tabs.resize(900, 480);
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(&document.tabs, "view-keys", QSize(600, 300)));
    // The second picture reuses the same window with the Certificates tab made current; the
    // earlier tab stays in the tab bar.
    document.tabs.setCurrentWidget(certificates);
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(&document.tabs, "view-certificates", QSize(600, 300)));
}

void TstPolicyViewScreens::advanced()
{
    viewtest::PolicyProject project;
    viewtest::PolicyDocument document;
    // A null parent, because dialogFor's layout takes the view over.
    auto* view = new VxAdvancedView(&document.manager, nullptr);
    const std::unique_ptr<QDialog> dialog = dialogFor(view);
    QVERIFY_VX(document.open(project.policyPath()));
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(dialog.get(), "dialog-advanced", QSize(400, 500)));
    // The whole form, also the part below the scroll area's fold.
    QWidget* form = view->findChild<QWidget*>("VxAdvancedView");
    // grabWidget renders the form on its own, so the parts outside the scroll area's viewport are
    // also in this picture.
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(vxtest::grabWidget(form), "dialog-advanced-form", QSize(380, 800)));
}

void TstPolicyViewScreens::createCertificate()
{
    viewtest::PolicyProject project;
    viewtest::PolicyDocument document;
    auto* view = new VxCreateCertificateView(&document.manager, nullptr);
    const std::unique_ptr<QDialog> dialog = dialogFor(view);
    QVERIFY_VX(document.open(project.policyPath()));
    // The values are set on the configuration after it is opened, so the view shows them through
    // its binding to the policy rather than by typing.
    document.configuration.gui.certSubjectName.setValue(QStringLiteral("Example Product"));
    document.configuration.gui.certOutputPath.setValue(QStringLiteral("../keys/device_cert.pem"));
    // The dialog is pinned to the view's current height, so the dialog picture is no taller than
    // the form.
    dialog->setFixedHeight(view->height());
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(dialog.get(), "dialog-create-certificate", QSize(300, 200)));
}

void TstPolicyViewScreens::deviceAndPolicy()
{
    viewtest::PolicyDocument document;
    // Three fake devices, two in one family and one in another, fill the form's device list; this
    // test opens no policy.
    vxtest::FakeKeltroveController controller;
    controller.devices = {{"ORLIN64-A1", "010", "", "orlin64_family"},
                          {"ORLIN64-A2", "010", "", "orlin64_family"},
                          {"ORLIN64-S1", "020", "", "orlin64_secure"}};
    // This view takes the configuration and the fake controller, not the config manager used by
    // the other views.
    auto* view = new VxCreatePolicyView(&document.configuration, &controller, nullptr);
    const std::unique_ptr<QDialog> dialog = dialogFor(view);
    // The form's own values are set directly, as the window would fill them, since no policy
    // supplies them here.
    view->projectFile().setValue(QStringLiteral("/home/developer/projects/orlin-secure"));
    view->target().setValue(QStringLiteral("ORLIN64-A2"));
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(dialog.get(), "dialog-device-and-policy", QSize(300, 90)));
}

QTEST_MAIN(TstPolicyViewScreens)
#include "tst_policyviewscreens.moc"
