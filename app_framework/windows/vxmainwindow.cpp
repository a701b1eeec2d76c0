/*
 * Gives every configurator window the same base. The constructor builds the File and Help menus
 * around separators that mark where subclasses insert their own menus and actions. Start-up runs
 * in order: initialize connects the quit signal, restores geometry and state from one shared INI
 * store, then queues processCommandLine to run from the event loop. The status bar shows "Ready"
 * whenever its message becomes empty. Closing saves geometry and state back to the same store,
 * under the same group the start-up tests use for recent files.
 */
#include "app_framework/windows/vxmainwindow.h"

#include "app_framework/vxorganization.h"
#include "app_framework/windows/vxdialogs.h"
#include "configurator_core/notices/vxicons.h"
#include "configurator_core/values/vxapplicationbasename.h"
#include "configurator_core/values/vxcommandlineparser.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

namespace nimbar {
namespace config_toolkit {

namespace {

const char* const settingsGroup = "VxMainWindow";
const char* const geometryKey = "geometry";
const char* const windowStateKey = "windowState";

// A theme icon with a fallback from the toolkit's bundle.
QIcon themeIcon(const char* theme, const char* fallback)
{
    // The bundled images have to be registered before resourceIcon can find a fallback; without a
    // fallback, a missing theme icon gives a null icon.
    initToolkitResources();
    return fallback ? QIcon::fromTheme(QLatin1String(theme), resourceIcon(QLatin1String(fallback)))
                    : QIcon::fromTheme(QLatin1String(theme));
}

const QIcon& newIcon()
{
    // Each icon is resolved once and shared by every window.
    static const QIcon icon = themeIcon("document-new", ":/images/new");
    return icon;
}

const QIcon& openIcon()
{
    static const QIcon icon = themeIcon("document-open", ":/images/open");
    return icon;
}

const QIcon& saveIcon()
{
    static const QIcon icon = themeIcon("document-save", ":/images/save");
    return icon;
}

const QIcon& saveAsIcon()
{
    static const QIcon icon = themeIcon("document-save-as", nullptr);
    return icon;
}

const QIcon& exitIcon()
{
    static const QIcon icon = themeIcon("application-exit", nullptr);
    return icon;
}

const QIcon& helpIcon()
{
    static const QIcon icon = themeIcon("help-contents", nullptr);
    return icon;
}

const QIcon& aboutIcon(const QIcon& windowIcon)
{
    // Built on the first call, with that call's window icon as fallback; later calls return the
    // same icon.
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("help-about"), windowIcon);
    return icon;
}

QAction* makeAction(const QString& text, const QIcon& icon, const QKeySequence& shortcut, const QString& tip,
                    QObject* parent)
{
    // The parent owns the action and deletes it with itself.
    auto* action = new QAction(icon, text, parent);
    action->setShortcut(shortcut);
    action->setStatusTip(tip);
    return action;
}

// The screen whose area holds the window's centre, else the primary screen.
QScreen* screenOf(const QWidget* window)
{
    // screenAt returns null when the centre lies outside every screen, so the primary screen is
    // used.
    QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center());
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The frame rectangle recorded by QWidget::saveGeometry, or nothing when the
// bytes are not such a record.
std::optional<QRect> storedFrameGeometry(const QByteArray& geometry)
{
    QDataStream stream(geometry);
    // The header is read with the stream version it was written with; a short or foreign byte
    // array fails the status or marker check and gives nothing.
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    stream >> magic >> major >> minor >> frame;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB)
        return std::nullopt;
    return frame;
}

bool isOnSomeScreen(const QRect& frame)
{
    const auto screens = QGuiApplication::screens();
    // A partial overlap with any screen's full area counts as being on it.
    return std::any_of(screens.begin(), screens.end(),
                       [&frame](const QScreen* screen) { return screen->geometry().intersects(frame); });
}

} // namespace

