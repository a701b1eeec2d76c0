#pragma once

// The policy window as main builds it, without the application object: the
// policy model, the real Keltrove driver writing to the process-wide log,
// and the window on them. The test points KELTROVE at the fake program.
//
//   windowtest::WindowFixture fixture;
//   QVERIFY(fixture.start());              // start-up step, probe list in
//   auto* keys = fixture.view<VxKeyPairView>();

#include "configurator_core/log/vxlog.h"
#include "policy_app/keltrove/keltrovecontroller.h"
#include "policy_app/startup/vxsecuritycommandlineparser.h"
#include "policy_app/views/vxviewwrapper.h"
#include "policy_app/window/vxkeycreatestate.h"
#include "policy_app/window/vxlogtextedit.h"
#include "policy_app/window/vxsecuritymainwindow.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"

#include <QApplication>
#include <QComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace windowtest {

constexpr int kTimeoutMs = 20000;

struct WindowFixture
{
    WindowFixture()
    {
        configuration.setConfigManager(&manager);
        controller.setLogger(&nimbar::config_toolkit::VxLog::instance());
        parser.process(QStringList(QStringLiteral("sentrel")), false);
        window = std::make_unique<nimbar::security::VxSecurityMainWindow>(&manager, &controller);
    }
    ~WindowFixture()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!controller.isRunning(), kTimeoutMs);
        window.reset();
    }

    // Shows the window, lets it run its start-up step and waits until the
    // fake's one probe is listed.
    bool start(const QSize& size = QSize(1000, 700))
    {
        window->resize(size);
        window->initialize(qApp, parser, true);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        return QTest::qWaitFor([this] { return window->probeCombo()->count() == 1 && !controller.isRunning(); },
                               kTimeoutMs);
    }
    template <class View> View* view() const
    {
        for (nimbar::security::VxViewWrapper* wrapper : window->views()) {
            if (auto* found = qobject_cast<View*>(wrapper))
                return found;
        }
        return nullptr;
    }
    QStringList tabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < window->tabWidget()->count(); ++i)
            texts << window->tabWidget()->tabText(i);
        return texts;
    }
    // Makes a tab current the way a user does: a click on its tab.
    void clickTab(QWidget* page) const
    {
        QTabBar* bar = window->tabWidget()->tabBar();
        const int index = window->tabWidget()->indexOf(page);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    }
    QString pane() const { return window->logTextEdit()->toPlainText(); }
    // No command running and no key waiting to be made.
    bool idle() const { return !controller.isRunning() && window->keyCreateState()->isIdle(); }

    nimbar::security::VxConfiguration configuration {1, 40, 0};
    nimbar::security::VxConfigManager manager {&configuration};
    nimbar::security::KeltroveController controller;
    nimbar::security::VxSecurityCommandLineParser parser;
    std::unique_ptr<nimbar::security::VxSecurityMainWindow> window;
};

} // namespace windowtest
