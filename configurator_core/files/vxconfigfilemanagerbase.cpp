#include "configurator_core/files/vxconfigfilemanagerbase.h"

#include "app_framework/utilities/fileutilities.h"
#include "app_framework/utilities/vxflagguard.h"
#include "configurator_core/files/ivxcodegenerator.h"
#include "configurator_core/log/vxlogcategory.h"
#include "configurator_core/properties/vxconfigurationbase.h"
#include "configurator_core/undo/vxundochangecollector.h"
#include "configurator_core/values/vxapplicationbasename.h"
#include "configurator_core/values/vxchangeids.h"
#include "configurator_core/values/vxtoolspackagetext.h"
#include "environment/platform/filenamecase.h"
#include "environment/platform/regularfile.h"
#include "xml_documents/ivxconfigurationfile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMetaMethod>

namespace nimbar {
namespace config_toolkit {

namespace {

// Whether two paths name the same file. Existing files are compared by their
// canonical paths; a missing file has no canonical path, so it is compared
// by its cleaned absolute path (QFileInfo's own comparison would call any two
// missing files equal).
bool sameFile(const QFileInfo& a, const QFileInfo& b)
{
    if (a.filePath().isEmpty() || b.filePath().isEmpty())
        return false;
    const auto key = [](const QFileInfo& info) {
        const QFileInfo fresh(info.absoluteFilePath());
        return fresh.exists() ? fresh.canonicalFilePath() : QDir::cleanPath(fresh.absoluteFilePath());
    };
    return key(a).compare(key(b), tessaro::nbk::nbkqueryapi::fileNameCaseSensitivity()) == 0;
}

bool hasQApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Sets the configuration's loading flag for a scope and clears it at the end.
class LoadingScope
{
public:
    explicit LoadingScope(VxConfigurationBase* configuration)
        : m_configuration(configuration)
    {
        m_configuration->setLoading(true);
    }
    ~LoadingScope() { m_configuration->setLoading(false); }

    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

private:
    VxConfigurationBase* m_configuration;
};

} // namespace

VxConfigFileManagerBase::VxConfigFileManagerBase(VxConfigurationBase* configuration, QObject* parent)
    : IVxConfigFileManager(parent)
    , m_configuration(configuration)
    , m_generatedSourceDir(QStringLiteral("GeneratedSource/"))
    , m_guiMode(hasQApplication())
{
    qRegisterMetaType<QtMsgType>("QtMsgType");
    // Anything that may change what serialize gives ends the known clean state.
    const auto changed = [this] { m_cleanCurrent = false; };
    connect(configuration, &VxConfigurationBase::modifiedChanged, this, changed);
    connect(configuration, &VxConfigurationBase::configurationChanged, this, changed);
    connect(configuration, &VxConfigurationBase::configLoading, this, changed);
    connect(configuration, &VxConfigurationBase::configLoaded, this, changed);
}

VxConfigFileManagerBase::~VxConfigFileManagerBase() = default;

VxConfigurationBase* VxConfigFileManagerBase::configuration()
{
    return m_configuration;
}

void VxConfigFileManagerBase::setCodeGenerator(IVxCodeGenerator* generator)
{
    m_codeGenerator = generator;
}

void VxConfigFileManagerBase::setGeneratedSourceDir(const QString& folder)
{
    if (!folder.isEmpty())
        m_generatedSourceDir = folder;
}

VxSaveResult VxConfigFileManagerBase::save()
{
    if (!m_openFlag || !hasFilePath())
        return {};

    const VxSaveResult result = writeFile();
    if (result.status == VxSaveResult::NotSaved) {
        clearClean();
        return result;
    }
    if (result.status != VxSaveResult::Saved)
        return result;

    m_filePathText = absoluteFilePath();
    m_lastSavedWith = currentSavedWithInfo();
    m_configuration->announceChange(tr("Config file saved: %1").arg(absoluteFilePath()), VxChangeId::Saved);
    return result;
}

void VxConfigFileManagerBase::newConfiguration()
{
    m_openFlag = true;
    releaseLock();
    setFilePath(QString());
    clearConfiguration();
}

void VxConfigFileManagerBase::closeConfiguration()
{
    m_openFlag = false;
    releaseLock();
    setFilePath(QString());
    clearConfiguration();
}

bool VxConfigFileManagerBase::hasFilePath() const
{
    return !m_fileInfo.filePath().isEmpty();
}

QString VxConfigFileManagerBase::absoluteFilePath() const
{
    return hasFilePath() ? m_fileInfo.absoluteFilePath() : QString();
}

VxLastSavedWithInfo VxConfigFileManagerBase::lastSavedWithInfo() const
{
    return m_lastSavedWith;
}

VxLastSavedWithInfo VxConfigFileManagerBase::currentSavedWithInfo()
{
    // Once per process: the tools lookup may load the whole environment.
    static const VxLastSavedWithInfo record(
        toolsPackageText(QFileInfo(QCoreApplication::applicationFilePath()).baseName()), applicationBaseName(),
        VxVersion(m_configuration->majorVersion(), m_configuration->minorVersion(), m_configuration->patchVersion(),
                  -1),
        m_configuration->formatVersion());
    return record;
}

QString VxConfigFileManagerBase::absolutePath() const
{
    return hasFilePath() ? m_fileInfo.absolutePath() : QString();
}

QString VxConfigFileManagerBase::filePath() const
{
    return m_filePathText;
}

VxError VxConfigFileManagerBase::open(const QString& givenPath)
{
    // Made absolute once, before setFilePath moves the current folder: the
    // lock, the read and the document's name must all mean the same file.
    const QString path = givenPath.isEmpty() ? givenPath : QFileInfo(givenPath).absoluteFilePath();
    const QString oldPathText = m_filePathText;
    const QFileInfo oldFileInfo = m_fileInfo;
    const VxLastSavedWithInfo oldRecord = m_lastSavedWith;

    const VxError typeCheck
        = IVxConfigurationFile::checkFileType(hasSupportedExtension(path), QFileInfo(path).suffix(), fileExtension());
    if (typeCheck.isFailure())
        return typeCheck;

    // The lock belongs to the file that saves will write, not to the name as
    // given: policy.JSON is saved as policy.json, so both must take one lock.
    QLockFile* const heldLock = m_lock.get();
    VxResult<std::unique_ptr<QLockFile>> locked = acquireLock(documentFileInfo(path).absoluteFilePath());
    if (!locked.isSuccess())
        return locked.error();
    std::unique_ptr<QLockFile> lock = std::move(locked.value());

    // A failed re-open of the document's own file must not leave the still
    // open document unlocked.
    const auto giveBackHeldLock = [&] {
        if (lock && lock.get() == heldLock)
            m_lock = std::move(lock);
    };
    const auto restorePath = [&] {
        setFilePath(oldPathText);
        m_fileInfo = oldFileInfo;
        m_lastSavedWith = oldRecord;
    };

    const bool wasOpen = m_openFlag;
    const bool adjusted = setFilePath(path);

    // Only an open document is put back after a failed load; with none open
    // the editors are still asked to commit, as serialize would.
    VxResult<QByteArray> before = QByteArray();
    if (wasOpen)
        before = serialize();
    else if (canCommitEdits())
        emit commitEdits();
    if (!before.isSuccess()) {
        restorePath();
        giveBackHeldLock();
        return before.error();
    }
    const VxConfigSnapshotPtr beforeSnapshot = takeSnapshot();
    const QFileInfo file(path);

    m_lastSavedWith = currentSavedWithInfo();
    if (m_createIfMissing && hasSupportedExtension(path) && !file.exists()) {
        m_openFlag = true;
        clearConfiguration();
    } else {
        const VxResult<VxLastSavedWithInfo> loaded = loadFile(file, false);
        if (!loaded.isSuccess()) {
            m_openFlag = wasOpen;
            restorePath();
            if (m_openFlag)
                restoreFromBytes(before.value());
            restoreSnapshot(beforeSnapshot);
            giveBackHeldLock();
            return loaded.error();
        }
        m_lastSavedWith = loaded.value();
    }

    keepLock(std::move(lock), m_fileInfo);
    if (adjusted && !m_configuration->keepsCleanOnRenamedOpen()) {
        // The document still has to be saved under its adjusted name.
        clearClean();
        m_configuration->setModified(true);
    }
    return VxError::success();
}

VxSaveResult VxConfigFileManagerBase::saveAs(const QString& path)
{
    const QString oldPathText = filePath();
    const QDateTime oldLastModified = m_lastModified;
    setFilePath(path);
    const QFileInfo newFile = m_fileInfo;

    QLockFile* const heldLock = m_lock.get();
    VxResult<std::unique_ptr<QLockFile>> locked = acquireLock(absoluteFilePath());
    if (!locked.isSuccess()) {
        setFilePath(oldPathText);
        return {VxSaveResult::NotSaved, locked.error()};
    }
    std::unique_ptr<QLockFile> lock = std::move(locked.value());

    const VxSaveResult result = save();
    if (result.status == VxSaveResult::Saved) {
        keepLock(std::move(lock), newFile);
        m_configuration->setModified(false);
        emit configFileChanged(tr("Config file saved as: %1").arg(absoluteFilePath()), VxChangeId::SavedAs);
        return result;
    }

    setFilePath(oldPathText);
    // With a failed code generator the new file was written and made the
    // clean point and its time the one to compare with; against the old file,
    // which was not written, the document must count as modified, and the old
    // file's own time still holds.
    if (result.status == VxSaveResult::CodeGenerationFailed && !sameFile(newFile, m_fileInfo)) {
        clearClean();
        m_lastModified = oldLastModified;
    }
    if (lock && lock.get() == heldLock)
        m_lock = std::move(lock);
    return result;
}

VxError VxConfigFileManagerBase::importFile(const QString& path)
{
    VxUndoChangeCollector collector(QString(), VxChangeId::Collector, true);

    const VxResult<QByteArray> before = serialize();
    if (!before.isSuccess())
        return before.error();
    const VxConfigSnapshotPtr beforeSnapshot = takeSnapshot();

    const VxResult<VxLastSavedWithInfo> loaded = loadFile(QFileInfo(path), true);
    if (!loaded.isSuccess())
        restoreFromBytes(before.value());
    restoreSnapshot(beforeSnapshot);
    return loaded.error();
}

VxError VxConfigFileManagerBase::saveCopy(const QString& path)
{
    if (hasFilePath() && QFileInfo::exists(absoluteFilePath()) && sameFile(QFileInfo(path), m_fileInfo))
        return save().error;

    const VxResult<QByteArray> bytes = serialize();
    if (!bytes.isSuccess())
        return bytes.error();
    return saveFileWithDirectory(bytes.value(), path);
}

bool VxConfigFileManagerBase::isModified()
{
    if (!m_openFlag || m_configuration->isLoading())
        return false;
    if (m_cleanCurrent) {
        // As serialize would: an edit still in an editor counts, and its
        // commit ends the clean state.
        if (canCommitEdits())
            emit commitEdits();
        if (m_cleanCurrent)
            return !snapshotEquals(m_cleanSnapshot, takeSnapshot());
    }
    const VxResult<QByteArray> bytes = serialize();
    if (!bytes.isSuccess())
        return true;
    return differsFromClean(bytes.value(), takeSnapshot());
}

bool VxConfigFileManagerBase::differsFromClean(const QByteArray& bytes, const VxConfigSnapshotPtr& snapshot)
{
    return m_cleanBytes != bytes || !snapshotEquals(m_cleanSnapshot, snapshot);
}

bool VxConfigFileManagerBase::isOpen() const
{
    return m_openFlag;
}

bool VxConfigFileManagerBase::isFileChangedOnDisk() const
{
    const QDateTime modified = fileLastModified();
    return modified.isValid() && modified != m_lastModified;
}

VxResult<QByteArray> VxConfigFileManagerBase::serialize()
{
    if (canCommitEdits())
        emit commitEdits();
    return QByteArray();
}

QByteArray VxConfigFileManagerBase::unchangedCleanBytes() const
{
    return m_cleanCurrent ? m_cleanBytes : QByteArray();
}

VxConfigSnapshotPtr VxConfigFileManagerBase::takeSnapshot()
{
    return {};
}

void VxConfigFileManagerBase::restoreSnapshot(const VxConfigSnapshotPtr&)
{ }

bool VxConfigFileManagerBase::snapshotEquals(const VxConfigSnapshotPtr& a, const VxConfigSnapshotPtr& b) const
{
    return a.get() == b.get();
}

bool VxConfigFileManagerBase::createIfMissing() const
{
    return m_createIfMissing;
}

void VxConfigFileManagerBase::setCreateIfMissing(bool create)
{
    m_createIfMissing = create;
}

bool VxConfigFileManagerBase::isRestoring() const
{
    return m_restoring;
}

VxError VxConfigFileManagerBase::restoreFromBytes(const QByteArray& bytes)
{
    VxFlagGuard restoring(&m_restoring, true);
    m_configuration->announceUndoExecutionStart();
    VxError result = VxError::success();
    if (bytes.isEmpty())
        clearConfiguration();
    else
        result = loadFromBytes(bytes).error();
    m_configuration->announceUndoExecutionEnd();
    return result;
}

bool VxConfigFileManagerBase::setFilePath(const QString& path)
{
    // The writer may name files relative to the document's folder.
    m_cleanCurrent = false;
    if (path.isEmpty()) {
        m_filePathText = path;
        m_fileInfo = QFileInfo();
        emit configFilePathModified();
        return false;
    }
    // A relative path means another file once the current folder has moved,
    // so it is kept absolute, also for a later restore of this text.
    const QFileInfo given(QFileInfo(path).absoluteFilePath());
    m_filePathText = given.filePath();
    m_fileInfo = documentFileInfo(m_filePathText);
    QDir::setCurrent(m_fileInfo.absolutePath());
    emit configFilePathModified();
    return !sameFile(given, m_fileInfo);
}

void VxConfigFileManagerBase::reportInfo(QtMsgType type, const QString& text)
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&IVxConfigFileManager::infoMessage);
    if (isSignalConnected(signal)) {
        emit infoMessage(type, text);
        return;
    }
    // Without a receiver the text goes to the log at info level, whatever its type.
    qCInfo(lcLocal).noquote() << text;
}

