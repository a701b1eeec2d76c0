#include "assets/git/gitrunactivity.h"

#include "assets/git/gitjob.h"
#include "environment/platform/filestate.h"
#include "environment/platform/processgroup.h"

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

// The path, and its size and modification time when it exists. The sample
// is taken on the manager's thread several times within the no-progress
// limit: the state comes straight from the system (see fileStateOf).
void addPath(QByteArray& sample, const QString& path)
{
    sample += path.toUtf8();
    FileState state;
    if (fileStateOf(path, &state)) {
        sample += ' ';
        sample += QByteArray::number(state.size);
        sample += ' ';
        sample += QByteArray::number(state.modifiedNs);
    }
    sample += '\n';
}

bool isGitFolder(const QString& folder)
{
    return QFileInfo(folder + QStringLiteral("/HEAD")).isFile()
        && QFileInfo(folder + QStringLiteral("/objects")).isDir();
}

void addModules(QByteArray& sample, const QString& folder, int depth, int& budget);

void addGitFolder(QByteArray& sample, const QString& gitFolder, bool withModules, int depth, int& budget)
{
    addPath(sample, gitFolder);
    addPath(sample, gitFolder + QStringLiteral("/index"));
    addPath(sample, gitFolder + QStringLiteral("/objects"));
    const QString pack = gitFolder + QStringLiteral("/objects/pack");
    addPath(sample, pack);
    // A pack being received grows as "tmp_pack_*" in here; the others are
    // written under such a name too and renamed when whole, which their
    // names show.
    const QStringList entries = QDir(pack).entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (int i = 0; i < entries.size() && i < kMaxPackEntries; ++i) {
        const QString& name = entries.at(i);
        if (name.startsWith(QLatin1String("tmp_"))) {
            addPath(sample, pack + QLatin1Char('/') + name);
        } else {
            sample += name.toUtf8();
            sample += '\n';
        }
    }
    if (withModules)
        addModules(sample, gitFolder + QStringLiteral("/modules"), depth, budget);
}

// The git folders of submodules, "modules/<name>", where a name may hold
// '/', and their own submodules below them.
void addModules(QByteArray& sample, const QString& folder, int depth, int& budget)
{
    if (depth >= kMaxModuleDepth || budget <= 0)
        return;
    FileState state;
    if (!fileStateOf(folder, &state) || !state.isDir)
        return;
    addPath(sample, folder);
    const QStringList entries
        = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString& entry : entries) {
        if (--budget < 0)
            return;
        const QString path = folder + QLatin1Char('/') + entry;
        if (isGitFolder(path))
            addGitFolder(sample, path, true, depth + 1, budget);
        else
            addModules(sample, path, depth + 1, budget);
    }
}

} // namespace

QByteArray gitRunActivity(const QString& repository, qint64 processGroupId)
{
    QByteArray sample;
    const ProcessGroupWork work = processGroupWork(processGroupId);
    // A clone's target comes into being during the run; the folder that
    // holds it, with other assets in it, is never looked at.
    addPath(sample, QDir(repository).absolutePath());
    const QString gitFolder = GitJob::gitDirOf(repository);
    if (!gitFolder.isEmpty()) {
        // What the run's processes did covers whatever they wrote into the
        // submodules' git folders: those are looked at only where it cannot
        // be told in full.
        int budget = kMaxModuleFolders;
        addGitFolder(sample, QDir(gitFolder).absolutePath(), !work.complete, 0, budget);
    }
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
