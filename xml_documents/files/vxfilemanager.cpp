/*
 * Runs the New, Open, Save, Save As and Close flows of one document over abstract load, create,
 * close and save hooks, and uses the undo stack's clean state as the modified flag. Each flow
 * returns false when a prompt is cancelled or a hook fails, and then leaves the file name
 * unchanged. On success, a flow that brings in a different document clears the undo history and
 * then sets the file name, which emits filenameChanged and moves the current folder. That is why
 * every path is made absolute first.
 */
#include "xml_documents/files/vxfilemanager.h"

#include "configurator_core/undo/vxundostack.h"
#include "xml_documents/files/vxfiledialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QUndoStack>
#include <QWidget>

namespace nimbar {
namespace config_toolkit {

namespace {

// A limit of 1 still lets the stack track its clean state while keeping almost no history;
// isUndoEnabled counts any larger limit as enabled.
constexpr int lockedUndoLimit = 1;
constexpr int enabledUndoLimit = 500;

} // namespace

VxFileManager::VxFileManager(IVxFileDialogs* dialogs, QUndoStack* undoStack, QObject* parent)
    : QObject(parent)
    , m_dialogs(dialogs ? dialogs : new VxFileDialogs(nullptr))
    , m_undoStack(undoStack ? undoStack : new QUndoStack)
{
    m_dialogs->setParent(this);
    m_undoStack->setParent(this);
    m_undoStack->setUndoLimit(lockedUndoLimit);
    // cleanChanged passes the clean flag, so the argument is true when the document matches the
    // file.
    connect(m_undoStack, &QUndoStack::cleanChanged, this, &VxFileManager::isFileModifiedChanged);
    connectFileModified();
}

VxFileManager::~VxFileManager() = default;

void VxFileManager::enableUndo()
{
    m_undoStack->setUndoLimit(enabledUndoLimit);
}

bool VxFileManager::isUndoEnabled() const
{
    return m_undoStack->undoLimit() > lockedUndoLimit;
}

QAction* VxFileManager::createUndoAction(QObject* parent) const
{
    QAction* action = m_undoStack->createUndoAction(parent, VxUndoStack::undoText());
    action->setIcon(VxUndoStack::undoIcon());
    action->setShortcuts(QKeySequence::Undo);
    action->setStatusTip(VxUndoStack::undoStatusTip());
    return action;
}

QAction* VxFileManager::createRedoAction(QObject* parent) const
{
    QAction* action = m_undoStack->createRedoAction(parent, VxUndoStack::redoText());
    action->setIcon(VxUndoStack::redoIcon());
    action->setShortcuts(QKeySequence::Redo);
    action->setStatusTip(VxUndoStack::redoStatusTip());
    return action;
}

bool VxFileManager::isModified() const
{
    // Moving focus away and back lets an editor push its pending edit onto the stack before the
    // clean check.
    commitFocusedEditor();
    return !m_undoStack->isClean();
}

bool VxFileManager::closeFile(bool askToSave)
{
    // With no file open, nothing is asked or closed.
    if (!hasFileName())
        return true;
    if (isModified()) {
        // askToSave only decides whether Cancel is offered; No closes without saving.
        switch (m_dialogs->askSaveChanges(askToSave)) {
        case QMessageBox::Yes:
            if (!save())
                return false;
            break;
        case QMessageBox::Cancel:
            return false;
        default:
            break;
        }
    }
    if (!closeDocument())
        return false;
    clearUndoHistory();
    setFileName(QString());
    return true;
}

bool VxFileManager::openFile(const QString& filename)
{
    // The current document is closed first, so a cancelled save question stops the open before
    // anything is loaded.
    if (!closeFile(true))
        return false;
    QString path = absolutePath(filename);
    if (QFileInfo::exists(path)) {
        if (!loadFile(path))
            return false;
    } else {
        std::unique_ptr<VxNewFileRequest> request = requestNewFile(path);
        if (!request || request->result != QDialog::Accepted)
            return false;
        request->path = absolutePath(request->path);
        // The hook may return a relative path, so it is made absolute again; an empty result means
        // creation failed.
        path = absolutePath(createNewFile(std::move(request)));
        if (path.isEmpty())
            return false;
    }
    clearUndoHistory();
    setFileName(path);
    return true;
}

bool VxFileManager::openFileWithDialog(const PathCallback& chosen)
{
    const QString path = absolutePath(m_dialogs->askOpenFileName());
    if (path.isEmpty())
        return false;
    if (chosen)
        chosen(path);
    return openFile(path);
}

bool VxFileManager::newFile(const PathCallback& chosen)
{
    std::unique_ptr<VxNewFileRequest> request = requestNewFile(QString());
    if (!request || request->result != QDialog::Accepted)
        return false;
    request->path = absolutePath(request->path);
    if (chosen)
        chosen(request->path);
    // The new-file question comes before closing, so cancelling it leaves the open document
    // untouched.
    if (!closeFile(true))
        return false;
    const QString path = absolutePath(createNewFile(std::move(request)));
    if (path.isEmpty())
        return false;
    clearUndoHistory();
    setFileName(path);
    return true;
}

bool VxFileManager::save()
{
    commitFocusedEditor();
    const bool saved = hasFileName() ? saveFile(m_fileName, true) : saveAs(PathCallback());
    if (saved)
        m_undoStack->setClean();
    return saved;
}

bool VxFileManager::saveAs(const PathCallback& chosen)
{
    commitFocusedEditor();
    const QString path = absolutePath(m_dialogs->askSaveFileName());
    if (path.isEmpty())
        return false;
    if (chosen)
        chosen(path);
    if (!saveFile(path, true))
        return false;
    m_undoStack->setClean();
    setFileName(path);
    return true;
}

void VxFileManager::clearUndoHistory()
{
    // Disconnected while clearing so that emptying the stack sends no fileModified; connected
    // again afterwards.
    disconnect(m_undoStack, &QUndoStack::indexChanged, this, &VxFileManager::fileModified);
    m_undoStack->clear();
    connectFileModified();
}

void VxFileManager::setFileName(const QString& fileName)
{
    m_fileName = fileName;
    if (!fileName.isEmpty()) {
        // cdUp from the file's path gives its folder: "/cfg/a.xml" makes "/cfg" current.
        QDir folder(fileName);
        folder.cdUp();
        QDir::setCurrent(folder.path());
    }
    emit filenameChanged(fileName);
}

void VxFileManager::commitFocusedEditor()
{
    // Only a widget application has a focus widget, so a core application returns here.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
        focused->setFocus(Qt::OtherFocusReason);
    }
}

QString VxFileManager::absolutePath(const QString& path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

void VxFileManager::connectFileModified()
{
    connect(m_undoStack, &QUndoStack::indexChanged, this, &VxFileManager::fileModified);
}

} // namespace config_toolkit
} // namespace nimbar