VxMainWindow::VxMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    // "[*]" is where Qt shows the modified mark once windowModified is set.
    setWindowTitle(tr("Untitled[*] - %1").arg(QGuiApplication::applicationDisplayName()));

    m_exitAction = makeAction(tr("E&xit"), exitIcon(), QKeySequence(tr("Alt+F4")), tr("Exit the application."), this);
    connect(m_exitAction, &QAction::triggered, this, &QWidget::close);
    m_viewHelpAction
        = makeAction(tr("&View Help"), helpIcon(), QKeySequence(tr("F1")), tr("Show the help documentation."), this);
    connect(m_viewHelpAction, &QAction::triggered, this, &VxMainWindow::viewHelp);
    m_aboutAction = makeAction(tr("&About %1").arg(unsafeApplicationName()), aboutIcon(windowIcon()), QKeySequence(),
                               tr("Show the %1 About box.").arg(unsafeApplicationName()), this);
    connect(m_aboutAction, &QAction::triggered, this, &VxMainWindow::about);

    m_fileMenu = menuBar()->addMenu(tr("&File"));
    // The separator before Exit is the anchor for insertFileAction and the other File-menu
    // inserts; the menu-bar separator is the anchor for insertMenu, so added menus sit before
    // Help.
    m_fileMenuSeparator = m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_exitAction);
    m_menuBarSeparator = menuBar()->addSeparator();
    m_helpMenu = menuBar()->addMenu(tr("&Help"));
    m_helpMenu->addAction(m_viewHelpAction);
    m_helpMenuSeparator = m_helpMenu->addSeparator();
    m_helpMenu->addAction(m_aboutAction);

    // This runs on every message change, including timeouts and clearMessage. Showing "Ready"
    // changes the message again, but that message is not empty, so the handler stops there.
    connect(statusBar(), &QStatusBar::messageChanged, this, &VxMainWindow::showReadyWhenIdle);

    setUnifiedTitleAndToolBarOnMac(true);
}

VxMainWindow::~VxMainWindow() = default;

// Only QCoreApplication objects get the quit connection. With showStatusMessages false, the
// command line is not processed here at all.
void VxMainWindow::initialize(QObject* application, VxCommandLineParser& parser, bool skipRestoreSettings,
                              bool showStatusMessages)
{
    m_showStatusMessages = showStatusMessages;
    if (auto* core = qobject_cast<QCoreApplication*>(application))
        connect(core, &QCoreApplication::aboutToQuit, this, &VxMainWindow::aboutToQuit);
    if (!skipRestoreSettings)
        restoreSettings();
    if (showStatusMessages)
        processCommandLineLater(&parser);
}

void VxMainWindow::initialize(QObject* application, VxCommandLineParser& parser, bool skipRestoreSettings)
{
    initialize(application, parser, skipRestoreSettings, true);
}

// Does nothing by default; subclasses override it to read their options.
void VxMainWindow::processCommandLine(VxCommandLineParser&)
{ }

void VxMainWindow::saveSettings()
{
    QSettings* store = settings();
    store->beginGroup(QLatin1String(settingsGroup));
    store->setValue(QLatin1String(geometryKey), saveGeometry());
    // The state version 0 must match the one restoreSettings passes to restoreState.
    store->setValue(QLatin1String(windowStateKey), saveState(0));
    store->endGroup();
}

void VxMainWindow::restoreSettings()
{
    QSettings* store = settings();
    qInfo() << "settingsFileName=" << QDir::fromNativeSeparators(store->fileName());

    store->beginGroup(QLatin1String(settingsGroup));
    const QByteArray geometry = store->value(QLatin1String(geometryKey)).toByteArray();
    // The default geometry is used when nothing is stored, when the bytes cannot be read, when the
    // stored frame touches no current screen, or when restoreGeometry rejects the data.
    bool useDefault = geometry.isEmpty();
    if (!useDefault) {
        // Qt moves a window restored off every screen back onto one; a layout
        // from a monitor that is gone gets the default geometry instead.
        const std::optional<QRect> stored = storedFrameGeometry(geometry);
        useDefault = !stored || !isOnSomeScreen(*stored) || !restoreGeometry(geometry);
    }
    // Even a restored frame falls back to the default if it does not overlap the screen holding
    // its centre.
    if (useDefault || !frameGeometry().intersects(screenOf(this)->geometry()))
        applyDefaultGeometry();

    // Seeds a missing state with the current one, so that restoreState always gets bytes written
    // by saveState.
    if (!store->contains(QLatin1String(windowStateKey)))
        store->setValue(QLatin1String(windowStateKey), saveState(0));
    restoreState(store->value(QLatin1String(windowStateKey)).toByteArray(), 0);
    store->endGroup();
}

