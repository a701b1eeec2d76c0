// In-process repository access: revisions, the clean test, the edits a
// checkout would discard, remotes, ".gitmodules" at a revision, submodule
// registration and head checkout, on repositories made by the git program.

#include "assets/git/gitoperationsimpl.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/environment/gitfixture.h"
#include "testsupport/environment/rawnames.h"

#include <QTemporaryDir>
#include <QtTest>

#include <git2.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Creates or truncates the file at path and writes text. A failed open records a test failure and
// returns from this helper only, so the calling test goes on to its later checks.
void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The number of libgit2 users in the process (git_libgit2_init answers the new count).
int libraryUsers()
{
    // git_libgit2_init returns the new count, so subtracting one removes this probe's own call.
    // The shutdown then undoes that call, so the probe leaves the count as it found it. For
    // example, with one holder, init returns 2, shutdown brings it back to 1, and the answer is 1.
    const int count = git_libgit2_init() - 1;
    git_libgit2_shutdown();
    return count;
}

} // namespace

// QtTest runs these slots in declaration order against one object. Every test clones into its own
// folder under m_dir, so the work trees never share state; only the bare repositories built once
// by m_fixture are shared.
class tst_GitRepository : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void libraryStartsAtFirstOpen();
    void openFailure();
    void revisions();
    void isCleanAt_data();
    void isCleanAt();
    void changesLostByCheckout_data();
    void changesLostByCheckout();
    void untrackedLostByCheckout_data();
    void untrackedLostByCheckout();
    void remotes();
    void gitmodulesAtRevision();
    void submoduleRegistration();
    void checkoutHeadRestoresFiles();

private:
    QString clone(const QString& name, const QString& folder);

    // Holds the bare repositories under "repos" and every clone. A folder name used twice would
    // make git clone fail, so each test or data row derives a distinct one.
    QTemporaryDir m_dir;
    std::unique_ptr<GitFixture> m_fixture;
    std::unique_ptr<GitOperations> m_git;
};

// Runs once before any test: it builds the standard bare repositories and the "grown" library. It
// also creates the shared m_git that most tests open repositories through.
void tst_GitRepository::initTestCase()
{
    m_fixture = std::make_unique<GitFixture>(m_dir.filePath(QStringLiteral("repos")));
    m_fixture->build();
    m_fixture->buildGrowingLibrary(QStringLiteral("grown"));
    m_git = GitOperationsImpl::create();
}

// Clones the named bare repository from the fixture into m_dir/folder, running git in m_dir, and
// returns the new work tree's path.
QString tst_GitRepository::clone(const QString& name, const QString& folder)
{
    const QString path = m_dir.filePath(folder);
    GitFixture::git({QStringLiteral("clone"), QStringLiteral("-q"), m_fixture->barePath(name), path}, m_dir.path());
    return path;
}

void tst_GitRepository::libraryStartsAtFirstOpen()
{
    // The baseline is measured rather than assumed, so any libgit2 users already alive in the
    // process do not affect the comparison.
    const int before = libraryUsers();
    std::unique_ptr<GitOperations> git = GitOperationsImpl::create();
    // Creating the operations object alone must not start libgit2.
    QCOMPARE(libraryUsers(), before);

    const QString work = clone(QStringLiteral("lib"), QStringLiteral("first-open"));
    QueryAPIErrorList errors;
    QVERIFY(git->open(QDir(work), &errors));
    // Opening a second time must not add a second user: the expected count below is before + 1,
    // not before + 2.
    QVERIFY(git->open(QDir(work), &errors));
    QVERIFY(errors.isEmpty());
    QCOMPARE(libraryUsers(), before + 1);

    // The opened repositories were not kept. Destroying the operations object must therefore
    // release its single hold and bring the count back to the baseline.
    git.reset();
    QCOMPARE(libraryUsers(), before);
}

void tst_GitRepository::openFailure()
{
    QueryAPIErrorList errors;
    // The temporary root contains repositories but is not one itself, so opening it must fail with
    // exactly one error.
    QVERIFY(!m_git->open(QDir(m_dir.path()), &errors));
    QCOMPARE(errors.size(), 1);
    // Only the prefix, the path followed by the fixed text, is checked; the libgit2 detail after
    // it may vary.
    QVERIFY(QString::fromUtf8(errors.first().what())
                .startsWith(QStringLiteral("%1: Failed to open Git repository: ").arg(m_dir.path())));
}

