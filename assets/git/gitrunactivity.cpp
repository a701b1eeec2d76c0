#include "assets/git/gitrunactivity.h"

#include "assets/git/gitjob.h"
#include "environment/platform/processgroup.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Bounds for a hostile or odd repository: folders looked at below
// "modules", their depth, and the entries of one pack folder.
constexpr int kMaxModuleFolders = 256;
constexpr int kMaxModuleDepth = 8;
constexpr int kMaxPackEntries = 1024;

void addPath(QByteArray& sample, const QFileInfo& info)
{
    sample += info.absoluteFilePath().toUtf8();
    if (info.exists()) {
        sample += ' ';
        sample += QByteArray::number(info.size());
        sample += ' ';
        sample += QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    }
    sample += '\n';
}

bool isGitFolder(const QString& folder)
{
    return QFileInfo(folder + QStringLiteral("/HEAD")).isFile()
        && QFileInfo(folder + QStringLiteral("/objects")).isDir();
}

void addModules(QByteArray& sample, const QString& folder, int depth, int& budget);

void addGitFolder(QByteArray& sample, const QString& gitFolder, int depth, int& budget)
{
    addPath(sample, QFileInfo(gitFolder));
    addPath(sample, QFileInfo(gitFolder + QStringLiteral("/index")));
    addPath(sample, QFileInfo(gitFolder + QStringLiteral("/objects")));
    const QDir pack(gitFolder + QStringLiteral("/objects/pack"));
    addPath(sample, QFileInfo(pack.path()));
    // A pack being received grows as "tmp_pack_*" in here.
    const QFileInfoList entries
        = pack.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (int i = 0; i < entries.size() && i < kMaxPackEntries; ++i)
        addPath(sample, entries.at(i));
    addModules(sample, gitFolder + QStringLiteral("/modules"), depth, budget);
}

// The git folders of submodules, "modules/<name>", where a name may hold
// '/', and their own submodules below them.
void addModules(QByteArray& sample, const QString& folder, int depth, int& budget)
{
    if (depth >= kMaxModuleDepth || budget <= 0)
        return;
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink())
        return;
    addPath(sample, info);
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (--budget < 0)
            return;
        const QString path = entry.absoluteFilePath();
        if (isGitFolder(path))
            addGitFolder(sample, path, depth + 1, budget);
        else
            addModules(sample, path, depth + 1, budget);
    }
}

} // namespace

QByteArray gitRunActivity(const QString& repository, qint64 processGroupId)
{
    QByteArray sample;
    // A clone's target comes into being during the run; the folder that
    // holds it, with other assets in it, is never looked at.
    addPath(sample, QFileInfo(repository));
    const QString gitFolder = GitJob::gitDirOf(repository);
    if (!gitFolder.isEmpty()) {
        int budget = kMaxModuleFolders;
        addGitFolder(sample, gitFolder, 0, budget);
    }
    const ProcessGroupWork work = processGroupWork(processGroupId);
    if (work.known) {
        sample += "group ";
        sample += QByteArray::number(work.members);
        sample += ' ';
        sample += QByteArray::number(work.cpuTicks);
        sample += ' ';
        sample += QByteArray::number(work.ioBytes);
        sample += '\n';
    }
    return sample;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