QSettings* VxMainWindow::settings()
{
    // The folder is looked up only on the first call, so QStandardPaths test mode has to be set
    // before then.
    static const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Set on every call so that any user-scope INI settings opened elsewhere in
    // the process land in the same folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    // setPath must come before this object is built on the first call. Every caller shares the one
    // store, and the tests clear it through this pointer.
    static QSettings settings(QSettings::IniFormat, QSettings::UserScope, organizationName(),
                              QStringLiteral("Nimbarra/%1").arg(applicationBaseName()));
    return &settings;
}

QString VxMainWindow::unsafeApplicationName()
{
    // The property is read once. If it is empty, the application name is taken instead and kept
    // for later calls.
    static QString name = QCoreApplication::instance()
        ? QCoreApplication::instance()->property("unsafeApplicationName").toString()
        : QString();
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    return name;
}

QString VxMainWindow::buildYear()
{
    // __DATE__ reads like "May 21 2023".
    static const QString year = QString::fromLatin1(__DATE__).right(4);
    return year;
}

QString VxMainWindow::aboutYearText(const QString& startingYear, const QString& buildYear)
{
    // An empty starting year falls back to a translated default. A start equal to the build year
    // gives that year alone; otherwise the result is "start-build".
    const QString start = startingYear.isEmpty() ? tr("2018") : startingYear;
    return start == buildYear ? buildYear : tr("%1-%2").arg(start, buildYear);
}

QString VxMainWindow::aboutText(const QString& logLocation)
{
    const QString startingYear
        = QCoreApplication::instance() ? QCoreApplication::instance()->property("startingYear").toString() : QString();
    QString text = tr("<h2>%1 %2</h2>"
                      "<p>Copyright &copy; %3 Tessaro Technologies AG. All rights reserved. This program is "
                      "provided under the terms of the license agreement that came with it.</p>")
                       .arg(unsafeApplicationName().toHtmlEscaped(), QCoreApplication::applicationVersion(),
                            aboutYearText(startingYear, buildYear()));
    if (!logLocation.isEmpty()) {
        // The location may hold "&" or "<" (a user name "R&D"): escape the
        // shown text and let QUrl encode the link.
        text += tr("<p>Log(s): <a href=\"%1\">%2</a>")
                    .arg(QUrl::fromLocalFile(logLocation).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                         logLocation.toHtmlEscaped());
    }
    return text;
}

void VxMainWindow::showAboutBox(QWidget* parent, const QString& logLocation)
{
    // Goes through VxDialogs so that a test can record the box instead of blocking on it.
    VxDialogs::instance().about(parent, tr("About"), aboutText(logLocation));
}

QAction* VxMainWindow::createNewAction(QObject* parent)
{
    return makeAction(tr("&New..."), newIcon(), QKeySequence(tr("Ctrl+N")), tr("Create a new design file."), parent);
}

QAction* VxMainWindow::createOpenAction(QObject* parent)
{
    return makeAction(tr("&Open..."), openIcon(), QKeySequence(tr("Ctrl+O")), tr("Open an existing design file."),
                      parent);
}

QAction* VxMainWindow::createCloseAction(bool enabled, QObject* parent)
{
    // The enabled flag sets only the starting state; the window has to update it as documents open
    // and close.
    QAction* action
        = makeAction(tr("&Close"), QIcon(), QKeySequence(tr("Ctrl+W")), tr("Close the open design file."), parent);
    action->setEnabled(enabled);
    return action;
}

QAction* VxMainWindow::createSaveAction(bool enabled, QObject* parent)
{
    QAction* action = makeAction(tr("&Save"), saveIcon(), QKeySequence(tr("Ctrl+S")), tr("Save file."), parent);
    action->setEnabled(enabled);
    return action;
}

QAction* VxMainWindow::createSaveAsAction(bool enabled, QObject* parent)
{
    QAction* action
        = makeAction(tr("Save &As..."), saveAsIcon(), QKeySequence(), tr("Save file to a new location."), parent);
    action->setEnabled(enabled);
    return action;
}