bool VxConfigFileManagerBase::hasSupportedExtension(const QString& path) const
{
    return hasFileExtension(path, fileExtension(), Qt::CaseInsensitive);
}

VxResult<std::unique_ptr<QLockFile>> VxConfigFileManagerBase::acquireLock(const QString& path)
{
    if (!m_guiMode)
        return std::unique_ptr<QLockFile>();
    // Compared with the file the lock was taken for, not with the document
    // file: save as changes the document file first, and must then lock the
    // new file rather than carry the old file's lock over to it.
    const QFileInfo file(path);
    if (m_lock && sameFile(file, m_lockedFile))
        return std::move(m_lock);
    // Named after the file itself, so that a symbolic link to an open document
    // meets the document's lock. Hard links cannot be told from other files
    // by name and still get a lock of their own.
    return createFileLock(lockFilePath(file.exists() ? file.canonicalFilePath() : file.absoluteFilePath()));
}

VxResult<VxLastSavedWithInfo> VxConfigFileManagerBase::loadFile(const QFileInfo& file, bool import)
{
    LoadingScope loading(m_configuration);
    VxFlagGuard importing(&m_importing, import);

    const QString path = file.absoluteFilePath();
    QFile input(path);
    if (!tessaro::nbk::nbkqueryapi::openRegularFileForReading(input)) {
        // A FIFO or a device is never opened: reading it may not end. For
        // anything else Qt's own open names the cause (missing, no access).
        const QFileInfo info(path);
        if (info.exists() && !info.isFile())
            return VxError(tr("Failed to open %1: %2"), path, tr("The path names no regular file"));
        if (!input.open(QIODevice::ReadOnly))
            return VxError(tr("Failed to open %1: %2"), path, input.errorString());
    }
    const QByteArray bytes = input.readAll();
    input.close();

    const VxResult<VxLastSavedWithInfo> loaded = loadFromBytes(bytes);
    if (!loaded.isSuccess())
        return VxError(tr("%1: %2"), path, loaded.error().message());

    m_lastSavedWith = loaded.value();
    m_configuration->setModified(false);
    if (import) {
        m_configuration->announceChange(tr("Import %1").arg(file.filePath()), VxChangeId::Import);
    } else {
        setClean(QByteArray());
        updateLastModified();
        emit configFileChanged(tr("Config file opened: %1").arg(path), VxChangeId::Opened);
    }
    return loaded;
}

