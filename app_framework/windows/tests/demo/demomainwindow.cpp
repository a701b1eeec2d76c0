/*
 * Builds the demo main window: a tab widget with one form page per property group, each field
 * bound to its property, plus the file, edit and view menus and the toolbar. DemoDocument owns the
 * configuration, its file manager and its code generator, and hands the generator to the manager;
 * the window receives the document and registers its manager. Several overrides record what they
 * are asked for (loaded paths, starts without a file, goto targets) before passing the call on, so
 * tests can check them. Notice navigation relies on the widgets' object names matching the
 * "group|property" paths in the configuration's notice locations.
 */
#include "app_framework/windows/tests/demo/demomainwindow.h"

#include "configurator_core/notices/vxlocation.h"
#include "configurator_core/properties/vxbinding.h"
#include "configurator_core/undo/vxundostack.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>

namespace demo {

namespace {

// A page of the tab widget with a form layout.
QFormLayout* addPage(QTabWidget* tabs, const QString& title)
{
    auto* page = new QWidget(tabs);
    auto* form = new QFormLayout(page);
    tabs->addTab(page, title);
    return form;
}

// The object name follows the notice path form, for example "target|address", which lets
// gotoNoticeOwner find the widget by name.
template <typename W> W* boundWidget(QWidget* parent, const VxProperties& group, const VxProperty& property)
{
    auto* widget = new W(parent);
    // The binding reports edits under the widget's object name.
    widget->setObjectName(group.name() + QLatin1Char('|') + property.name());
    return widget;
}

} // namespace

DemoDocument::DemoDocument()
    : manager(&configuration)
    , generator(&configuration)
{
    // Manager and generator both hold the address of configuration, a member of this same
    // document.
    manager.setCodeGenerator(&generator);
}

DemoMainWindow::DemoMainWindow(DemoDocument* document, const DemoSwitches& switches, QWidget* parent)
    : VxMainWindowExt(parent)
    , m_document(document)
    , m_switches(switches)
{
    setConfigFileManager(&document->manager);
    DemoConfiguration& c = document->configuration;

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("demoTabs"));
    // Pages are added in the order keys, target, misc, which gives the indices 0, 1 and 2 that
    // gotoNoticeOwner relies on.
    QFormLayout* keysForm = addPage(m_tabs, c.keys.displayName());
    m_keysEdit = boundWidget<QLineEdit>(m_tabs, c.keys, c.keyList);
    m_keysEdit->setPlaceholderText(tr("Key names, separated by commas"));
    keysForm->addRow(c.keyList.displayName(), m_keysEdit);

    QFormLayout* targetForm = addPage(m_tabs, c.target.displayName());
    m_addressEdit = boundWidget<QLineEdit>(m_tabs, c.target, c.address);
    targetForm->addRow(c.address.displayName(), m_addressEdit);
    m_portCombo = boundWidget<QComboBox>(m_tabs, c.target, c.port);
    targetForm->addRow(c.port.displayName(), m_portCombo);
    m_enabledCheck = boundWidget<QCheckBox>(m_tabs, c.target, c.enabled);
    m_enabledCheck->setText(c.enabled.displayName());
    targetForm->addRow(QString(), m_enabledCheck);

    QFormLayout* miscForm = addPage(m_tabs, c.misc.displayName());
    m_commentEdit = boundWidget<QLineEdit>(m_tabs, c.misc, c.comment);
    miscForm->addRow(c.comment.displayName(), m_commentEdit);
    m_retriesSpin = boundWidget<QSpinBox>(m_tabs, c.misc, c.retries);
    m_retriesSpin->setRange(0, 10);
    miscForm->addRow(c.retries.displayName(), m_retriesSpin);
    setCentralWidget(m_tabs);

    bindPropertyToLineEdit(&c.keyList, m_keysEdit, 0);
    bindPropertyToLineEdit(&c.address, m_addressEdit, 0);
    bindPropertyToComboBox(&c.port, m_portCombo, 0);
    bindPropertyToButton(&c.enabled, m_enabledCheck, 0);
    bindPropertyToLineEdit(&c.comment, m_commentEdit, 0);
    // The widgets show values from the first load or new document on.
    bindPropertyToSpinBox(&c.retries, m_retriesSpin, 0);

    for (QAction* action : {newAction(), openAction(), saveAction(), saveAsAction(), importAction(), exportAction()})
        insertFileAction(action);
    insertFileSeparator();
    insertFileAction(openInExplorerAction());
    insertFileAction(closeAction());
    addRecentFileActions();

    mainToolBar()->addAction(newAction());
    mainToolBar()->addAction(openAction());
    mainToolBar()->addAction(saveAction());
    createEditMenu();
    // Undo buttons and menu entries are added only when the base provides an undo stack.
    if (undoStack()) {
        mainToolBar()->addSeparator();
        undoStack()->addActions(mainToolBar(), editMenu());
    }

    m_viewMenu = insertMenu(tr("&View"));
    // The notice list toggle is added only when the base provides one.
    if (noticeListToggleAction())
        m_viewMenu->addAction(noticeListToggleAction());
    m_viewMenu->addAction(toolBarToggleAction());
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(resetViewAction());
}

VxError DemoMainWindow::loadConfig(const QString& path, bool import)
{
    loadedPaths << path;
    return VxMainWindowExt::loadConfig(path, import);
}

void DemoMainWindow::startWithoutFile()
{
    ++startsWithoutFile;
    VxMainWindowExt::startWithoutFile();
}

void DemoMainWindow::gotoNoticeOwner(VxLocation* location)
{
    if (!location)
        return;
    // value(0) gives an empty string for an empty path; for "misc|comment" the group is "misc",
    // which selects page 2.
    const QString target = location->path().value(0);
    gotoTargets << target;
    const QString group = target.section(QLatin1Char('|'), 0, 0);
    // Any group other than keys or target, including an empty one, selects the misc page.
    const int page = group == QLatin1String("keys") ? 0 : group == QLatin1String("target") ? 1 : 2;
    m_tabs->setCurrentIndex(page);
    // findChild searches all descendants by object name; with no match the focus stays where it
    // is.
    if (auto* field = m_tabs->findChild<QWidget*>(target))
        field->setFocus(Qt::OtherFocusReason);
}

bool DemoMainWindow::saveDesignFile()
{
    // Nothing is written; the result is whatever designFileSaves holds.
    return designFileSaves;
}

void DemoMainWindow::on_actionCopyConfigTriggered()
{
    // Copying goes through serialize, so it adds to serializations and does nothing when the base
    // check fails.
    const VxResult<QByteArray> bytes = m_document->manager.serialize();
    if (bytes.isSuccess())
        QApplication::clipboard()->setText(DemoFileManager::clipboardText(bytes.value()));
}

void DemoMainWindow::on_actionPasteConfigTriggered()
{
    pasteConfigText(QApplication::clipboard()->text());
    // The interface is refreshed after pasting, whatever the paste produced.
    refreshUi();
}

} // namespace demo
