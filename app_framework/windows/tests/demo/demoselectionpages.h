#pragma once

// The demo configurator's "Boards" and "Libraries" tabs: the shared
// selection widgets on a real manifest database, each with a line that shows
// what the widget hands back (readChoice, selectedLibraries).
//
//   QString error;
//   const auto db = demo::loadDemoManifests(&error);
//   TemporaryStorageBSPs storage;
//   demo::DemoSelectionPages pages(window.tabs(), db, &storage);

#include "shared_widgets/boards/boardselectionwidget.h"
#include "shared_widgets/library/librarywidget.h"

#include <QObject>
#include <QString>

#include <memory>

class QLabel;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class ManifestDb;
} // namespace nbkqueryapi
namespace shared_toolkit {
class TemporaryStorageBSPs;
} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro

namespace demo {

using tessaro::nbk::nbkqueryapi::ManifestDb;
using tessaro::nbk::shared_toolkit::BoardSelectionWidget;
using tessaro::nbk::shared_toolkit::LibraryWidget;
using tessaro::nbk::shared_toolkit::TemporaryStorageBSPs;

// The folder of the demo's manifests (super.xml, boards.xml, middleware.xml).
QString demoManifestsFolder();

// A database loaded by the environment's manifest loader from the super-
// manifest in folder (the demo's by default), read over a file: URL; null
// with the reason in error when the load fails or takes over 30 s. Runs an
// event loop meanwhile.
std::shared_ptr<ManifestDb> loadDemoManifests(QString* error, const QString& folder = demoManifestsFolder());

// The options the demo's Boards tab uses: versions, destination, spanned
// chips, old and new BSPs, and providers that propose "<home>/bsps" and a
// name made from the board's.
BoardSelectionWidget::Options demoBoardOptions(std::shared_ptr<ManifestDb> db);

class DemoSelectionPages : public QObject
{
    Q_OBJECT

public:
    DemoSelectionPages(QTabWidget* tabs, std::shared_ptr<ManifestDb> db, TemporaryStorageBSPs* storage);
    ~DemoSelectionPages() override;

    BoardSelectionWidget* boards() const { return m_boards; }
    LibraryWidget* libraries() const { return m_libraries; }
    // "Choice: …" and "Selected: …" as last shown.
    QLabel* boardChoiceLine() const { return m_boardChoice; }
    QLabel* librarySelectionLine() const { return m_librarySelection; }

    // What the lines say for the widgets' current state.
    QString boardChoiceText() const;
    QString librarySelectionText() const;

public slots:
    void refreshLines();

private:
    BoardSelectionWidget* m_boards;
    LibraryWidget* m_libraries;
    QLabel* m_boardChoice;
    QLabel* m_librarySelection;
};

// The two tabs alone in a tab widget of their own, shown, for widget tests;
// tab is the one made current (0 Boards, 1 Libraries).
class DemoPagesHost
{
public:
    DemoPagesHost(std::shared_ptr<ManifestDb> db, TemporaryStorageBSPs* storage, int tab);
    ~DemoPagesHost();

    QTabWidget* tabs() const { return m_tabs.get(); }
    DemoSelectionPages* pages() const { return m_pages; }
    // Whether the tab widget was shown within the wait.
    bool exposed() const { return m_exposed; }

private:
    std::unique_ptr<QTabWidget> m_tabs;
    DemoSelectionPages* m_pages;
    bool m_exposed;
};

// The row whose first column reads name, at any depth; null when there is
// none or more than one.
QTreeWidgetItem* rowNamed(QTreeWidget* tree, const QString& name);

} // namespace demo