QAction* VxMainWindow::createOpenInExplorerAction(bool enabled, QObject* parent)
{
    QAction* action
        = makeAction(tr("Open in S&ystem Explorer"), QIcon(), QKeySequence(),
                     tr("Opens the containing folder in the system explorer for the currently open file."), parent);
    action->setEnabled(enabled);
    return action;
}

QMenu* VxMainWindow::insertMenu(const QString& title)
{
    // The window owns the menu, which is placed before the menu-bar separator and so before Help.
    auto* menu = new QMenu(title, this);
    menuBar()->insertMenu(m_menuBarSeparator, menu);
    return menu;
}

void VxMainWindow::insertFileAction(QAction* action)
{
    // Actions land just above the separator before Exit, in the order they are inserted.
    m_fileMenu->insertAction(m_fileMenuSeparator, action);
}

QAction* VxMainWindow::insertFileSeparator()
{
    return m_fileMenu->insertSeparator(m_fileMenuSeparator);
}

QAction* VxMainWindow::insertFileSubMenu(QMenu* menu)
{
    return m_fileMenu->insertMenu(m_fileMenuSeparator, menu);
}

void VxMainWindow::insertHelpAction(QAction* action)
{
    m_helpMenu->insertAction(m_helpMenuSeparator, action);
}

void VxMainWindow::aboutToQuit()
{
    // Marks the application with an "isClosing" property once quitting starts.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->setProperty("isClosing", true);
}

void VxMainWindow::viewHelp()
{
    const QString title = QGuiApplication::applicationDisplayName();
    // The help file is expected at docs/<executable base name>.pdf next to the executable; for
    // "/opt/bin/demo.exe" that is "/opt/bin/docs/demo.pdf". baseName drops everything after the
    // first dot.
    QDir docs(QCoreApplication::applicationDirPath());
    if (!docs.cd(QStringLiteral("docs"))) {
        VxDialogs::instance().critical(
            this, title, tr("Cannot find 'docs' folder in: %1").arg(QCoreApplication::applicationDirPath()));
        return;
    }
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).baseName() + QStringLiteral(".pdf");
    const QFileInfo help(docs.filePath(name));
    if (help.exists())
        VxDialogs::instance().openUrl(QUrl::fromLocalFile(help.absoluteFilePath()));
    else
        VxDialogs::instance().critical(this, title, tr("Cannot find help file: %1").arg(help.absoluteFilePath()));
}

void VxMainWindow::about()
{
    showAboutBox(this, m_logLocation);
}

void VxMainWindow::closeEvent(QCloseEvent* event)
{
    // Saves before the base class handles the event.
    saveSettings();
    QMainWindow::closeEvent(event);
}

void VxMainWindow::applyDefaultGeometry()
{
    const QRect available = screenOf(this)->availableGeometry();
    QSize size;
    // A preferred size is clamped to the free area. Without one, an area of 1365x767 gives
    // 683x384.
    if (m_preferredSize) {
        size = QSize(qMin(available.width(), m_preferredSize->width()),
                     qMin(available.height(), m_preferredSize->height()));
    } else {
        // Half, with halves rounded up.
        size = QSize((available.width() + 1) / 2, (available.height() + 1) / 2);
    }
    resize(size);
    // Half the free space, measured from the origin of the screen coordinates.
    move((available.width() - width()) / 2, (available.height() - height()) / 2);
}

void VxMainWindow::showReadyWhenIdle()
{
    // Any message that is already showing is left alone.
    if (statusBar()->currentMessage().isEmpty())
        statusBar()->showMessage(tr("Ready"));
}

// The parser has to outlive the queued call, because only its pointer is captured.
void VxMainWindow::processCommandLineLater(VxCommandLineParser* parser)
{
    // With the window as context, a window deleted before the loop runs is not touched.
    QTimer::singleShot(0, this, [this, parser] {
        // Paint the shown window before the command line may load a file.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The final clearMessage empties the bar, and that makes showReadyWhenIdle show "Ready";
        // this is the point at which start-up is finished.
        statusBar()->showMessage(tr("Initializing application..."));
        processCommandLine(*parser);
        statusBar()->clearMessage();
    });
}

} // namespace config_toolkit
} // namespace nimbar