void tst_GitRepository::revisions()
{
    const QString work = clone(QStringLiteral("lib"), QStringLiteral("revisions"));
    // Adds an annotated tag named "annotated" on release-v1.1.0. revParse must peel a tag object
    // down to the same commit id that the lightweight release tag gives.
    GitFixture::git({QStringLiteral("tag"), QStringLiteral("-a"), QStringLiteral("-m"), QStringLiteral("annotated"),
                     QStringLiteral("annotated"), QStringLiteral("release-v1.1.0")},
                    work);
    QueryAPIErrorList errors;
    const auto repository = m_git->open(QDir(work), &errors);
    QVERIFY(repository);
    const QString tagged = m_fixture->commitOf(QStringLiteral("lib"), QStringLiteral("release-v1.1.0"));
    QCOMPARE(repository->revParse(QStringLiteral("release-v1.1.0")), tagged);
    QCOMPARE(repository->revParse(QStringLiteral("annotated")), tagged);
    // A tree id is returned unchanged, so revParse does not force its result to a commit.
    const QString tree = GitFixture::git({QStringLiteral("rev-parse"), QStringLiteral("HEAD^{tree}")}, work).trimmed();
    QCOMPARE(repository->revParse(tree), tree);
    // An unknown name yields an empty string. The errors list checked at the end stays empty,
    // because revParse reports nothing there.
    QCOMPARE(repository->revParse(QStringLiteral("no-such-thing")), QString());

    // head answers the full branch reference name paired with the commit it points at.
    QCOMPARE(repository->head(),
             qMakePair(QStringLiteral("refs/heads/main"),
                       m_fixture->commitOf(QStringLiteral("lib"), QStringLiteral("main"))));
    const ReferenceList references = repository->references();
    QVERIFY(references.contains(qMakePair(QStringLiteral("refs/tags/release-v1.1.0"), tagged)));
    // fileId gives the blob id of a path at a revision, matching git's own "rev:path" lookup; a
    // path absent at that revision gives an empty string.
    QCOMPARE(
        repository->fileId(QStringLiteral("release-v1.0.0"), QStringLiteral("version.txt")),
        GitFixture::git({QStringLiteral("rev-parse"), QStringLiteral("release-v1.0.0:version.txt")}, work).trimmed());
    QCOMPARE(repository->fileId(QStringLiteral("release-v1.0.0"), QStringLiteral("missing.txt")), QString());
    QVERIFY(errors.isEmpty());
}

void tst_GitRepository::isCleanAt_data()
{
    // change picks what is done to the work tree before the check, revision is what isCleanAt is
    // asked about, and clean is the expected answer.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<bool>("clean");
    QTest::newRow("as checked out") << ""
                                    << "main" << true;
    // Untracked files alone do not make the tree unclean.
    QTest::newRow("untracked file only") << "untracked"
                                         << "main" << true;
    QTest::newRow("tracked file changed") << "modified"
                                          << "main" << false;
    // The tree is untouched, but HEAD is at main, not release-v1.0.0. So the answer also depends
    // on HEAD matching the revision, not only on unchanged files.
    QTest::newRow("head at another commit") << ""
                                            << "release-v1.0.0" << false;
    // A freshly initialised repository has no commit at all, so it is never clean at main.
    QTest::newRow("no commits") << "empty"
                                << "main" << false;
}

