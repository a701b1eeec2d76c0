// Pictures of the whole policy window for review, taken under Xvfb and
// written to <build>/artifacts/screens/ (SENTREL_SCREENS_DIR): the start
// page, every tab of a dual-image and a single-image policy, and each of the
// window's dialogs as the window runs it. Each picture must be a real one,
// and no label, button, combo box or group title may be narrower than its
// text.

#include "policy_app/tests/fakekeltroveprogram.h"
#include "policy_app/tests/policyviewfixture.h"
#include "policy_app/tests/policywindowfixture.h"
#include "policy_app/views/vxcertificateview.h"
#include "policy_app/views/vxcorecm0plusview.h"
#include "policy_app/views/vxcorecm4view.h"
#include "policy_app/views/vxkeypairview.h"
#include "policy_app/window/vxsettingsdialog.h"
#include "testsupport/toolkit/modalanswer.h"
#include "testsupport/toolkit/screenshots.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QtTest>
#include <QtWidgets>

using nimbar::config_toolkit::VxLog;
using nimbar::config_toolkit::VxMainWindow;
using nimbar::security::VxCertificateView;
using nimbar::security::VxCoreCM0PlusView;
using nimbar::security::VxCoreCM4View;
using nimbar::security::VxKeyPairView;
using nimbar::security::VxLogTextEdit;
using nimbar::security::VxSettingsDialog;
using windowtest::kTimeoutMs;
using windowtest::WindowFixture;

namespace {

const QString kFake = vxtest::FakeKeltroveProgram::path();

// Puts two certificates into the policy's chain of trust on disk.
bool addCertificatesTo(const QString& policyPath)
{
    QFile file(policyPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonObject provisioning = root.value(QStringLiteral("provisioning")).toObject();
    provisioning.insert(QStringLiteral("chain_of_trust"),
                        QJsonArray {QStringLiteral("../certificates/device_cert.pem"),
                                    QStringLiteral("../certificates/root_certificate_of_the_chain.der")});
    root.insert(QStringLiteral("provisioning"), provisioning);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = QJsonDocument(root).toJson();
    return file.write(bytes) == bytes.size();
}

} // namespace

class TstPolicyWindowScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void window();

private:
    // Runs the dialog that trigger opens and keeps its picture once ready()
    // holds; what is wrong, as keepScreenshot answers.
    QString keepDialog(const std::function<void()>& trigger, const QString& name, const QSize& minimumSize,
                       const std::function<bool(QDialog&)>& ready = nullptr);

    windowtest::TestSession m_session;
};

void TstPolicyWindowScreens::initTestCase()
{
    QVERIFY(m_session.start("screens.log"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sentrel 1.40"));
}

void TstPolicyWindowScreens::init()
{
    QVERIFY(m_session.beginTest());
}

void TstPolicyWindowScreens::cleanup()
{
    m_session.endTest();
}

QString TstPolicyWindowScreens::keepDialog(const std::function<void()>& trigger, const QString& name,
                                           const QSize& minimumSize, const std::function<bool(QDialog&)>& ready)
{
    QString problem;
    vxtest::ModalAnswer answer([&](QDialog& dialog) {
        if (ready && !QTest::qWaitFor([&] { return ready(dialog); }, kTimeoutMs))
            problem = name + QStringLiteral(": not ready");
        else
            problem = vxtest::keepScreenshot(&dialog, name, minimumSize);
        dialog.reject();
    });
    trigger();
    if (!answer.answered())
        return name + QStringLiteral(": no dialog came");
    return problem;
}

void TstPolicyWindowScreens::window()
{
    viewtest::PolicyProject project;
    QVERIFY(project.isValid());
    QVERIFY(addCertificatesTo(project.policyPath()));

    WindowFixture fixture;
    QVERIFY(fixture.start(QSize(1100, 760)));
    fixture.window->probeCombo()->setCurrentIndex(0);
    fixture.window->appendLog(VxLogTextEdit::warningLine(QStringLiteral("a warning line")));
    QTRY_VERIFY(fixture.pane().contains(QStringLiteral("a warning line")));
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(fixture.window.get(), "window-start-page", QSize(640, 480)));

    QVERIFY_SCREENSHOT(keepDialog([&] { fixture.window->settingsAction()->trigger(); }, "window-dialog-settings", QSize(200, 100)));

    // The dual-image policy, each tab current in turn.
    m_session.run->dialogs.answerFileName(project.policyPath());
    fixture.window->openAction()->trigger();
    QVERIFY(fixture.manager.isOpen());
    const QList<QPair<QWidget*, QString>> tabs {
        {fixture.view<VxKeyPairView>(), "window-tab-keys"},
        {fixture.view<VxCoreCM4View>(), "window-tab-cm4"},
        {fixture.view<VxCoreCM0PlusView>(), "window-tab-cm0p"},
        {fixture.view<VxCertificateView>(), "window-tab-certificates"},
    };
    for (const auto& tab : tabs) {
        fixture.clickTab(tab.first);
        QCOMPARE(fixture.window->tabWidget()->currentWidget(), tab.first);
        QVERIFY_SCREENSHOT(vxtest::keepScreenshot(fixture.window.get(), tab.second, QSize(640, 480)));
    }

    // The window's dialogs, as their menu entries open them.
    QVERIFY_SCREENSHOT(keepDialog([&] { fixture.window->advancedAction()->trigger(); }, "window-dialog-advanced", QSize(400, 500)));
    QVERIFY_SCREENSHOT(keepDialog(
        [&] {
            QToolButton* add = fixture.view<VxCertificateView>()->addButton();
            QVERIFY(windowtest::chooseFromPopup([add] { QTest::mouseClick(add, Qt::LeftButton); },
                                                QStringLiteral("Create new certificate")));
        },
        "window-dialog-create-certificate", QSize(300, 200)));
    // Both uses of the device-and-policy dialog, once the device list is in.
    const auto devicesListed = [](QDialog& dialog) {
        auto* devices = dialog.findChild<QComboBox*>(QStringLiteral("cbChooseDevice"));
        return devices && devices->isEnabled() && devices->count() > 0;
    };
    QVERIFY_SCREENSHOT(keepDialog([&] { fixture.window->targetAction()->trigger(); }, "window-dialog-device-and-policy-target",
               QSize(300, 90), devicesListed));
    QVERIFY_SCREENSHOT(keepDialog([&] { fixture.window->newAction()->trigger(); }, "window-dialog-device-and-policy-new", QSize(300, 90),
               devicesListed));
    QVERIFY(fixture.manager.isOpen());

    // The single-image policy has one image tab.
    m_session.run->dialogs.answerFileName(project.policyPath(viewtest::singleImagePolicy));
    fixture.window->openAction()->trigger();
    QCOMPARE(fixture.tabTexts(), QStringList({"Keys", "Configuration", "Certificates"}));
    fixture.clickTab(fixture.view<VxCoreCM0PlusView>());
    QVERIFY_SCREENSHOT(vxtest::keepScreenshot(fixture.window.get(), "window-tab-configuration-single-image", QSize(640, 480)));
}

QTEST_MAIN(TstPolicyWindowScreens)

#include "tst_policywindowscreens.moc"
