/*
 * Records the files and URLs that Xerces-C opens on its own. The constructor replaces Xerces'
 * global file manager and net accessor with wrappers. Each wrapper logs every open into a shared
 * log and forwards the call to the object it replaced. The destructor puts those objects back and
 * deletes the wrappers. problem reports any logged access, and clear empties the log between
 * checks.
 */
#include "testsupport/toolkit/xercesaccessspy.h"

#include <QString>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLExceptMsgs.hpp>
#include <xercesc/util/XMLFileMgr.hpp>
#include <xercesc/util/XMLNetAccessor.hpp>
#include <xercesc/util/XMLURL.hpp>

namespace vxtest {

namespace {

using namespace xercesc;

QString text(const XMLCh* chars)
{
    // XMLCh is a UTF-16 unit, so the cast reads the zero-terminated text as UTF-16; null gives an
    // empty string.
    return chars ? QString::fromUtf16(reinterpret_cast<const char16_t*>(chars)) : QString();
}

class SpyFileManager : public XMLFileMgr
{
public:
    SpyFileManager(XMLFileMgr* wrapped, std::shared_ptr<XercesAccessSpy::Log> log)
        : m_wrapped(wrapped)
        , m_log(std::move(log))
    { }

    FileHandle fileOpen(const XMLCh* path, bool toWrite, MemoryManager* const manager) override
    {
        // Logged before forwarding, so a path is recorded even when the open fails.
        m_log->files.append(text(path));
        return m_wrapped->fileOpen(path, toWrite, manager);
    }
    FileHandle fileOpen(const char* path, bool toWrite, MemoryManager* const manager) override
    {
        // The narrow overload's path is decoded with the local 8-bit encoding.
        m_log->files.append(QString::fromLocal8Bit(path));
        return m_wrapped->fileOpen(path, toWrite, manager);
    }
    FileHandle openStdIn(MemoryManager* const manager) override
    {
        m_log->files.append(QStringLiteral("<stdin>"));
        return m_wrapped->openStdIn(manager);
    }
    // Everything except opening only forwards, since only which resources are opened matters here.
    void fileClose(FileHandle f, MemoryManager* const manager) override { m_wrapped->fileClose(f, manager); }
    void fileReset(FileHandle f, MemoryManager* const manager) override { m_wrapped->fileReset(f, manager); }
    XMLFilePos curPos(FileHandle f, MemoryManager* const manager) override { return m_wrapped->curPos(f, manager); }
    XMLFilePos fileSize(FileHandle f, MemoryManager* const manager) override { return m_wrapped->fileSize(f, manager); }
    XMLSize_t fileRead(FileHandle f, XMLSize_t byteCount, XMLByte* buffer, MemoryManager* const manager) override
    {
        return m_wrapped->fileRead(f, byteCount, buffer, manager);
    }
    void fileWrite(FileHandle f, XMLSize_t byteCount, const XMLByte* buffer, MemoryManager* const manager) override
    {
        m_wrapped->fileWrite(f, byteCount, buffer, manager);
    }
    XMLCh* getFullPath(const XMLCh* const srcPath, MemoryManager* const manager) override
    {
        return m_wrapped->getFullPath(srcPath, manager);
    }
    XMLCh* getCurrentDirectory(MemoryManager* const manager) override
    {
        return m_wrapped->getCurrentDirectory(manager);
    }
    bool isRelative(const XMLCh* const toCheck, MemoryManager* const manager) override
    {
        return m_wrapped->isRelative(toCheck, manager);
    }

    XMLFileMgr* wrapped() const { return m_wrapped; }

private:
    XMLFileMgr* m_wrapped;
    // Shared with the other wrapper and the spy, so both append to the lists the spy reads.
    std::shared_ptr<XercesAccessSpy::Log> m_log;
};

class SpyNetAccessor : public XMLNetAccessor
{
public:
    SpyNetAccessor(XMLNetAccessor* wrapped, std::shared_ptr<XercesAccessSpy::Log> log)
        : m_wrapped(wrapped)
        , m_log(std::move(log))
    { }

    // With nothing to wrap it still reports an id, so the spy can be installed either way.
    const XMLCh* getId() const override { return m_wrapped ? m_wrapped->getId() : u"spy"; }
    BinInputStream* makeNew(const XMLURL& urlSrc, const XMLNetHTTPInfo* httpInfo) override
    {
        // Logged before the missing-accessor check, so a fetch that then throws NetAcc_InitFailed
        // still shows up in problem.
        m_log->urls.append(text(urlSrc.getURLText()));
        if (!m_wrapped)
            ThrowXML(NetAccessorException, XMLExcepts::NetAcc_InitFailed);
        return m_wrapped->makeNew(urlSrc, httpInfo);
    }

    XMLNetAccessor* wrapped() const { return m_wrapped; }

private:
    XMLNetAccessor* m_wrapped;
    std::shared_ptr<XercesAccessSpy::Log> m_log;
};

} // namespace

XercesAccessSpy::XercesAccessSpy()
    : m_log(std::make_shared<Log>())
{
    // Wraps whatever is installed now, possibly another spy, so nested spies must be destroyed
    // innermost first.
    auto* fileManager = new SpyFileManager(XMLPlatformUtils::fgFileMgr, m_log);
    auto* netAccessor = new SpyNetAccessor(XMLPlatformUtils::fgNetAccessor, m_log);
    XMLPlatformUtils::fgFileMgr = fileManager;
    XMLPlatformUtils::fgNetAccessor = netAccessor;
    m_fileManager = fileManager;
    m_netAccessor = netAccessor;
}

XercesAccessSpy::~XercesAccessSpy()
{
    // The constructor stored exactly these wrapper types, so the downcasts are exact.
    auto* fileManager = static_cast<SpyFileManager*>(m_fileManager);
    auto* netAccessor = static_cast<SpyNetAccessor*>(m_netAccessor);
    // The previous objects are restored before the wrappers are deleted, so Xerces never holds a
    // pointer to a deleted wrapper.
    XMLPlatformUtils::fgFileMgr = fileManager->wrapped();
    XMLPlatformUtils::fgNetAccessor = netAccessor->wrapped();
    delete fileManager;
    delete netAccessor;
}

QStringList XercesAccessSpy::files() const
{
    return m_log->files;
}

QStringList XercesAccessSpy::urls() const
{
    return m_log->urls;
}

QString XercesAccessSpy::problem() const
{
    // An empty result means Xerces opened no file or URL itself.
    if (m_log->files.isEmpty() && m_log->urls.isEmpty())
        return QString();
    return QStringLiteral("Xerces-C resolved an entity itself: files %1, URLs %2")
        .arg(m_log->files.join(QLatin1Char(' ')), m_log->urls.join(QLatin1Char(' ')));
}

void XercesAccessSpy::clear()
{
    m_log->files.clear();
    m_log->urls.clear();
}

} // namespace vxtest
