#pragma once

#include "configurator_core/files/ivxconfigfilemanager.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLockFile>

#include <memory>

namespace nimbar {
namespace config_toolkit {

// The configuration-file manager without the document format. A subclass
// supplies fileExtension, serialize (call the base first, then return the
// document's bytes) and deserialize, and, when the document holds state
// outside its bytes, takeSnapshot, restoreSnapshot and snapshotEquals.
//
// The open file is held under a lock file (its canonical path with ".lock"
// appended, so that a symbolic link meets the same lock) in GUI runs. Whether the document is modified is decided by
// serializing it and comparing the bytes with those of the last clean point.
class VxConfigFileManagerBase : public IVxConfigFileManager
{
    Q_OBJECT

public:
    // configuration is not owned.
    explicit VxConfigFileManagerBase(VxConfigurationBase* configuration, QObject* parent = nullptr);
    // Releases the lock, which removes the lock file.
    ~VxConfigFileManagerBase() override;

    VxConfigurationBase* configuration() override;
    void setCodeGenerator(IVxCodeGenerator* generator) override;
    void setGeneratedSourceDir(const QString& folder) override;
    QString fileExtension() const override = 0;
    VxSaveResult save() override;
    void newConfiguration() override;
    void closeConfiguration() override;
    bool hasFilePath() const override;
    QString absoluteFilePath() const override;
    VxLastSavedWithInfo lastSavedWithInfo() const override;
    VxLastSavedWithInfo currentSavedWithInfo() override;
    QString absolutePath() const override;
    QString filePath() const override;
    VxError open(const QString& path) override;
    VxSaveResult saveAs(const QString& path) override;
    VxError importFile(const QString& path) override;
    VxError saveCopy(const QString& path) override;
    bool isModified() override;
    bool differsFromClean(const QByteArray& bytes, const VxConfigSnapshotPtr& snapshot) override;
    bool isOpen() const override;
    bool isFileChangedOnDisk() const override;
    VxResult<QByteArray> serialize() override;
    QByteArray unchangedCleanBytes() const override;
    VxConfigSnapshotPtr takeSnapshot() override;
    void restoreSnapshot(const VxConfigSnapshotPtr& snapshot) override;
    bool snapshotEquals(const VxConfigSnapshotPtr& a, const VxConfigSnapshotPtr& b) const override;
    bool createIfMissing() const override;
    void setCreateIfMissing(bool create) override;
    bool isRestoring() const override;
    VxError restoreFromBytes(const QByteArray& bytes) override;
    bool setFilePath(const QString& path) override;
    VxResult<VxLastSavedWithInfo> deserialize(const QByteArray& bytes) override = 0;
    void reportInfo(QtMsgType type, const QString& text) override;

    // The path ends with fileExtension, ignoring case.
    virtual bool hasSupportedExtension(const QString& path) const;

protected:
    // Outcome of checking a file's record against the running tools.
    struct Compatibility
    {
        bool accepted = true;
        QString message;
    };

    // In GUI runs takes the lock for path (the held lock when it was taken for
    // that file); runs without a QApplication never lock.
    VxResult<std::unique_ptr<QLockFile>> acquireLock(const QString& path);
    VxResult<VxLastSavedWithInfo> loadFile(const QFileInfo& file, bool import);
    VxResult<VxLastSavedWithInfo> loadFromBytes(const QByteArray& bytes);
    Compatibility checkCompatibility(const VxLastSavedWithInfo& fileRecord);
    void clearConfiguration();
    VxSaveResult writeFile();
    // Empty bytes mean: serialize the document anew.
    void setClean(const QByteArray& bytes);
    void updateLastModified();
    void clearLastModified();
    QDateTime fileLastModified() const;
    // Neither a load nor a restore is under way.
    bool canCommitEdits() const;
    void setLastSavedWithInfo(const VxLastSavedWithInfo& record);
    const QString& generatedSourceDir() const;

private:
    // The document file that path names: its folder, its complete base name
    // and fileExtension.
    QFileInfo documentFileInfo(const QString& path) const;
    // Drops the clean point, so that the document counts as modified.
    void clearClean();
    // Makes lock, taken for file, the manager's lock; a lock held before is released.
    void keepLock(std::unique_ptr<QLockFile> lock, const QFileInfo& file);
    void releaseLock();

    bool m_openFlag = false;
    VxConfigurationBase* m_configuration;
    QString m_filePathText;
    QFileInfo m_fileInfo;
    VxLastSavedWithInfo m_lastSavedWith;
    QDateTime m_lastModified;
    QString m_generatedSourceDir;
    QByteArray m_cleanBytes;
    VxConfigSnapshotPtr m_cleanSnapshot;
    // m_cleanBytes are what serialize gives now: no change, load, restore or
    // new path came since the clean point.
    bool m_cleanCurrent = false;
    bool m_guiMode;
    std::unique_ptr<QLockFile> m_lock;
    // The document file that m_lock was taken for.
    QFileInfo m_lockedFile;
    IVxCodeGenerator* m_codeGenerator = nullptr;
    bool m_createIfMissing = false;
    bool m_restoring = false;
    bool m_importing = false;
};

} // namespace config_toolkit
} // namespace nimbar
