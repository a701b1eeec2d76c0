#pragma once

#include "xml_documents/files/ivxfiledialogs.h"
#include "xml_documents/files/vxnewfilerequest.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QUndoStack;

namespace nimbar {
namespace config_toolkit {

// The file state of one document in a tool's main window: the current file,
// the modified state (the undo stack's clean state) and the New, Open, Save,
// Save As and Close flows with their prompts. A concrete manager supplies how
// a document is loaded, created, closed and saved. Paths are made absolute
// before they are used, since a file that is set moves the process's current
// folder to the file's folder. GUI thread only.
class VxFileManager : public QObject
{
    Q_OBJECT

public:
    // Told the chosen path before the manager acts on it.
    using PathCallback = std::function<void(const QString&)>;

    // Takes both objects as children; without dialogs, VxFileDialogs without
    // a window asks. The undo limit starts at 1.
    VxFileManager(IVxFileDialogs* dialogs, QUndoStack* undoStack, QObject* parent = nullptr);
    ~VxFileManager() override;

    // Up to 500 undo steps; QUndoStack allows this only while it is empty.
    void enableUndo();
    bool isUndoEnabled() const;
    QAction* createUndoAction(QObject* parent) const;
    QAction* createRedoAction(QObject* parent) const;

    // Commits the focused editor, then whether the document differs from the file.
    bool isModified() const;
    bool hasFileName() const { return !m_fileName.isEmpty(); }
    const QString& fileName() const { return m_fileName; }
    QUndoStack* undoStack() const { return m_undoStack; }
    IVxFileDialogs* dialogs() const { return m_dialogs; }

    // Closes the document, asking whether to save a modified one (the flag
    // goes to askSaveChanges). True also when no file is open.
    bool closeFile(bool askToSave = true);
    bool openFileWithDialog(const PathCallback& chosen);
    bool newFile(const PathCallback& chosen);
    // Saves to the current file, or through Save As without one.
    bool save();
    bool saveAs(const PathCallback& chosen);

    // Empties the history without emitting fileModified.
    void clearUndoHistory();
    // Emits filenameChanged; a name that is not empty also makes its folder
    // the process's current folder.
    void setFileName(const QString& fileName);

public slots:
    // Opens the file, or asks for a new one when it does not exist.
    bool openFile(const QString& filename);

signals:
    void isFileModifiedChanged(bool clean);
    void fileModified(int index);
    void filenameChanged(const QString& fileName);

protected:
    // Loads the existing file.
    virtual bool loadFile(const QString& path) = 0;
    // Asks for a new document, suggesting the path.
    virtual std::unique_ptr<VxNewFileRequest> requestNewFile(const QString& suggestedPath) = 0;
    // Creates the document; its absolute or relative path, empty on failure.
    virtual QString createNewFile(std::unique_ptr<VxNewFileRequest> request) = 0;
    virtual bool closeDocument() = 0;
    // Writes the document to path (flag true).
    virtual bool saveFile(const QString& path, bool flag) = 0;

public:
    // The filter of the open and save dialogs, such as "Configuration (*.xml)".
    virtual QString fileDialogFilter() const = 0;

private:
    // Lets an editor that commits on losing focus do so first.
    static void commitFocusedEditor();
    static QString absolutePath(const QString& path);
    void connectFileModified();

    IVxFileDialogs* m_dialogs;
    QUndoStack* m_undoStack;
    QString m_fileName;
};

} // namespace config_toolkit
} // namespace nimbar