VxResult<VxLastSavedWithInfo> VxConfigFileManagerBase::loadFromBytes(const QByteArray& bytes)
{
    const bool wasLoading = m_configuration->isLoading();
    m_configuration->setLoading(true);
    m_configuration->announceLoading();

    m_configuration->resetToDefaults();
    VxResult<VxLastSavedWithInfo> result = deserialize(bytes);
    if (!result.isSuccess()) {
        m_configuration->resetToDefaults();
    } else {
        const Compatibility compatibility = checkCompatibility(result.value());
        if (compatibility.accepted) {
            if (!compatibility.message.isEmpty())
                reportInfo(QtInfoMsg, compatibility.message);
            m_openFlag = true;
        } else {
            m_configuration->resetToDefaults();
            result = VxError(-1, compatibility.message);
        }
    }

    m_configuration->onConfigLoaded();
    m_configuration->setLoading(wasLoading);
    return result;
}

VxConfigFileManagerBase::Compatibility
VxConfigFileManagerBase::checkCompatibility(const VxLastSavedWithInfo& fileRecord)
{
    const VxLastSavedWithInfo current = currentSavedWithInfo();
    const QString fileText = fileRecord.toString();
    const QString currentText = current.toString();

    const VxError format = IVxConfigurationFile::checkFormatCompatible(fileRecord.formatVersion(),
                                                                       current.formatVersion(), fileText, currentText);
    if (format.isFailure())
        return {false, format.message()};

    if (!hasQApplication()) {
        const IVxConfigurationFile::Warning warning = IVxConfigurationFile::codeGenerationVersionWarning(
            fileRecord.application(), fileRecord.version(), fileText, current.application(), current.version(),
            currentText);
        if (warning.warn)
            return {true, tr("INFO: %1").arg(warning.text)};
    } else if (!m_restoring && !m_importing) {
        const IVxConfigurationFile::Warning warning = IVxConfigurationFile::olderFormatWarning(
            fileRecord.formatVersion(), current.formatVersion(), fileText, currentText);
        if (warning.warn)
            return {true, warning.text};
    }
    return {};
}