void tst_GitRepository::isCleanAt()
{
    QFETCH(QString, change);
    QFETCH(QString, revision);
    QFETCH(bool, clean);
    // The data tag with spaces turned into dashes, for example "clean-tracked-file-changed", gives
    // each row its own folder.
    const QString folder = QStringLiteral("clean-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    QString work;
    // The "no commits" row needs a repository without history, so it uses git init instead of
    // cloning.
    if (change == QLatin1String("empty")) {
        work = m_dir.filePath(folder);
        GitFixture::git({QStringLiteral("init"), QStringLiteral("-q"), work}, m_dir.path());
    } else {
        work = clone(QStringLiteral("lib"), folder);
    }
    if (change == QLatin1String("untracked"))
        writeText(work + QStringLiteral("/new.txt"), "new\n");
    if (change == QLatin1String("modified"))
        writeText(work + QStringLiteral("/version.txt"), "changed\n");
    QueryAPIErrorList errors;
    const auto repository = m_git->open(QDir(work), &errors);
    QVERIFY(repository);
    QCOMPARE(repository->isCleanAt(revision), clean);
}

void tst_GitRepository::changesLostByCheckout_data()
{
    // The work tree is at release-v1.0.0, then changed; release-v1.1.0
    // changes src/f1.c and version.txt, and leaves src/f0.c.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("revision");
    // Paths relative to the work tree that changesLostByCheckout must report, in this order.
    QTest::addColumn<QStringList>("lost");
    QTest::newRow("unchanged") << ""
                               << "release-v1.1.0" << QStringList();
    QTest::newRow("file the checkout changes") << "edit src/f1.c"
                                               << "release-v1.1.0" << QStringList {"src/f1.c"};
    // src/f0.c is reported even though the checkout leaves it as it is, so any edited tracked file
    // counts, not only those the checkout would rewrite.
    QTest::newRow("file the checkout keeps") << "edit src/f0.c"
                                             << "release-v1.1.0" << QStringList {"src/f0.c"};
    // Content equal to what release-v1.1.0 holds is not reported, because nothing would be lost.
    QTest::newRow("file already as the checkout makes it") << "target src/f1.c"
                                                           << "release-v1.1.0" << QStringList();
    QTest::newRow("deleted file") << "delete src/f1.c"
                                  << "release-v1.1.0" << QStringList();
    QTest::newRow("untracked file") << "new new.txt"
                                    << "release-v1.1.0" << QStringList();
    // A file added to the index but absent from HEAD is not reported.
    QTest::newRow("file only the index holds") << "staged new.txt"
                                               << "release-v1.1.0" << QStringList();
    // An unknown revision still reports the edited file, and the test expects no error for it.
    QTest::newRow("edited, unknown revision") << "edit src/f0.c"
                                              << "no-such-thing" << QStringList {"src/f0.c"};
    QTest::newRow("edited, at that commit") << "edit src/f0.c"
                                            << "release-v1.0.0" << QStringList {"src/f0.c"};
}

void tst_GitRepository::changesLostByCheckout()
{
    QFETCH(QString, change);
    QFETCH(QString, revision);
    QFETCH(QStringList, lost);
    const QString work
        = clone(QStringLiteral("lib"),
                QStringLiteral("lost-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    // Detaches HEAD at release-v1.0.0 first, so every change below is relative to that commit.
    GitFixture::git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("release-v1.0.0")}, work);
    // change is "kind path": the first section is the kind and the rest is the path. For the empty
    // row both are empty, file is just the work folder followed by a slash, and no branch below
    // matches.
    const QString kind = change.section(QLatin1Char(' '), 0, 0);
    const QString file = work + QLatin1Char('/') + change.section(QLatin1Char(' '), 1);
    if (kind == QLatin1String("edit") || kind == QLatin1String("new") || kind == QLatin1String("staged"))
        writeText(file, "edited by hand\n");
    // Staging after the write leaves the new file in the index while HEAD still lacks it.
    if (kind == QLatin1String("staged"))
        GitFixture::git({QStringLiteral("add"), change.section(QLatin1Char(' '), 1)}, work);
    if (kind == QLatin1String("target"))
        writeText(file, "int f1 = 1;\n");
    if (kind == QLatin1String("delete"))
        QVERIFY(QFile::remove(file));
    QueryAPIErrorList errors;
    const auto repository = m_git->open(QDir(work), &errors);
    QVERIFY(repository);
    QCOMPARE(repository->changesLostByCheckout(revision, &errors), lost);
    // On failure, prints every collected error, one per line.
    QVERIFY2(errors.isEmpty(), qPrintable(errorLines(errors).join('\n')));
}

void tst_GitRepository::untrackedLostByCheckout_data()
{
    // The work tree is at `from`, then gets `change`: "new P" writes a file
    // at P (its folders made), "same P" writes what release-v1.1.0 of grown
    // holds there, "link P" makes P a link to "a.c", "edit P" changes a
    // tracked file, "unreadable P" writes the file "raw\377.h", whose name
    // no QDir listing shows, into the folder P. grown's release-v1.1.0 adds src/new.c, src/sub/x.c and
    // the ignored src/gen.o; parent's release-v1.0.0 adds the submodule b.
    QTest::addColumn<QString>("repository");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QStringList>("lost");
    const QString grown = QStringLiteral("grown");
    const QString v10 = QStringLiteral("release-v1.0.0");
    const QString v11 = QStringLiteral("release-v1.1.0");
    // No untracked entry lies where release-v1.1.0 writes, so nothing is reported.
    QTest::newRow("nothing in the way") << grown << v10 << "" << v11 << QStringList();
    QTest::newRow("file where the commit puts one")
        << grown << v10 << "new src/new.c" << v11 << QStringList {"src/new.c"};
    QTest::newRow("file as the commit has it") << grown << v10 << "same src/new.c" << v11 << QStringList();
    QTest::newRow("link where the commit puts a file")
        << grown << v10 << "link src/new.c" << v11 << QStringList {"src/new.c"};
    QTest::newRow("ignored file where the commit puts one") << grown << v10 << "new src/gen.o" << v11 << QStringList();
    QTest::newRow("file where the commit needs a folder")
        << grown << v10 << "new src/sub" << v11 << QStringList {"src/sub"};
    // A folder standing where the commit puts a file is reported with a trailing slash,
    // "src/new.c/", to mark it as a folder.
    QTest::newRow("folder where the commit puts a file")
        << grown << v10 << "new src/new.c/mine.txt" << v11 << QStringList {"src/new.c/"};
    // The folder holds only the file whose name does not read as text. It must still be found and
    // reported as a folder.
    QTest::newRow("folder of a file whose name does not read where the commit puts a file")
        << grown << v10 << "unreadable src/new.c" << v11 << QStringList {"src/new.c/"};
    // A folder holding only ignored files is not reported.
    QTest::newRow("folder of ignored files where the commit puts a file")
        << grown << v10 << "new src/new.c/mine.o" << v11 << QStringList();
    QTest::newRow("file the commit leaves alone") << grown << v10 << "new src/other.c" << v11 << QStringList();
    QTest::newRow("edited tracked file") << grown << v10 << "edit src/a.c" << v11 << QStringList();
    // An unknown revision yields an empty list without any error.
    QTest::newRow("unknown revision") << grown << v10 << "new src/new.c"
                                      << "no-such-thing" << QStringList();
    // parent at release-v1.1.0 lacks the submodule b, and release-v1.0.0 adds it. A plain file at
    // b is reported; a folder at b is not.
    QTest::newRow("file where the commit puts a submodule") << "parent" << v11 << "new b" << v10 << QStringList {"b"};
    QTest::newRow("folder where the commit puts a submodule")
        << "parent" << v11 << "new b/mine.txt" << v10 << QStringList();
}

void tst_GitRepository::untrackedLostByCheckout()
{
    QFETCH(QString, repository);
    QFETCH(QString, from);
    QFETCH(QString, change);
    QFETCH(QString, revision);
    QFETCH(QStringList, lost);
    const QString work = clone(
        repository, QStringLiteral("untracked-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    // Moves the clone to the row's starting revision before changing anything.
    GitFixture::git({QStringLiteral("checkout"), QStringLiteral("-q"), from}, work);
    const QString kind = change.section(QLatin1Char(' '), 0, 0);
    const QString file = work + QLatin1Char('/') + change.section(QLatin1Char(' '), 1);
    // Creates the parent folders first, so nested paths such as src/new.c/mine.txt can be written.
    // For the empty row this is the work folder itself, which already exists.
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    if (kind == QLatin1String("new") || kind == QLatin1String("edit"))
        writeText(file, "mine\n");
    if (kind == QLatin1String("same"))
        writeText(file, "int added = 1;\n");
    // The link target is relative, so it resolves next to the link, inside src.
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("a.c"), file));
    if (kind == QLatin1String("unreadable")) {
        // Here file names the folder itself; the oddly named file is written through the raw-path
        // helpers, because a QString path cannot carry that name.
        QVERIFY(QDir().mkpath(file));
        QVERIFY(writeRawFile(rawPath(file, "raw\377.h"), "mine\n"));
    }
    QueryAPIErrorList errors;
    const auto opened = m_git->open(QDir(work), &errors);
    QVERIFY(opened);
    QCOMPARE(opened->untrackedLostByCheckout(revision, &errors), lost);
    QVERIFY2(errors.isEmpty(), qPrintable(errorLines(errors).join('\n')));
    // The same as git's own refusal to check out without force, where git
    // refuses for untracked files alone and the content differs.
    if (kind != QLatin1String("same") && kind != QLatin1String("edit") && revision != QLatin1String("no-such-thing"))
        QCOMPARE(!GitFixture::tryGit({QStringLiteral("checkout"), QStringLiteral("-q"), revision}, work),
                 !lost.isEmpty());
}

void tst_GitRepository::remotes()
{
    // Remotes added here store URLs only; nothing is fetched or contacted.
    const QString work = clone(QStringLiteral("lib"), QStringLiteral("remotes"));
    QueryAPIErrorList errors;
    const auto repository = m_git->open(QDir(work), &errors);
    QVERIFY(repository);
    QVERIFY(!repository->hasRemote(QStringLiteral("arvelle-offline")));
    repository->addRemote(QStringLiteral("arvelle-offline"), QStringLiteral("/srv/mirror.git"), &errors);
    QVERIFY(repository->hasRemote(QStringLiteral("arvelle-offline")));
    // setRemoteUrl must reach the repository's configuration, which is checked through git remote
    // get-url rather than through this object.
    repository->setRemoteUrl(QStringLiteral("arvelle-offline"), QStringLiteral("/srv/other.git"), &errors);
    QVERIFY(errors.isEmpty());
    QCOMPARE(
        GitFixture::git({QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("arvelle-offline")}, work)
            .trimmed(),
        QStringLiteral("/srv/other.git"));
    // Adding a remote whose name is already taken appends one error naming that remote.
    repository->addRemote(QStringLiteral("arvelle-offline"), QStringLiteral("/srv/x.git"), &errors);
    QCOMPARE(errors.size(), 1);
    QVERIFY(
        QString::fromUtf8(errors.first().what()).contains(QStringLiteral("failed to add remote \"arvelle-offline\"")));
}

void tst_GitRepository::gitmodulesAtRevision()
{
    // Submodules declared as b, then a.
    const QString work = m_dir.filePath(QStringLiteral("declared"));
    // -b main fixes the branch name whatever git's configured default is.
    GitFixture::git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main"), work},
                    m_dir.path());
    writeText(work + QStringLiteral("/readme.txt"), "r\n");
    GitFixture::git({QStringLiteral("add"), QStringLiteral("-A")}, work);
    GitFixture::git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("plain")},
                    work);
    for (const QString& name : {QStringLiteral("b"), QStringLiteral("a")}) {
        // protocol.file.allow=always lets git submodule add clone from a local path, which git
        // refuses by default for the file transport.
        GitFixture::git({QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"),
                         QStringLiteral("submodule"), QStringLiteral("add"), QStringLiteral("-q"),
                         m_fixture->barePath(name), name},
                        work);
    }
    GitFixture::git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("subs")},
                    work);

    QueryAPIErrorList errors;
    const auto repository = m_git->open(QDir(work), &errors);
    QVERIFY(repository);
    // The first commit has no .gitmodules, so the list is empty and no error is added.
    QVERIFY(repository->readGitmodules(QStringLiteral("HEAD~1"), &errors).isEmpty());
    const QVector<SubmoduleInfo> declared = repository->readGitmodules(QStringLiteral("HEAD"), &errors);
    QCOMPARE(declared.size(), 2);
    // a comes first although b was declared first, so the result does not keep declaration order.
    QCOMPARE(declared.at(0).name, QStringLiteral("a"));
    QCOMPARE(declared.at(0).path, QStringLiteral("a"));
    QCOMPARE(declared.at(0).url, m_fixture->barePath(QStringLiteral("a")));
    // id is the commit the parent's tree records for the submodule, here the tip of a's main.
    QCOMPARE(declared.at(0).id, m_fixture->commitOf(QStringLiteral("a"), QStringLiteral("main")));
    QCOMPARE(declared.at(1).name, QStringLiteral("b"));
    QVERIFY(errors.isEmpty());
    // An unknown revision adds exactly one error naming the revision.
    repository->readGitmodules(QStringLiteral("no-such-rev"), &errors);
    QCOMPARE(errors.size(), 1);
    QVERIFY(QString::fromUtf8(errors.first().what()).contains(QStringLiteral("rev not found: \"no-such-rev\"")));
}

