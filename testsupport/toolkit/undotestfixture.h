#pragma once

// A small document for the undo history tests: two properties of one group,
// bound to line edits, stored as compact JSON, with a fake main window.

#include "configurator_core/files/vxconfigfilemanagerbase.h"
#include "configurator_core/properties/vxbinding.h"
#include "configurator_core/properties/vxconfigurationbase.h"
#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/properties/vxpropertystring.h"
#include "configurator_core/properties/vxpropertyuint.h"
#include "configurator_core/undo/ivxundohost.h"
#include "configurator_core/undo/vxundostack.h"

#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QStringList>

#include <memory>

namespace undotest {

using namespace nimbar::config_toolkit;

class UndoConfiguration : public VxConfigurationBase
{
public:
    UndoConfiguration()
        : VxConfigurationBase(1, 0, 0, nullptr, 1)
        , group(QStringLiteral("grp"), QStringLiteral("Group"))
        , name(QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("alpha"))
        , size(QStringLiteral("size"), QStringLiteral("Size"), 16)
    {
        group.addProperty(&name);
        group.addProperty(&size);
        // As the policy configuration does: any value change marks the
        // document modified, and a widget edit is described in words.
        QObject::connect(&group, &VxProperties::propertyValueChanged, this, [this] { setModified(true); });
        QObject::connect(&group, &VxProperties::senderPropertyValueChanged, this,
                         [this](const QString&, const QString&, const QString& property, const QString&,
                                const QString& oldText, const QString& newText) {
                             emit configurationChanged(
                                 QStringLiteral("%1 changed from '%2' to '%3'").arg(property, oldText, newText), 0);
                         });
        QObject::connect(this, &VxConfigurationBase::configLoaded, &group, &VxProperties::onConfigLoaded);
    }

    void resetToDefaults() override { group.resetToDefaults(); }

    VxProperties group;
    VxPropertyString name;
    VxPropertyUInt size;
};

class UndoFileManager : public VxConfigFileManagerBase
{
public:
    explicit UndoFileManager(UndoConfiguration* configuration)
        : VxConfigFileManagerBase(configuration)
        , m_document(configuration)
    { }

    QString fileExtension() const override { return QStringLiteral(".json"); }

    VxResult<QByteArray> serialize() override
    {
        const VxResult<QByteArray> base = VxConfigFileManagerBase::serialize();
        if (!base.isSuccess())
            return base;
        if (failSerialize)
            return VxError(-1, QStringLiteral("serialization refused"));
        ++serializations;
        return documentBytes(m_document->name.typedValue(), m_document->size.typedValue());
    }

    VxResult<VxLastSavedWithInfo> deserialize(const QByteArray& bytes) override
    {
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        if (!object.contains(QLatin1String("name")))
            return VxError(-1, QStringLiteral("not a test document"));
        m_document->name.setValue(object.value(QLatin1String("name")).toString());
        m_document->size.setValue(quint32(object.value(QLatin1String("size")).toInt()));
        return currentSavedWithInfo();
    }

    static QByteArray documentBytes(const QString& name, quint32 size)
    {
        QJsonObject object;
        object.insert(QLatin1String("format"), 1);
        object.insert(QLatin1String("name"), name);
        object.insert(QLatin1String("size"), int(size));
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    int serializations = 0;
    bool failSerialize = false;

private:
    UndoConfiguration* m_document;
};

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

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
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
        if (!QFile::exists(path) && !writeBytes(path, UndoFileManager::documentBytes(QStringLiteral("alpha"), 16)))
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
    UndoConfiguration configuration;
    UndoFileManager manager;
    FakeWindow window;
    QLineEdit nameEdit;
    QLineEdit sizeEdit;
    std::unique_ptr<VxUndoStack> stack;
};

} // namespace undotest
