/*
 * Loads a manifest database and builds the Boards and Libraries tabs over it. loadDemoManifests
 * points the environment's manifest loader at a local super-manifest through an environment
 * variable, then runs a local event loop until the loader reports back or 30 s pass.
 * DemoSelectionPages puts each shared widget on a page above a label. refreshLines rewrites both
 * labels from readChoice and selectedLibraries whenever a tree item, a matching line edit, a
 * version combo or the library selection changes. DemoPagesHost owns a separate, shown tab widget
 * for widget tests, and rowNamed finds a single tree row by its text.
 */
#include "app_framework/windows/tests/demo/demoselectionpages.h"

#include "assets/assetrequest.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/bspgroup.h"
#include "manifests/downloadmanager.h"
#include "manifests/manifestdbmaker.h"
#include "manifests/manifestloader.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest/QTest>

namespace demo {

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// The timeout message in loadDemoManifests says "30 s"; changing this limit leaves that text
// stale.
constexpr int kLoadLimitMs = 30000;

// Sets an environment variable for the life of the object.
class ScopedVariable
{
public:
    // Records whether the variable existed and its old value before overwriting it, so that being
    // unset and being set to empty are told apart on restore.
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

// Content and label are moved onto a new page owned by tabs; the content gets stretch 1, so it
// takes the height and the label keeps its own.
QWidget* pageWith(QTabWidget* tabs, QWidget* content, QLabel* line, const QString& title)
{
    auto* page = new QWidget(tabs);
    auto* layout = new QVBoxLayout(page);
    content->setParent(page);
    layout->addWidget(content, 1);
    line->setParent(page);
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(line);
    tabs->addTab(page, title);
    return page;
}

} // namespace

QString demoManifestsFolder()
{
    return QStringLiteral(SENTREL_DEMO_MANIFESTS_DIR);
}

std::shared_ptr<ManifestDb> loadDemoManifests(QString* error, const QString& folder)
{
    const QUrl super = QUrl::fromLocalFile(QDir(folder).absoluteFilePath(QStringLiteral("super.xml")));
    // Locals are destroyed in reverse order, so the variable stays set until after the loader is
    // gone.
    const ScopedVariable remote("VxRemoteManifestOverride", super.toString().toUtf8());
    DownloadManager downloads(nullptr);
    QueryAPIErrorList errors;
    // The maker itself is returned as the database on success.
    auto maker = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    ManifestLoader loader(nullptr, &downloads, &errors, nullptr, maker, 1, QDir(QDir::tempPath()));

    QEventLoop loop;
    bool done = false;
    bool success = false;
    // The lambda captures locals by reference, which holds because the loop and this handler both
    // end with the function.
    QObject::connect(&loader, &ManifestLoader::manifestLoadComplete, &loop, [&](bool ok) {
        done = true;
        success = ok;
        loop.quit();
    });
    // When the timer fires first, done stays false, which the code below reports as a timeout.
    QTimer::singleShot(kLoadLimitMs, &loop, &QEventLoop::quit);
    // The loop runs only if load started and had not already finished; when load returns false, no
    // wait happens.
    if (loader.load(nullptr) && !done)
        loop.exec();

    QStringList problems;
    for (const QueryAPIError& entry : qAsConst(errors))
        problems << QString::fromUtf8(entry.what());
    // Any recorded error fails the load even when the loader reported success. error may be null,
    // and then only null is returned.
    if (!done || !success || errors.errorCount() > 0) {
        if (error)
            *error = done ? problems.join(QLatin1Char('\n')) : QStringLiteral("the manifests did not load within 30 s");
        return nullptr;
    }
    return maker;
}

BoardSelectionWidget::Options demoBoardOptions(std::shared_ptr<ManifestDb> db)
{
    BoardSelectionWidget::Options options;
    options.manifestDb = std::move(db);
    options.allowOldBspFormat = true;
    options.spanChipColumns = true;
    options.autoFillDirectory = true;
    options.autoFillBspName = true;
    options.directoryProvider
        = [](std::shared_ptr<ManifestItem>) { return QDir::home().filePath(QStringLiteral("bsps")); };
    // Uppercases the board name and turns each run of other characters into one underscore, so
    // "nucleo-f401 re" becomes "NUCLEO_F401_RE"; a defaultLocation of 2 adds "_LOCAL".
    options.bspNameProvider = [](const QString& boardName, const QString&, int defaultLocation) {
        QString name = boardName.toUpper();
        name.replace(QRegularExpression(QStringLiteral("[^A-Z0-9]+")), QStringLiteral("_"));
        return defaultLocation == 2 ? name + QStringLiteral("_LOCAL") : name;
    };
    return options;
}

// The object's parent is tabs, so it is deleted with the tab widget; the widgets start without a
// parent and pageWith moves them onto their pages.
DemoSelectionPages::DemoSelectionPages(QTabWidget* tabs, std::shared_ptr<ManifestDb> db, TemporaryStorageBSPs* storage)
    : QObject(tabs)
    , m_boards(new BoardSelectionWidget(nullptr, true, true, QString(), storage))
    , m_libraries(new LibraryWidget)
    , m_boardChoice(new QLabel)
    , m_librarySelection(new QLabel)
{
    m_boards->setObjectName(QStringLiteral("demoBoards"));
    m_libraries->setObjectName(QStringLiteral("demoLibraries"));
    m_boardChoice->setObjectName(QStringLiteral("demoBoardChoice"));
    m_librarySelection->setObjectName(QStringLiteral("demoLibrarySelection"));
    pageWith(tabs, m_boards, m_boardChoice, tr("Boards"));
    pageWith(tabs, m_libraries, m_librarySelection, tr("Libraries"));

    m_boards->setup(demoBoardOptions(db));
    m_libraries->populate(db, true, {});

    connect(m_boards, &BoardSelectionWidget::treeItemChanged, this, &DemoSelectionPages::refreshLines);
    // Only children whose object names end in "Edit" or start with "combobox_" are connected;
    // others never refresh the lines.
    for (QLineEdit* field : m_boards->findChildren<QLineEdit*>(QRegularExpression(QStringLiteral("Edit$"))))
        connect(field, &QLineEdit::textChanged, this, &DemoSelectionPages::refreshLines);
    for (QComboBox* versions : m_boards->findChildren<QComboBox*>(QRegularExpression(QStringLiteral("^combobox_"))))
        connect(versions, qOverload<int>(&QComboBox::currentIndexChanged), this, &DemoSelectionPages::refreshLines);
    connect(m_libraries, &LibraryWidget::libraryChanged, this, &DemoSelectionPages::refreshLines);
    // Fills the labels for the initial state, since no signal has fired yet.
    refreshLines();
}

DemoSelectionPages::~DemoSelectionPages() = default;

QString DemoSelectionPages::boardChoiceText() const
{
    tessaro::nbk::shared_toolkit::BoardSelection selection;
    QString commit;
    QString parentDirectory;
    QString bspName;
    m_boards->readChoice(selection, commit, parentDirectory, bspName);
    QString source = tr("nothing");
    // A board group takes precedence over an imported folder. An empty commit reads "no version",
    // giving for example "board B at no version".
    if (selection.group)
        source = tr("board %1 at %2").arg(selection.group->id(), commit.isEmpty() ? tr("no version") : commit);
    else if (selection.importedDirectory)
        source = tr("BSP folder %1").arg(QDir::toNativeSeparators(selection.importedDirectory->path()));
    return tr("Choice: %1; new BSP TARGET_%2 in %3").arg(source, bspName, parentDirectory);
}

QString DemoSelectionPages::librarySelectionText() const
{
    QStringList entries;
    // Each entry reads "name commit (kind)", joined by commas; with none selected the text is
    // "Selected: no library".
    for (const auto& request : m_libraries->selectedLibraries())
        entries << tr("%1 %2 (%3)").arg(request->name(), request->commit(), request->locationKindName());
    return tr("Selected: %1").arg(entries.isEmpty() ? tr("no library") : entries.join(QStringLiteral(", ")));
}

void DemoSelectionPages::refreshLines()
{
    m_boardChoice->setText(boardChoiceText());
    m_librarySelection->setText(librarySelectionText());
}

// m_tabs is declared first, so it exists when the pages are built on it, and the pages, parented
// to it, go when the unique_ptr deletes it.
DemoPagesHost::DemoPagesHost(std::shared_ptr<ManifestDb> db, TemporaryStorageBSPs* storage, int tab)
    : m_tabs(std::make_unique<QTabWidget>())
    , m_pages(new DemoSelectionPages(m_tabs.get(), std::move(db), storage))
{
    m_tabs->setCurrentIndex(tab);
    m_tabs->resize(1100, 600);
    m_tabs->show();
    // The result is stored, not asserted, so the test decides what to do about a window that never
    // appeared.
    m_exposed = QTest::qWaitForWindowExposed(m_tabs.get());
}

DemoPagesHost::~DemoPagesHost() = default;

QTreeWidgetItem* rowNamed(QTreeWidget* tree, const QString& name)
{
    // findItems matches column 0 at every depth, so a name found twice yields null.
    const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.first() : nullptr;
}

} // namespace demo