void tst_GitRepository::submoduleRegistration()
{
    const QString work = clone(QStringLiteral("parent"), QStringLiteral("registered"));
    // Clones the submodules and registers them in the clone's configuration, which is what
    // submodules, setSubmoduleUrl and deinitSubmodule read or change.
    GitFixture::git({QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"), QStringLiteral("submodule"),
                     QStringLiteral("update"), QStringLiteral("-q"), QStringLiteral("--init")},
                    work);
    QueryAPIErrorList errors;
    const auto repository = m_git->open(QDir(work), &errors);
    QVERIFY(repository);
    const QVector<SubmoduleInfo> submodules = repository->submodules();
    QCOMPARE(submodules.size(), 1); // main no longer has b
    QCOMPARE(submodules.first().name, QStringLiteral("a"));

    // An unknown submodule name adds one error. The list is cleared afterwards so the later checks
    // start from empty.
    repository->setSubmoduleUrl(QStringLiteral("nope"), QStringLiteral("/x.git"), &errors);
    QCOMPARE(errors.size(), 1);
    QVERIFY(QString::fromUtf8(errors.first().what())
                .contains(QStringLiteral("failed to update submodule URL for \"nope\"")));
    errors.clear();

    repository->setSubmoduleUrl(QStringLiteral("a"), QStringLiteral("/srv/mirror/a.git"), &errors);
    // The new URL lands in the local configuration entry submodule.a.url.
    QCOMPARE(GitFixture::git({QStringLiteral("config"), QStringLiteral("submodule.a.url")}, work).trimmed(),
             QStringLiteral("/srv/mirror/a.git"));
    // deinit must remove every submodule.* entry from the configuration. tryGit is used because
    // git config exits non-zero when nothing matches.
    repository->deinitSubmodule(QStringLiteral("a"), &errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errorLines(errors).join('\n')));
    QString remaining;
    GitFixture::tryGit({QStringLiteral("config"), QStringLiteral("--get-regexp"), QStringLiteral("^submodule\\.")},
                       work, &remaining);
    QCOMPARE(remaining, QString());
    // Deinit leaves the submodule's checked-out files in place.
    QVERIFY(QFileInfo::exists(work + QStringLiteral("/a/a.txt")));
    // Deinit of a name that is not registered adds exactly one error.
    repository->deinitSubmodule(QStringLiteral("zz"), &errors);
    QCOMPARE(errors.size(), 1);
}

void tst_GitRepository::checkoutHeadRestoresFiles()
{
    const QString work = clone(QStringLiteral("lib"), QStringLiteral("checkout"));
    writeText(work + QStringLiteral("/version.txt"), "changed\n");
    // Removes f0.c and edits version.txt, so the two calls below can be told apart.
    QFile::remove(work + QStringLiteral("/src/f0.c"));
    QueryAPIErrorList errors;
    const auto repository = m_git->open(QDir(work), &errors);
    QVERIFY(repository);
    // With a path list, only those paths are restored: f0.c comes back while the edit to
    // version.txt survives.
    repository->checkoutHead({QStringLiteral("src/f0.c")}, &errors);
    QVERIFY(QFileInfo::exists(work + QStringLiteral("/src/f0.c")));
    QCOMPARE(readFileBytes(work + QStringLiteral("/version.txt")), QByteArray("changed\n"));
    // An empty list restores every path, returning version.txt to the committed "3\n".
    repository->checkoutHead({}, &errors);
    QCOMPARE(readFileBytes(work + QStringLiteral("/version.txt")), QByteArray("3\n"));
    QVERIFY(errors.isEmpty());
}

// Provides main with a core application and no GUI. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_GitRepository)
#include "tst_gitrepository.moc"
