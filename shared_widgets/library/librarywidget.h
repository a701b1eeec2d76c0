#pragma once

#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QToolBar;
class QTreeWidgetItem;

namespace Ui {
class LibraryForm;
}

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class AssetRequest;
class LibGroup;
class LibItem;
class ManifestDb;
class ManifestItem;
} // namespace nbkqueryapi

namespace shared_toolkit {

class FilterRun;

// Lets a user pick a project's libraries from the manifest database: a tree
// of libraries by category, each with a check box, an optional "Shared" box
// and a version box ("combobox_<name>"), a filter ("TEST_FILTER") with a
// show/hide-excluded toggle, and a description pane. Reads the database,
// never changes it.
//
//   LibraryWidget libraries;
//   libraries.populate(db, true, {});
//   connect(&libraries, &LibraryWidget::libraryChanged, ...);
//   const auto requests = libraries.selectedLibraries();
class LibraryWidget : public QWidget
{
    Q_OBJECT

public:
    using ItemFilter = std::function<bool(const std::shared_ptr<nbkqueryapi::ManifestItem>&)>;

    explicit LibraryWidget(QWidget* parent = nullptr);
    ~LibraryWidget() override;

    // Rebuilds the tree from the database's library groups (hidden groups
    // left out), each reduced to the items the filter accepts (all for an
    // empty one). Emits nothing.
    void populate(std::shared_ptr<nbkqueryapi::ManifestDb> db, bool showShared, ItemFilter itemFilter);
    // One request per checked row, in tree order: the chosen version, shared
    // (1) or, with Shared boxes, local (0) for an unticked box.
    QVector<std::shared_ptr<const nbkqueryapi::AssetRequest>> selectedLibraries() const;
    // Shows the requests as checked, locked rows (all other rows reset and
    // unlocked); answers the requests that have a row. Emits nothing.
    QVector<std::shared_ptr<const nbkqueryapi::AssetRequest>>
    setFixedLibraries(const QVector<std::shared_ptr<const nbkqueryapi::AssetRequest>>& requests);
    void setAutoAdjustHeight(bool on);
    void setHideExcludedLibs(bool on);
    void setTreeEnabled(bool on);

signals:
    // A row's check, a Shared box or a version changed.
    void libraryChanged();

public slots:
    void collapseAll();
    void expandAll();
    void hideExcludedLibsStateChanged();
    void treeWidgetItemChanged(const QTreeWidgetItem* pCurrent, const QTreeWidgetItem* pPrevious);
    void filterTextChanged(QString filterText);
    void emitLibraryChanged();
    void resizeColumns();
    void adjustTreeWidgetHeight();

private:
    QTreeWidgetItem* categoryRow(const QString& category);
    void addLibraryRow(const nbkqueryapi::LibGroup& group);
    // Filters the rows in slices, and shows the answers once all are in.
    void applyFilter();
    void showFilteredRows(const QHash<const QTreeWidgetItem*, bool>& answers);
    // The description of a row's library group; looked up once per population.
    QString groupDescription(const QString& id);

    std::unique_ptr<Ui::LibraryForm> m_form;
    QToolBar* m_toolBar;
    QAction* m_hideExcludedAction;
    QAction* m_collapseAllAction;
    QAction* m_expandAllAction;
    QString m_filterText;
    bool m_autoAdjustHeight = false;
    std::shared_ptr<nbkqueryapi::ManifestDb> m_db;
    bool m_showShared = false;
    QMap<QString, QTreeWidgetItem*> m_groupRows;
    QMap<QString, QTreeWidgetItem*> m_libraryRows;
    QHash<QString, QString> m_descriptions;
    // Filters in slices, so that a costly pattern leaves the window
    // responsive; a new population drops an unfinished run.
    FilterRun* m_filterRun = nullptr;
    // The show/hide toggle waits for the filter's rows to fit the height.
    bool m_adjustHeightAfterFilter = false;

    // A row's boxes, made with the row and put in once all rows stand.
    struct PendingRow
    {
        QTreeWidgetItem* row;
        QCheckBox* shared;
        QComboBox* versions;
    };
    QVector<PendingRow> m_pendingRows;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro

// The version boxes hold their manifest items.
Q_DECLARE_METATYPE(std::shared_ptr<tessaro::nbk::nbkqueryapi::LibItem>)