void VxConfigFileManagerBase::clearConfiguration()
{
    if (canCommitEdits())
        emit commitEdits();
    m_configuration->reset();
    m_lastSavedWith = currentSavedWithInfo();
    setClean(QByteArray());
    clearLastModified();
    emit configFileChanged(tr("Config file closed/cleared"), VxChangeId::Closed);
}

VxSaveResult VxConfigFileManagerBase::writeFile()
{
    const VxResult<QByteArray> bytes = serialize();
    if (!bytes.isSuccess())
        return {VxSaveResult::NotSaved, bytes.error()};

    const VxError written = saveFileWithDirectory(bytes.value(), absoluteFilePath());
    if (written.isFailure())
        return {VxSaveResult::NotSaved, written};

    setClean(bytes.value());
    updateLastModified();

    if (m_codeGenerator) {
        // QDir::filePath leaves an absolute folder unchanged.
        const QDir outputFolder(QDir(absolutePath()).filePath(m_generatedSourceDir));
        const VxError generated = m_codeGenerator->generateCode(outputFolder);
        if (generated.isFailure())
            return {VxSaveResult::CodeGenerationFailed, generated};
    }
    return {};
}

void VxConfigFileManagerBase::setClean(const QByteArray& bytes)
{
    m_cleanBytes = bytes;
    if (bytes.isEmpty()) {
        const VxResult<QByteArray> serialized = serialize();
        if (serialized.isSuccess())
            m_cleanBytes = serialized.value();
    }
    m_cleanSnapshot = takeSnapshot();
    m_cleanCurrent = !m_cleanBytes.isEmpty();
}

