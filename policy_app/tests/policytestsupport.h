#pragma once

// Small helpers the policy window tests share: a private home for the
// settings, the colour of a line in the log pane, a popup menu's entry, the
// window's tab texts.
//
//   windowtest::TestHome m_home;                 // a member of the test object
//   QVERIFY(m_home.redirect());                  // in initTestCase
//   QCOMPARE(windowtest::colourOf(pane, "careful"), QColor(Qt::blue));

#include "app_framework/windows/vxmainwindow.h"
#include "policy_app/window/vxlogtextedit.h"
#include "policy_app/window/vxsecuritymainwindow.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <functional>

namespace windowtest {

// HOME and the XDG folders of the test program (and of the tools it starts)
// in a temporary folder, so that the window's settings are neither read from
// nor written to the user's.
class TestHome
{
public:
    TestHome() = default;
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;
    ~TestHome()
    {
        // Written now, so that nothing is left to write when the folder is gone.
        if (m_redirected) {
            nimbar::config_toolkit::VxMainWindow::settings()->clear();
            nimbar::config_toolkit::VxMainWindow::settings()->sync();
        }
    }

    // Call in initTestCase, before the first use of the settings; whether
    // the settings now live below the temporary folder.
    bool redirect()
    {
        if (!m_dir.isValid())
            return false;
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        QStandardPaths::setTestModeEnabled(true);
        m_redirected = true;
        return nimbar::config_toolkit::VxMainWindow::settings()->fileName().startsWith(m_dir.path());
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_redirected = false;
};

// The colour of the text run that holds text in the pane; invalid when the
// text is not there.
inline QColor colourOf(nimbar::security::VxLogTextEdit* pane, const QString& text)
{
    const QTextCursor found = pane->document()->find(text);
    return found.isNull() ? QColor() : found.charFormat().foreground().color();
}

// Runs open, which pops up a menu and blocks in the menu's own loop (a click
// on a tool button, a context menu event), and triggers the menu's entry
// called entry. Whether the entry was there.
inline bool chooseFromPopup(const std::function<void()>& open, const QString& entry)
{
    bool found = false;
    // Ends the pending call when no menu came up and this returns.
    QObject guard;
    QTimer::singleShot(0, &guard, [&found, &entry] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menu->close();
        for (QAction* action : menu->actions()) {
            if (action->text() == entry) {
                found = true;
                action->trigger();
                return;
            }
        }
    });
    open();
    return found;
}

inline QStringList tabTexts(const nimbar::security::VxSecurityMainWindow& window)
{
    QStringList texts;
    for (int i = 0; i < window.tabWidget()->count(); ++i)
        texts << window.tabWidget()->tabText(i);
    return texts;
}

} // namespace windowtest
