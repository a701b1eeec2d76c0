#pragma once

#include "environment/versions/version.h"
#include "shared_widgets/boards/boardselection.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class BoardForm;
}

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {
class BspItem;
class ManifestDb;
class ManifestItem;
} // namespace nbkqueryapi

namespace shared_toolkit {

class AssetsToolbar;
class FilterRun;
class NbkImportBspApp;
class TemporaryStorageBSPs;
class spanColumnsStyledDelegate;

// Lets a user pick a source template, a board of the manifest database or a
// BSP folder on disk ("Browse for BSP...", or "Create from MPN..." through
// the BSP tool Tarvix when a temporary storage is set), and the parent folder
// and name of a new BSP. Boards are listed by category with their chips and,
// optionally, a box of their versions ("combobox_<name>") with the best one
// current. Reads the database, never changes it.
//
//   BoardSelectionWidget boards(nullptr, true, true, QString(), &storage);
//   BoardSelectionWidget::Options options;
//   options.manifestDb = db;
//   boards.setup(options);
//   connect(&boards, &BoardSelectionWidget::treeItemChanged, ...);
//   boards.readChoice(selection, commit, parentDirectory, bspName);
class BoardSelectionWidget : public QWidget
{
    Q_OBJECT

public:
    // Stored in each row; Q_ENUM makes it a meta-type under its full name.
    enum ItemType { CategoryItem = 0, BoardItem = 1, ImportedBspItem = 2 };
    Q_ENUM(ItemType)

    struct Options
    {
        Options();

        // The parent folder proposed for a new BSP made from the item (null
        // for a BSP from disk).
        std::function<QString(std::shared_ptr<nbkqueryapi::ManifestItem>)> directoryProvider;
        // The new BSP's name proposed for a board, the parent folder's text
        // and the default location of the chosen version (0 none, 1 shared, 2 local).
        std::function<QString(const QString& boardName, const QString& parentDirectory, int defaultLocation)>
            bspNameProvider;
        QString parentDirectory;
        std::shared_ptr<nbkqueryapi::ManifestDb> manifestDb;
        nbkqueryapi::Version toolsVersion;
        int flowVersion = 2;
        // BSP generations 1 to 3 and folders of format 0.
        bool allowOldBspFormat = false;
        // BSP generations 4 and above and folders of format 1.
        bool allowNewBspFormat = true;
        bool showVersions = true;
        bool showDestination = true;
        bool parentDirectoryEditable = true;
        bool bspNameEditable = true;
        // Fill the fields from the providers when the choice changes, until
        // the user edits them.
        bool autoFillDirectory = false;
        bool autoFillBspName = false;
        // Show a board's two equal chips as one cell.
        bool spanChipColumns = false;
    };

    BoardSelectionWidget(QWidget* parent, bool showVersions, bool showDestination, const QString& parentDirectory,
                         TemporaryStorageBSPs* storage);
    ~BoardSelectionWidget() override;

    // Rebuilds the tree from the options' database (BSPs from disk go too);
    // without a database the tree stays empty and the buttons disabled.
    void setup(const Options& options);
    void setup(std::shared_ptr<nbkqueryapi::ManifestDb> db, bool showVersions, bool showDestination,
               const nbkqueryapi::Version& toolsVersion, int flowVersion, bool allowOldBspFormat,
               bool allowNewBspFormat, const QString& parentDirectory);

    BoardSelection selection() const;
    void readChoice(BoardSelection& selection, QString& commit, QString& parentDirectory, QString& bspName) const;
    // The board's name (or the folder's without "TARGET_"), the new BSP's
    // name and 1 when the board's chosen version lives in the shared location.
    void readBspName(QString& name, QString& bspName, int& sharedLocation) const;
    // The commit of the current board's chosen version; empty without one.
    QString currentVersionCommit() const;
    // The chosen version's default location (0 none, 1 shared, 2 local); 0
    // when no board version is current.
    int selectedDefaultLocation() const;
    // Shows "Create from MPN..." with a storage and hides it without one;
    // the storage is not owned.
    void setTemporaryStorage(TemporaryStorageBSPs* storage);
    // 1 enables the name field only where a new BSP is named (a local board
    // version or a BSP from disk); 0 leaves it to the options.
    void setNameEditMode(int mode) { m_nameEditMode = mode; }
    void setParentDirectoryText(const QString& text);
    QByteArray saveSplitterState() const;
    bool restoreSplitterState(const QByteArray& state);

signals:
    // The board's name, the BSP folder's name with its "TARGET_", or empty.
    void treeItemChanged(QString name);

private slots:
    void importPressed();
    void browsePressed();
    void createPressed();
    void treeWidgetItemChanged(const QTreeWidgetItem* pCurrent, const QTreeWidgetItem* pPrevious);
    void filterTextChanged(QString filterText);
    void directoryEdited(QString text);
    void directorySelected(QDir importDir);
    void bspNameEdited(QString text);
    void itemExpanded();
    void versionComboBoxIndexChanged(int currentIndex);
    void onHeaderClick(int logicalIndex);
    void sortIndicatorChanged(int logicalIndex, Qt::SortOrder order);
    void switchToBoardsTree();
    void switchToFilter();

private:
    // Row data in column 0 (the span flag in columns 1 and 2).
    enum Role { IdRole = Qt::UserRole, TypeRole = Qt::UserRole + 1, SpanRole = Qt::UserRole + 2 };

    static ItemType rowType(const QTreeWidgetItem* row);
    static QString stripTargetPrefix(const QString& name);
    void updateVersionColumn();
    void updateDestinationGroup();
    void useSpanDelegate(bool on);
    void clearTree();
    QComboBox* versionComboBox(const QVector<std::shared_ptr<nbkqueryapi::BspItem>>& items);
    QTreeWidgetItem* categoryRow(const QString& category);
    BoardSelection selectionFor(const QTreeWidgetItem* item) const;
    void updateDestinationFields(const BoardSelection& selection, const QString& name);
    int defaultLocationOf(const BoardSelection& selection) const;
    // Adds the BSP in the folder under "Import" and makes it current; false
    // when nothing was added (reported to the user unless empty or listed).
    bool addImportedBsp(const QDir& directory);
    void resizeColumns();
    QTreeWidget* tree() const;
    // Shows the rows a filter run answered true for and their categories,
    // and opens the categories with rows when `expand`.
    void applyFilter(const QHash<const QTreeWidgetItem*, bool>& answers, bool expand);

    std::unique_ptr<Ui::BoardForm> m_form;
    Options m_options;
    QMap<QString, QTreeWidgetItem*> m_categoryRows;
    int m_nameEditMode = 0;
    std::shared_ptr<NbkImportBspApp> m_importer;
    int m_sortColumn = 0;
    int m_sortOrder = Qt::DescendingOrder;
    const QString m_noneText;
    TemporaryStorageBSPs* m_storage = nullptr;
    AssetsToolbar* m_toolBar = nullptr;
    // Made once, on the first set-up that spans chip columns.
    spanColumnsStyledDelegate* m_spanDelegate = nullptr;
    // Description and summary of each board row of the last set-up: the
    // filter reads them at every keystroke.
    QHash<const QTreeWidgetItem*, QPair<QString, QString>> m_boardTexts;
    // Filters in slices, so that a costly pattern leaves the window
    // responsive; a new set-up drops an unfinished run.
    FilterRun* m_filterRun = nullptr;
};

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