void VxConfigFileManagerBase::updateLastModified()
{
    m_lastModified = fileLastModified();
}

void VxConfigFileManagerBase::clearLastModified()
{
    m_lastModified = QDateTime();
}

QDateTime VxConfigFileManagerBase::fileLastModified() const
{
    if (!hasFilePath())
        return QDateTime();
    const QFileInfo file(absoluteFilePath());
    return file.exists() ? file.lastModified() : QDateTime();
}

bool VxConfigFileManagerBase::canCommitEdits() const
{
    return !m_configuration->isLoading() && !m_restoring;
}

void VxConfigFileManagerBase::setLastSavedWithInfo(const VxLastSavedWithInfo& record)
{
    m_lastSavedWith = record;
}

const QString& VxConfigFileManagerBase::generatedSourceDir() const
{
    return m_generatedSourceDir;
}

QFileInfo VxConfigFileManagerBase::documentFileInfo(const QString& path) const
{
    const QFileInfo given(path);
    return QFileInfo(QDir(given.absolutePath()), given.completeBaseName() + fileExtension());
}

void VxConfigFileManagerBase::clearClean()
{
    m_cleanCurrent = false;
    m_cleanBytes.clear();
    m_cleanSnapshot.reset();
}

void VxConfigFileManagerBase::keepLock(std::unique_ptr<QLockFile> lock, const QFileInfo& file)
{
    m_lock = std::move(lock);
    m_lockedFile = m_lock ? file : QFileInfo();
}

void VxConfigFileManagerBase::releaseLock()
{
    m_lock.reset();
    m_lockedFile = QFileInfo();
}

} // namespace config_toolkit
} // namespace nimbar
