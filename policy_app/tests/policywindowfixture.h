#pragma once

// The policy window as main builds it, without the application object: the
// policy model, the real Keltrove driver writing to the process-wide log,
// the command line parsed, and the window on them. The test points KELTROVE
// at the fake program (vxtest::FakeKeltroveProgram).
//
//   windowtest::WindowFixture fixture({"-t", "ORLIN64-A1", projectFolder});
//   QVERIFY(fixture.start());              // start-up step, probe list in
//   auto* keys = fixture.view<VxKeyPairView>();
//
// TestRun is what each test function starts from (made in init(), dropped
// in cleanup()); TestSession makes it and keeps the home of the program.

#include "configurator_core/log/vxlog.h"
#include "policy_app/keltrove/keltrovecontroller.h"
#include "policy_app/startup/vxsecuritycommandlineparser.h"
#include "policy_app/tests/fakekeltroveprogram.h"
#include "policy_app/tests/policytestsupport.h"
#include "policy_app/views/vxviewwrapper.h"
#include "policy_app/window/vxkeycreatestate.h"
#include "policy_app/window/vxlogtextedit.h"
#include "policy_app/window/vxsecuritymainwindow.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"
#include "testsupport/toolkit/scripteddialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace windowtest {

constexpr int kTimeoutMs = 20000;

// An empty current folder, the fake Keltrove recording its runs there, no
// settings, and scripted message boxes and file dialogs. Dropped, it leaves
// the folder, unsets the fake's variables and fails the test when an
// answered dialog did not come.
struct TestRun
{
    TestRun()
        : fake(dir.filePath(QStringLiteral("record.jsonl")))
    {
        m_current = dir.isValid() && QDir::setCurrent(dir.path());
        nimbar::config_toolkit::VxMainWindow::settings()->clear();
    }
    ~TestRun() { QDir::setCurrent(QDir::tempPath()); }
    TestRun(const TestRun&) = delete;
    TestRun& operator=(const TestRun&) = delete;

    // Whether the folder was made and is the current one.
    bool isValid() const { return m_current; }

    QTemporaryDir dir;
    vxtest::FakeKeltroveProgram fake;
    vxtest::ScriptedDialogs dialogs;

private:
    bool m_current = false;
};

// The session of a window test program: the home redirected for the whole
// program and, for each test function, a fresh TestRun.
//
//   void initTestCase() { QVERIFY(m_session.start("window.log")); }
//   void init() { QVERIFY(m_session.beginTest()); }
//   void cleanup() { m_session.endTest(); }
//   ... m_session.run->dialogs.answer(...);
class TestSession
{
public:
    // Redirects the home; with a log name also checks that the fake tool
    // is there and writes the process log to <temp>/<logName>.
    bool start(const char* logName = nullptr)
    {
        if (!m_home.redirect())
            return false;
        if (!logName)
            return true;
        QDir().mkpath(QDir::tempPath());
        return QFileInfo(vxtest::FakeKeltroveProgram::path()).isExecutable()
            && nimbar::config_toolkit::VxLog::instance().setLogFile(
                QDir::temp().filePath(QString::fromLatin1(logName)));
    }
    bool beginTest()
    {
        run = std::make_unique<TestRun>();
        return run->isValid();
    }
    void endTest() { run.reset(); }

    const TestHome& home() const { return m_home; }

    std::unique_ptr<TestRun> run;

private:
    TestHome m_home;
};

struct WindowFixture
{
    // arguments: the command line after the program name.
    explicit WindowFixture(const QStringList& arguments = QStringList())
    {
        configuration.setConfigManager(&manager);
        controller.setLogger(&nimbar::config_toolkit::VxLog::instance());
        parser.process(QStringList(QStringLiteral("sentrel")) + arguments, false);
        window = std::make_unique<nimbar::security::VxSecurityMainWindow>(&manager, &controller);
    }
    ~WindowFixture()
    {
        if (window && waitForIdle)
            QTRY_VERIFY_WITH_TIMEOUT(!controller.isRunning(), kTimeoutMs);
        window.reset();
    }

    // Lets the window run its start-up step and shows it; whether it got exposed.
    bool show(const QSize& size = QSize(1000, 700))
    {
        window->resize(size);
        window->initialize(qApp, parser, true);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    // Shows the window and waits until the version and probe-list commands
    // of its start-up step have listed the fake's one probe and the window
    // is idle.
    bool start(const QSize& size = QSize(1000, 700))
    {
        return show(size)
            && QTest::qWaitFor([this] { return window->probeCombo()->count() == 1 && idle(); }, kTimeoutMs);
    }

    template <class View> View* view() const
    {
        for (nimbar::security::VxViewWrapper* wrapper : window->views()) {
            if (auto* found = qobject_cast<View*>(wrapper))
                return found;
        }
        return nullptr;
    }
    QStringList tabTexts() const { return windowtest::tabTexts(*window); }
    // Makes a tab current the way a user does: a click on its tab.
    void clickTab(QWidget* page) const
    {
        QTabBar* bar = window->tabWidget()->tabBar();
        const int index = window->tabWidget()->indexOf(page);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    }
    QString pane() const { return window->logTextEdit()->toPlainText(); }
    // The texts of the status bar's labels, hidden ones too.
    QStringList statusTexts() const
    {
        QStringList texts;
        for (QLabel* label : window->statusBar()->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                texts << label->text();
        }
        return texts;
    }
    bool runningShown() const { return statusTexts().contains(QStringLiteral("keltrove is running")); }
    QString policyPath() const { return manager.absoluteFilePath(); }
    // No command running and no key waiting to be made.
    bool idle() const { return !controller.isRunning() && window->keyCreateState()->isIdle(); }

    nimbar::security::VxConfiguration configuration {1, 40, 0};
    nimbar::security::VxConfigManager manager {&configuration};
    nimbar::security::KeltroveController controller;
    nimbar::security::VxSecurityCommandLineParser parser;
    std::unique_ptr<nimbar::security::VxSecurityMainWindow> window;
    // Cleared by a test that ends the window while a command runs.
    bool waitForIdle = true;
};

} // namespace windowtest
