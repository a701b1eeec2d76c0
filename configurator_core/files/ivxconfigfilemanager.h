#pragma once

#include "configurator_core/undo/vxconfigsnapshot.h"
#include "configurator_core/values/vxerror.h"
#include "configurator_core/values/vxlastsavedwithinfo.h"
#include "configurator_core/values/vxresult.h"
#include "configurator_core/values/vxsaveresult.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace nimbar {
namespace config_toolkit {

class IVxCodeGenerator;
class VxConfigurationBase;

// What the main window, the undo history and the document model see of the
// manager of a configurator's one document file: open (type check, lock,
// read), import, new, close, save, save as, save copy, the clean state and
// the "last saved with" record. VxConfigFileManagerBase implements all of it
// except the document format.
class IVxConfigFileManager : public QObject
{
    Q_OBJECT

public:
    explicit IVxConfigFileManager(QObject* parent = nullptr)
        : QObject(parent)
    { }
    ~IVxConfigFileManager() override = default;

    virtual VxConfigurationBase* configuration() = 0;
    // Not owned; null means no code generation.
    virtual void setCodeGenerator(IVxCodeGenerator* generator) = 0;
    // Absolute, or relative to the document's folder; empty text is ignored.
    virtual void setGeneratedSourceDir(const QString& folder) = 0;
    // The document file's extension with its leading ".".
    virtual QString fileExtension() const = 0;
    virtual VxSaveResult save() = 0;
    virtual void newConfiguration() = 0;
    virtual void closeConfiguration() = 0;
    virtual bool hasFilePath() const = 0;
    virtual QString absoluteFilePath() const = 0;
    virtual VxLastSavedWithInfo lastSavedWithInfo() const = 0;
    // The record this application writes; built once per process.
    virtual VxLastSavedWithInfo currentSavedWithInfo() = 0;
    // The document's folder.
    virtual QString absolutePath() const = 0;
    // The path as last given to setFilePath, made absolute but not adjusted
    // to the document's extension.
    virtual QString filePath() const = 0;
    virtual VxError open(const QString& path) = 0;
    virtual VxSaveResult saveAs(const QString& path) = 0;
    virtual VxError importFile(const QString& path) = 0;
    virtual VxError saveCopy(const QString& path) = 0;
    // Compares the document with the clean point: serializes it, unless
    // nothing has changed it since.
    virtual bool isModified() = 0;
    virtual bool differsFromClean(const QByteArray& bytes, const VxConfigSnapshotPtr& snapshot) = 0;
    virtual bool isOpen() const = 0;
    virtual bool isFileChangedOnDisk() const = 0;
    virtual VxResult<QByteArray> serialize() = 0;
    // What serialize gave at the last clean point (open, save, close), while
    // nothing has changed the document since; else empty. A handler of
    // configFileChanged for an open or a close gets the document's bytes
    // here without serializing it again.
    virtual QByteArray unchangedCleanBytes() const = 0;
    virtual VxConfigSnapshotPtr takeSnapshot() = 0;
    // Applies a snapshot's state after the document's bytes were restored.
    virtual void restoreSnapshot(const VxConfigSnapshotPtr& snapshot) = 0;
    virtual bool snapshotEquals(const VxConfigSnapshotPtr& a, const VxConfigSnapshotPtr& b) const = 0;
    // When set, open of a missing file with the right extension starts a new document there.
    virtual bool createIfMissing() const = 0;
    virtual void setCreateIfMissing(bool create) = 0;
    virtual bool isRestoring() const = 0;
    // Replaces the document with serialized bytes (undo, failed loads); empty
    // bytes clear it. Bytes that do not load leave the document at its
    // defaults and give the load's error.
    virtual VxError restoreFromBytes(const QByteArray& bytes) = 0;
    // Returns true when the name was adjusted to the document's extension.
    virtual bool setFilePath(const QString& path) = 0;
    // Loads the bytes into the configuration and returns the file's record.
    virtual VxResult<VxLastSavedWithInfo> deserialize(const QByteArray& bytes) = 0;
    virtual void reportInfo(QtMsgType type, const QString& text) = 0;

signals:
    void configFileChanged(QString description, int id);
    void configFilePathModified();
    // Editors push pending input into the model; not sent during loads and restores.
    void commitEdits();
    void infoMessage(QtMsgType type, QString message);
};

} // namespace config_toolkit
} // namespace nimbar

Q_DECLARE_METATYPE(QtMsgType)
