#pragma once

#include <QMainWindow>
#include <QSize>
#include <QString>

#include <optional>

class QAction;
class QMenu;
class QSettings;

namespace nimbar {
namespace config_toolkit {

class VxCommandLineParser;

// Base main window of every configurator: a File menu that ends with Exit, a
// Help menu with View Help and About, insertion points for the derived
// windows' menus and actions, "Ready" on the status bar whenever nothing
// else is shown, the saved geometry and dock layout, and a start-up step
// that processes the command line once the event loop runs and the window
// has been painted.
class VxMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit VxMainWindow(QWidget* parent = nullptr);
    ~VxMainWindow() override;

    // Restores the settings unless skipRestoreSettings, and, with
    // showStatusMessages, schedules processCommandLine for the first turn of
    // the event loop; parser must live until then.
    virtual void initialize(QObject* application, VxCommandLineParser& parser, bool skipRestoreSettings,
                            bool showStatusMessages);
    virtual void initialize(QObject* application, VxCommandLineParser& parser, bool skipRestoreSettings);
    virtual void processCommandLine(VxCommandLineParser& parser);
    virtual void saveSettings();
    virtual void restoreSettings();

    // The application's INI settings file in user scope under the generic data
    // folder (<organization>/Nimbarra/<application base name>.ini).
    // Created on the first call, kept until exit, never owned by the caller.
    static QSettings* settings();
    // The application's name as given before file-name characters were
    // removed (dynamic property "unsafeApplicationName"), else its name.
    static QString unsafeApplicationName();
    static void showAboutBox(QWidget* parent, const QString& logLocation);
    // The About box text; yearText as aboutYearText gives it.
    static QString aboutText(const QString& logLocation);
    // The build year alone when it equals the starting year, else "start-build".
    static QString aboutYearText(const QString& startingYear, const QString& buildYear);
    // The year this program was built.
    static QString buildYear();

    static QAction* createNewAction(QObject* parent);
    static QAction* createOpenAction(QObject* parent);
    static QAction* createCloseAction(bool enabled, QObject* parent);
    static QAction* createSaveAction(bool enabled, QObject* parent);
    static QAction* createSaveAsAction(bool enabled, QObject* parent);
    static QAction* createOpenInExplorerAction(bool enabled, QObject* parent);

    // A new menu between File and Help, after the menus inserted before it.
    QMenu* insertMenu(const QString& title);
    // Into the File menu above Exit; an action already there is moved.
    void insertFileAction(QAction* action);
    QAction* insertFileSeparator();
    QAction* insertFileSubMenu(QMenu* menu);
    // Into the Help menu between View Help and About.
    void insertHelpAction(QAction* action);

    // Log file or folder shown as a link in the About box.
    const QString& logLocation() const { return m_logLocation; }
    void setLogLocation(const QString& location) { m_logLocation = location; }
    // Size used by the default geometry; unset, half the screen.
    const std::optional<QSize>& preferredSize() const { return m_preferredSize; }
    void setPreferredSize(const std::optional<QSize>& size) { m_preferredSize = size; }

    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    QAction* exitAction() const { return m_exitAction; }
    QAction* viewHelpAction() const { return m_viewHelpAction; }
    QAction* aboutAction() const { return m_aboutAction; }
    bool showsStatusMessages() const { return m_showStatusMessages; }

public slots:
    // Marks the application as closing (dynamic property "isClosing").
    virtual void aboutToQuit();
    void viewHelp();
    void about();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Sizes and centres the window on the available area of its screen.
    void applyDefaultGeometry();

private:
    void showReadyWhenIdle();
    void processCommandLineLater(VxCommandLineParser* parser);

    QString m_logLocation;
    std::optional<QSize> m_preferredSize;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_exitAction = nullptr;
    QAction* m_viewHelpAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_menuBarSeparator = nullptr;
    QAction* m_fileMenuSeparator = nullptr;
    QAction* m_helpMenuSeparator = nullptr;
    bool m_showStatusMessages = true;
};

} // namespace config_toolkit
} // namespace nimbar
