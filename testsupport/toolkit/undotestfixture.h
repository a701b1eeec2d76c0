#pragma once

// The undo history tests' wiring: the tiny test document (tinydocument.h)
// with its two properties bound to line edits, a fake main window and the
// undo stack.

#include "configurator_core/properties/vxbinding.h"
#include "configurator_core/undo/ivxundohost.h"
#include "configurator_core/undo/vxundostack.h"
#include "testsupport/toolkit/tinydocument.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QStringList>

#include <memory>

namespace undotest {

using namespace nimbar::config_toolkit;
using vxtest::TinyDocument;
using vxtest::TinyDocumentFileManager;
using vxtest::writeBytes;

class FakeWindow : public QMainWindow, public IVxUndoHost
{
public:
    explicit FakeWindow(IVxConfigFileManager* manager)
        : m_manager(manager)
    { }

    bool isUndoLocked() const override { return locked; }
    VxConfigSnapshotPtr takeConfigSnapshot() override { return m_manager->takeSnapshot(); }
    void applyConfigSnapshot(const QByteArray& bytes, const VxConfigSnapshotPtr& snapshot) override
    {
        ++applies;
        applyConfigData(bytes);
        if (snapshot)
            m_manager->restoreSnapshot(snapshot);
    }
    void applyConfigData(const QByteArray& bytes) override { m_manager->restoreFromBytes(bytes); }
    void showStatusMessage(const QString& text) override { statusMessages.append(text); }
    VxNoticeType currentNotices() override { return notice; }
    void addWindowAction(QAction* action) override { addAction(action); }

    bool locked = false;
    int applies = 0;
    QStringList statusMessages;
    VxNoticeType notice;

private:
    IVxConfigFileManager* m_manager;
};

// Facts of the entries of an undo or redo menu, for comparing whole menus.
inline QStringList texts(const QVector<QAction*>& entries)
{
    QStringList result;
    for (const QAction* entry : entries)
        result.append(entry->text());
    return result;
}

inline QStringList statusTips(const QVector<QAction*>& entries)
{
    QStringList result;
    for (const QAction* entry : entries)
        result.append(entry->statusTip());
    return result;
}

inline QList<bool> italics(const QVector<QAction*>& entries)
{
    QList<bool> result;
    for (const QAction* entry : entries)
        result.append(entry->font().italic());
    return result;
}

inline QList<int> weights(const QVector<QAction*>& entries)
{
    QList<int> result;
    for (const QAction* entry : entries)
        result.append(entry->font().weight());
    return result;
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The document, its manager, the window and the stack, built in the order
// the framework builds them (the stack before any file is opened).
struct UndoFixture
{
    explicit UndoFixture(const QString& documentPath)
        : path(documentPath)
        , manager(&configuration)
        , window(&manager)
    {
        nameEdit.setObjectName(QStringLiteral("grp|name"));
        sizeEdit.setObjectName(QStringLiteral("grp|size"));
        bindPropertyToLineEdit(&configuration.name, &nameEdit, 0);
        bindPropertyToLineEdit(&configuration.size, &sizeEdit, 0);
        stack = std::make_unique<VxUndoStack>(&window, &manager, &configuration);
    }

    // Writes the opened state (alpha, 16) unless the file exists, then opens it.
    bool open()
    {
        if (!QFile::exists(path) && !writeBytes(path, TinyDocumentFileManager::documentBytes(QStringLiteral("alpha"), 16)))
            return false;
        return manager.open(path).isSuccess();
    }

    void editName(const QString& text)
    {
        nameEdit.setText(text);
        emit nameEdit.editingFinished();
    }
    void editSize(quint32 value)
    {
        sizeEdit.setText(QString::number(value));
        emit sizeEdit.editingFinished();
    }

    QByteArray bytes() { return manager.serialize().value(); }

    QString path;
    TinyDocument configuration;
    TinyDocumentFileManager manager;
    FakeWindow window;
    QLineEdit nameEdit;
    QLineEdit sizeEdit;
    std::unique_ptr<VxUndoStack> stack;
};

} // namespace undotest
