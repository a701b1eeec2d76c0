/*
 * Tests the file and text helpers of the installation code: stripping line comments before JSON
 * parsing, URL and name texts, the search for the newest tools folder, content folder paths from
 * the environment, tree copies and MD5 digests with their handling of symbolic links, FIFOs and
 * names that do not decode, removal without following links, moves with retries, and error
 * reporting. Data-driven cases get a folder of their own from rowFolder, below one temporary
 * folder kept for the whole run. Several cases set environment variables just around the calls
 * they test and unset them again afterwards. Raw-byte names are made and checked through the
 * rawnames and filebytes support helpers.
 */
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/contentfolders.h"
#include "environment/installation/errorreporting.h"
#include "environment/installation/foldertrees.h"
#include "environment/installation/jsoncomments.h"
#include "environment/installation/nametexts.h"
#include "environment/installation/toolsfoldersearch.h"
#include "environment/platform/rawentries.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/environment/rawnames.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessaro::nbk::nbkqueryapi;

// Registers TreeLinks so that it can be the type of a data column.
Q_DECLARE_METATYPE(tessaro::nbk::nbkqueryapi::TreeLinks)

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates any missing parent folders first, so a path such as sub/.deep/b.txt needs no
    // separate mkpath.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

void setOldTime(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // A fixed modification time far before now, so a later check can tell whether a copy or
    // touchFile stamped the current time.
    QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000), QFileDevice::FileModificationTime));
}

QString md5Hex(const QByteArray& bytes)
{
    // The hex MD5 form that directoryMd5 is compared with; for example, md5Hex("123") stands for
    // three files holding 1, 2 and 3 in walk order.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The two ways a walk takes links, one row each in the column "links".
void addTreeLinkRows()
{
    QTest::addColumn<TreeLinks>("links");
    QTest::newRow("links followed") << TreeLinks::Follow;
    QTest::newRow("links kept") << TreeLinks::AsLinks;
}

// Makes the links "name=target" in `folder`, the targets as written.
void makeLinks(const QString& folder, const QStringList& links)
{
    for (const QString& link : links) {
        // The text before the first '=' is the link's name and all after it is the target, so
        // "inner/deep=../../outside" makes inner/deep lead to ../../outside.
        const QString name = link.section(QLatin1Char('='), 0, 0);
        const QString target = link.section(QLatin1Char('='), 1);
        // symlink stores the target text as given, so a relative target is resolved from the
        // link's own folder.
        QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                           QFile::encodeName(QDir(folder).filePath(name)).constData()),
                 0);
    }
}

// Every entry below `folder` without following links: a link by its text, a
// file by its bytes, a folder by its name.
QStringList treeEntries(const QString& folder)
{
    QStringList entries;
    // Hidden and System list dot files, FIFOs and broken links; without FollowSymlinks,
    // Subdirectories does not descend through a linked folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString name = QDir(folder).relativeFilePath(entry.filePath());
        // symLinkTarget gives an absolute path, so expected link entries carry the full target
        // path, such as target + "/inner".
        if (entry.isSymLink())
            entries << name + QStringLiteral(" -> ") + entry.symLinkTarget();
        else if (entry.isDir())
            entries << name + QLatin1Char('/');
        else
            entries << name + QStringLiteral(" = ") + QString::fromUtf8(readFileBytes(entry.filePath()));
    }
    // Sorted so that comparisons do not depend on the order the directory returns.
    entries.sort();
    return entries;
}

} // namespace

class tst_FileHelpers : public QObject
{
    Q_OBJECT

private slots:
    // Also the names no QDir listing shows, which QTemporaryDir would leave.
    void cleanupTestCase() { QVERIFY(tessaro::nbk::nbkqueryapi::removeTreeNoFollow(m_dir.path())); }

    void stripLineComments_data();
    void stripLineComments();
    void strippedDescriptionWithUrlsParses();
    void repoNameFromUrl_data();
    void repoNameFromUrl();
    void urlFromText_data();
    void urlFromText();
    void smallTexts();
    void newestToolsFolderName_data();
    void newestToolsFolderName();
    void toolsDirFromEnvironment_data();
    void toolsDirFromEnvironment();
    void defaultToolsDir();
    void contentFolders();

    void copyDirectory();
    void copyDirectoryWithoutOverwriteStops();
    void copyNeverWritesThroughLinksLeadingOut_data();
    void copyNeverWritesThroughLinksLeadingOut();
    void copyLeavesOutNoNameThatDoesNotRead_data();
    void copyLeavesOutNoNameThatDoesNotRead();
    void copyKeepsTheBytesOfLinks_data();
    void copyKeepsTheBytesOfLinks();
    void copiesLeaveOutFifos_data();
    void copiesLeaveOutFifos();
    void directoryMd5();
    void directoryMd5SeesNamesThatDoNotRead_data();
    void directoryMd5SeesNamesThatDoNotRead();
    void walksSkipLinksBack_data();
    void walksSkipLinksBack();
    void leftOutLinksWarning_data();
    void leftOutLinksWarning();
    void shownName_data();
    void shownName();
    void isPlainName_data();
    void isPlainName();
    void resolvesInside_data();
    void resolvesInside();
    void removeTreeNoFollowKeepsLinkedFolders();
    void removeTreeNoFollowTakesNamesThatDoNotRead();
    void touchFile();
    void existsInParentListing();
    void moveWithRetry_data();
    void moveWithRetry();

    void reportErrorListsAndLogs();
    void readRequiredString_data();
    void readRequiredString();

private:
    // A folder of the current row's own: <function>/<data tag>.
    QString rowFolder() const
    {
        // Data tags such as "links followed" become folder names, one per function and row, so
        // rows never share files.
        return m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('/')
                              + QString::fromLatin1(QTest::currentDataTag()));
    }

    // One folder for the whole run, removed in cleanupTestCase.
    QTemporaryDir m_dir;
};

void tst_FileHelpers::stripLineComments_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("no comment") << QByteArray("{\"a\": 1}\n") << QByteArray("{\"a\": 1}\n");
    QTest::newRow("last line is a comment") << QByteArray("{}\n// end") << QByteArray("{}\n");
    // A comment is cut from "//" up to and including its line end, so the lines on both sides
    // join: "a // c\nb" gives "a b".
    QTest::newRow("middle comment joins lines") << QByteArray("a // c\nb") << QByteArray("a b");
    // 'a' and 'b' end up side by side because "// y\n" is removed along with its newline.
    QTest::newRow("two comments") << QByteArray("// x\na// y\nb") << QByteArray("ab");
    // Inside a JSON string "//" is text; only the comment after the string is removed.
    QTest::newRow("URL in a string survives") << QByteArray("{\"url\": \"https://example.org/x\"} // home\n}")
                                              << QByteArray("{\"url\": \"https://example.org/x\"} }");
    // The backslash-quote does not close the string, so the "//" after it stays, and only the
    // final comment goes.
    QTest::newRow("escaped quote keeps the string open")
        << QByteArray("[\"a\\\" // b\"] // c\n") << QByteArray("[\"a\\\" // b\"] ");
    // After an escaped backslash the next quote does close the string, so the comment after it is
    // removed.
    QTest::newRow("escaped backslash ends before quote")
        << QByteArray("[\"a\\\\\"] // c\n1") << QByteArray("[\"a\\\\\"] 1");
    // A quote inside a comment does not open a string, so the next line, which holds a URL, is
    // kept whole.
    QTest::newRow("quote inside a comment is ignored")
        << QByteArray("// say \"hi\n[\"http://x\"]") << QByteArray("[\"http://x\"]");
    QTest::newRow("single slash kept") << QByteArray("a / b") << QByteArray("a / b");
    // Multi-byte UTF-8 passes through unchanged, both inside the string and in the removed
    // comment's surroundings.
    QTest::newRow("UTF-8 kept") << QByteArray("\"\xc3\xa9//\" // \xc3\xa9\n") << QByteArray("\"\xc3\xa9//\" ");
}

void tst_FileHelpers::stripLineComments()
{
    QFETCH(QByteArray, input);
    QTEST(tessaro::nbk::nbkqueryapi::stripLineComments(input), "expected");
}

void tst_FileHelpers::strippedDescriptionWithUrlsParses()
{
    // Comments after values, "//" inside URL strings and an escaped UNC path followed by "//" must
    // all survive stripping and still parse as JSON.
    const QByteArray props = "{\n"
                             "  // the tool\n"
                             "  \"core\": { \"name\": \"tool\", // its name\n"
                             "            \"doc\": \"https://docs.example.org/tool//index.html\" },\n"
                             "  \"path\": \"\\\\\\\\server//share\" // UNC path\n"
                             "}\n";
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(tessaro::nbk::nbkqueryapi::stripLineComments(props), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.object().value("core").toObject().value("doc").toString(),
             QStringLiteral("https://docs.example.org/tool//index.html"));
    // The JSON text holds four backslashes, which decode to the two that are expected.
    QCOMPARE(doc.object().value("path").toString(), QStringLiteral("\\\\server//share"));
}

void tst_FileHelpers::repoNameFromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "https://host.org/org/repo"
                           << "repo";
    // Trailing slashes and a ".git" ending are removed; the ending check is case-sensitive, as the
    // ".GIT kept" row shows.
    QTest::newRow(".git and slash") << "https://host.org/org/repo.git/"
                                    << "repo";
    QTest::newRow("many slashes") << "https://host.org/org/repo//"
                                  << "repo";
    QTest::newRow(".GIT kept") << "https://host.org/org/repo.GIT"
                               << "repo.GIT";
    // For the nbk scheme the host is the name, not the last path segment.
    QTest::newRow("nbk host") << "nbk://lib-name/any/path"
                              << "lib-name";
    // A bare name without any slash gives an empty result.
    QTest::newRow("no slash") << "repo.git"
                              << "";
}

void tst_FileHelpers::repoNameFromUrl()
{
    QFETCH(QString, url);
    QTEST(tessaro::nbk::nbkqueryapi::repoNameFromUrl(QUrl(url)), "expected");
}

void tst_FileHelpers::urlFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QUrl>("expected");

    // Surrounding blanks are trimmed; the expected URL is the inner text parsed in tolerant mode,
    // inner blank included.
    QTest::newRow("https trimmed") << "  https://host.org/a b " << QUrl("https://host.org/a b", QUrl::TolerantMode);
    QTest::newRow("http") << "http://host.org/x" << QUrl("http://host.org/x");
    QTest::newRow("capital scheme is a path") << "HTTPS://h/x" << QUrl::fromLocalFile("/base/HTTPS://h/x");
    QTest::newRow("file URL") << "file:///abs/p" << QUrl::fromLocalFile("/abs/p");
    // Relative texts are resolved against the QDir passed in, /base here.
    QTest::newRow("relative") << "rel/p" << QUrl::fromLocalFile("/base/rel/p");
    QTest::newRow("absolute") << "/abs/q" << QUrl::fromLocalFile("/abs/q");
}

void tst_FileHelpers::urlFromText()
{
    QFETCH(QString, text);
    QTEST(tessaro::nbk::nbkqueryapi::urlFromText(text, QDir(QStringLiteral("/base"))), "expected");
}

void tst_FileHelpers::smallTexts()
{
    // Only one leading "TARGET_" is removed, and only in capitals.
    QCOMPARE(removeTargetPrefix(QStringLiteral("TARGET_KIT")), QStringLiteral("KIT"));
    QCOMPARE(removeTargetPrefix(QStringLiteral("TARGET_TARGET_KIT")), QStringLiteral("TARGET_KIT"));
    QCOMPARE(removeTargetPrefix(QStringLiteral("target_KIT")), QStringLiteral("target_KIT"));
    // Every trailing slash goes but none in the middle; a text made only of slashes becomes empty.
    QCOMPARE(chopTrailing(QStringLiteral("a//b///"), QLatin1Char('/')), QStringLiteral("a//b"));
    QCOMPARE(chopTrailing(QStringLiteral("///"), QLatin1Char('/')), QString());
    // Origins 0 to 2 have names; -1 gives Unknown.
    QCOMPARE(originName(0), QStringLiteral("System"));
    QCOMPARE(originName(1), QStringLiteral("Pack"));
    QCOMPARE(originName(2), QStringLiteral("Local"));
    QCOMPARE(originName(-1), QStringLiteral("Unknown"));
}

void tst_FileHelpers::newestToolsFolderName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");

    // Each version part compares as a number: 3.10 is newer than 3.9 although it sorts lower as
    // text.
    QTest::newRow("minor compared as number") << QStringList {"tools_3.2", "tools_3.10", "tools_3.9"} << "tools_3.10";
    QTest::newRow("major first") << QStringList {"tools_2.99", "tools_3.0"} << "tools_3.0";
    // When versions are equal, the earlier name in the list wins.
    QTest::newRow("tie keeps the first") << QStringList {"a_tools_3.1", "b_tools_3.1"} << "a_tools_3.1";
    // The tools_X.Y pattern may sit inside a longer name with text on both sides.
    QTest::newRow("pattern anywhere") << QStringList {"my-tools_4.1-beta", "tools_3.5"} << "my-tools_4.1-beta";
    // A name without a version still wins when it is the only one; an empty list gives an empty
    // name.
    QTest::newRow("no version counts as 0.0") << QStringList {"other"} << "other";
    QTest::newRow("empty") << QStringList {} << "";
}

void tst_FileHelpers::newestToolsFolderName()
{
    QFETCH(QStringList, names);
    QTEST(tessaro::nbk::nbkqueryapi::newestToolsFolderName(names), "expected");
}

void tst_FileHelpers::toolsDirFromEnvironment_data()
{
    QTest::addColumn<QString>("value"); // "%D" stands for an existing folder
    QTest::addColumn<bool>("found");

    QTest::newRow("unset") << QString() << false;
    // Blank-separated list: the first existing folder wins even after a missing one.
    QTest::newRow("blanks only") << "   " << false;
    QTest::newRow("missing then existing") << "/no/such/dir %D" << true;
    QTest::newRow("leading blank") << " %D" << true;
    QTest::newRow("missing only") << "/no/such/dir" << false;
}

void tst_FileHelpers::toolsDirFromEnvironment()
{
    QFETCH(QString, value);
    QFETCH(bool, found);
    const QString tools = m_dir.filePath(QStringLiteral("envtools"));
    QVERIFY(QDir().mkpath(tools));
    // A null value stands for an unset variable rather than one set to an empty text.
    if (value.isNull())
        qunsetenv("VX_TOOLS_PATHS");
    else
        qputenv("VX_TOOLS_PATHS", value.replace(QStringLiteral("%D"), tools + QStringLiteral("/./")).toLocal8Bit());
    const QString result = tessaro::nbk::nbkqueryapi::toolsDirFromEnvironment();
    // Unset before comparing, so a failing comparison does not leave the variable set for later
    // cases.
    qunsetenv("VX_TOOLS_PATHS");
    QCOMPARE(result, found ? tools : QString());
}

void tst_FileHelpers::defaultToolsDir()
{
    const QString common = QDir::homePath() + QStringLiteral("/Nimbarra");
    // Nothing exists yet in the common folder below home, so the result is empty.
    QCOMPARE(tessaro::nbk::nbkqueryapi::defaultToolsDir(), QString());
    // tools_3.10 must win over tools_3.2, over tools_10, which has no X.Y version, and over
    // "other".
    for (const char* name : {"tools_3.2", "tools_3.10", "tools_10", "other"})
        QVERIFY(QDir().mkpath(common + QLatin1Char('/') + QLatin1String(name)));
    QCOMPARE(tessaro::nbk::nbkqueryapi::defaultToolsDir(), common + QStringLiteral("/tools_3.10"));
    // Removed so the home folder is left as it was before the case.
    QDir(common).removeRecursively();
}

void tst_FileHelpers::contentFolders()
{
    const QString user = QDir::homePath() + QStringLiteral("/.nimbarra/");
    // When a variable is unset, or empty as with TEST_LCS_DIR, each folder falls back to its name
    // below the hidden user folder in home.
    qunsetenv("VX_GETLIBS_GLOBAL_PATH");
    qputenv("TEST_LCS_DIR", "");
    qunsetenv("VX_GETLIBS_OFFLINE_PATH");
    QCOMPARE(globalContentDir(), user + QStringLiteral("global"));
    QCOMPARE(lcsDir(), user + QStringLiteral("lcs"));
    QCOMPARE(offlineContentDir(), user + QStringLiteral("offline"));

    // A set value is returned as given, even a relative one, without being resolved.
    qputenv("VX_GETLIBS_GLOBAL_PATH", "rel/global");
    qputenv("TEST_LCS_DIR", "/x/lcs");
    qputenv("VX_GETLIBS_OFFLINE_PATH", "off");
    QCOMPARE(globalContentDir(), QStringLiteral("rel/global"));
    QCOMPARE(lcsDir(), QStringLiteral("/x/lcs"));
    QCOMPARE(offlineContentDir(), QStringLiteral("off"));
    qunsetenv("VX_GETLIBS_GLOBAL_PATH");
    qunsetenv("TEST_LCS_DIR");
    qunsetenv("VX_GETLIBS_OFFLINE_PATH");
}

void tst_FileHelpers::copyDirectory()
{
    const QString source = m_dir.filePath(QStringLiteral("copy/src"));
    writeFile(source + QStringLiteral("/a.txt"), "a");
    writeFile(source + QStringLiteral("/.hidden"), "h");
    writeFile(source + QStringLiteral("/sub/.deep/b.txt"), "b");
    // Gives a.txt an old time, so the check below can show the copy did not keep it.
    setOldTime(source + QStringLiteral("/a.txt"));
    const QString target = m_dir.filePath(QStringLiteral("copy/new/dst"));

    // Neither the target nor its parent "copy/new" exists yet; the copy creates both.
    QVERIFY(tessaro::nbk::nbkqueryapi::copyDirectory(QDir(source), QDir(target), false));
    QCOMPARE(readFileBytes(target + QStringLiteral("/a.txt")), QByteArray("a"));
    QCOMPARE(readFileBytes(target + QStringLiteral("/.hidden")), QByteArray("h"));
    QCOMPARE(readFileBytes(target + QStringLiteral("/sub/.deep/b.txt")), QByteArray("b"));
    // Copies are stamped with the copy time, not the source's.
    QVERIFY(QFileInfo(target + QStringLiteral("/a.txt")).lastModified().secsTo(QDateTime::currentDateTime()) < 60);

    writeFile(source + QStringLiteral("/a.txt"), "changed");
    // With overwrite set, the existing a.txt is replaced by the changed source.
    QVERIFY(tessaro::nbk::nbkqueryapi::copyDirectory(QDir(source), QDir(target), true));
    QCOMPARE(readFileBytes(target + QStringLiteral("/a.txt")), QByteArray("changed"));

    const QString nowhere = m_dir.filePath(QStringLiteral("copy/never"));
    // A missing source counts as success and creates nothing at the target.
    QVERIFY(tessaro::nbk::nbkqueryapi::copyDirectory(QDir(m_dir.filePath(QStringLiteral("copy/missing"))),
                                                     QDir(nowhere), false));
    QVERIFY(!QFileInfo::exists(nowhere));
}

void tst_FileHelpers::copyDirectoryWithoutOverwriteStops()
{
    const QString source = m_dir.filePath(QStringLiteral("stop/src"));
    const QString target = m_dir.filePath(QStringLiteral("stop/dst"));
    writeFile(source + QStringLiteral("/a.txt"), "new a");
    writeFile(source + QStringLiteral("/b.txt"), "new b");
    writeFile(source + QStringLiteral("/c.txt"), "new c");
    writeFile(target + QStringLiteral("/b.txt"), "old b");

    // Without overwrite, the existing b.txt stops the copy with false: a.txt was copied before it,
    // and c.txt after it never is.
    QVERIFY(!tessaro::nbk::nbkqueryapi::copyDirectory(QDir(source), QDir(target), false));
    QCOMPARE(readFileBytes(target + QStringLiteral("/a.txt")), QByteArray("new a")); // copied before the stop
    QCOMPARE(readFileBytes(target + QStringLiteral("/b.txt")), QByteArray("old b"));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/c.txt")));
}

void tst_FileHelpers::copyNeverWritesThroughLinksLeadingOut_data()
{
    // The source is t.h, u.h, sub/t.h and sub/deep/t.h, each "template";
    // the destination holds inner/ and links "name=target" (relative to
    // it); beside it lies outside/t.h "mine". The copy overwrites.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<bool>("asLinks");
    QTest::addColumn<QStringList>("refused"); // empty: the copy succeeds
    // A destination sub-folder that links out of the destination refuses the whole copy, whether
    // links are followed or kept.
    QTest::newRow("sub-folder linked out") << QStringList {"sub=../outside"} << false << QStringList {"sub"};
    QTest::newRow("sub-folder linked out, links kept") << QStringList {"sub=../outside"} << true << QStringList {"sub"};
    // The same holds when the link leads nowhere, because writing through it would create
    // ../nowhere.
    QTest::newRow("sub-folder linked nowhere") << QStringList {"sub=../nowhere"} << false << QStringList {"sub"};
    QTest::newRow("chain of links out") << QStringList {"sub=hop", "hop=../outside"} << false << QStringList {"sub"};
    // sub resolves inside to inner, but inner/deep links out, so the refusal is named by its
    // source path, sub/deep.
    QTest::newRow("link inside leading to a link out")
        << QStringList {"sub=inner", "inner/deep=../../outside"} << false << QStringList {"sub/deep"};
    // Written as before: through a link that stays inside, and over file
    // links, which go as links whether they lead anywhere or not.
    QTest::newRow("links it writes over")
        << QStringList {"sub=inner", "t.h=../outside/t.h", "u.h=../outside/gone.h"} << false << QStringList();
}

void tst_FileHelpers::copyNeverWritesThroughLinksLeadingOut()
{
    QFETCH(QStringList, links);
    QFETCH(bool, asLinks);
    QFETCH(QStringList, refused);
    const QString base = rowFolder();
    const QString source = base + QStringLiteral("/src");
    const QString target = base + QStringLiteral("/dst");
    const QString outside = base + QStringLiteral("/outside");
    for (const char* name : {"/t.h", "/u.h", "/sub/t.h", "/sub/deep/t.h"})
        writeFile(source + QLatin1String(name), "template");
    writeFile(outside + QStringLiteral("/t.h"), "mine");
    QVERIFY(QDir().mkpath(target + QStringLiteral("/inner")));
    // The links are made in the destination before the copy; the source has none.
    makeLinks(target, links);
    // Snapshot of the destination, used to show that a refused copy wrote nothing at all.
    const QStringList before = treeEntries(target);

    QStringList reported;
    const bool copied = tessaro::nbk::nbkqueryapi::copyDirectory(
        QDir(source), QDir(target), true, asLinks ? TreeLinks::AsLinks : TreeLinks::Follow, nullptr, &reported);
    // The file outside must still read "mine" in every row.
    QCOMPARE(treeEntries(outside), QStringList {"t.h = mine"});
    QCOMPARE(reported, refused);
    // Neither an entry nor a dangling link may appear at base/nowhere.
    QVERIFY(!QFileInfo::exists(base + QStringLiteral("/nowhere")) && !QFileInfo(base + "/nowhere").isSymLink());
    if (!refused.isEmpty()) {
        QVERIFY(!copied);
        QCOMPARE(treeEntries(target), before); // nothing at all was copied
        return;
    }
    QVERIFY(copied);
    // Writes went through sub into inner, and over the file links t.h and u.h, which are now
    // regular files holding "template".
    QCOMPARE(treeEntries(target),
             (QStringList {"inner/", "inner/deep/", "inner/deep/t.h = template", "inner/t.h = template",
                           "sub -> " + target + "/inner", "t.h = template", "u.h = template"}));
}

void tst_FileHelpers::copyLeavesOutNoNameThatDoesNotRead_data()
{
    // The source is a.h and sub/b.h, and the entry "path=kind" by bytes: a
    // file, a folder holding a file, or a link to ../outside (beside it).
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("asLinks");
    QTest::addColumn<QStringList>("unreadable"); // empty: the copy succeeds
    QTest::addColumn<QStringList>("leftOut");
    // The name is reported in its shown form, with the byte that does not decode escaped as \xff.
    QTest::newRow("file") << QByteArray("raw\377.h=file") << false << QStringList {"raw\\xff.h"} << QStringList();
    QTest::newRow("file, links kept") << QByteArray("raw\377.h=file") << true << QStringList {"raw\\xff.h"}
                                      << QStringList();
    QTest::newRow("file in a sub-folder")
        << QByteArray("sub/raw\377.h=file") << false << QStringList {"sub/raw\\xff.h"} << QStringList();
    // A folder is reported once, by its own name, not by the files inside it.
    QTest::newRow("folder, named whole")
        << QByteArray("dir\377=folder") << false << QStringList {"dir\\xff"} << QStringList();
    QTest::newRow("folder, links kept") << QByteArray("dir\377=folder") << true << QStringList {"dir\\xff"}
                                        << QStringList();
    QTest::newRow("link, links kept") << QByteArray("l\377=link") << true << QStringList {"l\\xff"} << QStringList();
    // A link is left out, and named.
    QTest::newRow("link") << QByteArray("sub/l\377=link") << false << QStringList() << QStringList {"sub/l\\xff"};
}

void tst_FileHelpers::copyLeavesOutNoNameThatDoesNotRead()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, asLinks);
    QFETCH(QStringList, unreadable);
    QFETCH(QStringList, leftOut);
    const QString base = rowFolder();
    const QString source = base + QStringLiteral("/src");
    writeFile(source + QStringLiteral("/a.h"), "a");
    writeFile(source + QStringLiteral("/sub/b.h"), "b");
    writeFile(base + QStringLiteral("/outside/o.h"), "o");
    // The entry is "path=kind": the path becomes raw bytes below the source, and the kind decides
    // what is created there.
    const QByteArray path = rawPath(source, entry.split('=').first());
    const QByteArray kind = entry.split('=').last();
    if (kind == "file") {
        QVERIFY(writeRawFile(path, "raw"));
    } else if (kind == "folder") {
        QVERIFY(makeRawFolder(path));
        QVERIFY(writeRawFile(path + "/inner.h", "inner"));
    } else {
        QVERIFY(makeRawLink(QFile::encodeName(base + QStringLiteral("/outside")), path));
    }

    const QString target = base + QStringLiteral("/dst");
    QStringList reportedLeftOut;
    QStringList reportedUnreadable;
    // No overwrite; left-out links and unreadable names are collected into separate lists, and
    // refusals are not asked for.
    const bool copied = tessaro::nbk::nbkqueryapi::copyDirectory(QDir(source), QDir(target), false,
                                                                 asLinks ? TreeLinks::AsLinks : TreeLinks::Follow,
                                                                 &reportedLeftOut, nullptr, &reportedUnreadable);
    QCOMPARE(reportedUnreadable, unreadable);
    // Any unreadable name refuses the copy before anything is written; the message lists the shown
    // names joined by ", ".
    if (!unreadable.isEmpty()) {
        QVERIFY(!copied);
        QVERIFY(!QFileInfo::exists(target)); // asked before anything was written
        QCOMPARE(tessaro::nbk::nbkqueryapi::unreadableNamesError("/src", "/dst", unreadable),
                 QStringLiteral("Nothing was copied from /src to /dst: the names of these entries in /src cannot be "
                                "read in the file name encoding, and the copy does not leave them out: %1.")
                     .arg(unreadable.join(QStringLiteral(", "))));
        return;
    }
    QVERIFY(copied);
    QCOMPARE(reportedLeftOut, leftOut);
    // Neither the unreadable entry nor anything below it reaches the copy.
    QCOMPARE(treeEntries(target), (QStringList {"a.h = a", "sub/", "sub/b.h = b"}));
}

void tst_FileHelpers::copyKeepsTheBytesOfLinks_data()
{
    // The source holds a.h and the link lnk.h with `text`, which leads to
    // ../elsewhere beside the source and the copy alike.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("leadsToAFile");
    QTest::addColumn<bool>("asLinks");
    QTest::newRow("text that does not read, leading nowhere") << QByteArray("../elsewhere/raw\377.h") << false << true;
    QTest::newRow("text that does not read, leading to a file") << QByteArray("../elsewhere/raw\377.h") << true << true;
    QTest::newRow("non-ASCII UTF-8 text") << QByteArray("../elsewhere/na\xc3\xafve.h") << true << true;
    // Followed, the link leads out of the tree: left out, and named.
    QTest::newRow("text that does not read, links followed") << QByteArray("../elsewhere/raw\377.h") << true << false;
}

void tst_FileHelpers::copyKeepsTheBytesOfLinks()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, leadsToAFile);
    QFETCH(bool, asLinks);
    const QString base = rowFolder();
    const QString source = base + QStringLiteral("/src");
    writeFile(source + QStringLiteral("/a.h"), "a");
    QVERIFY(QDir().mkpath(base + QStringLiteral("/elsewhere")));
    // The same text with \376 for \377, which Qt reads the same way.
    QByteArray edited = text;
    edited.replace('\377', '\376');
    // A file is created under both names, so the link resolves to a file whichever of the two
    // texts it holds.
    if (leadsToAFile) {
        for (const QByteArray& name : {text, edited})
            QVERIFY(writeRawFile(rawPath(base, "elsewhere/" + name.mid(name.lastIndexOf('/') + 1)), "mine"));
    }
    // The link's text is the raw bytes of the row.
    QVERIFY(makeRawLink(text, rawPath(source, "lnk.h")));

    const QString target = base + QStringLiteral("/dst");
    QStringList leftOut;
    QStringList unreadable;
    QVERIFY(tessaro::nbk::nbkqueryapi::copyDirectory(QDir(source), QDir(target), false,
                                                     asLinks ? TreeLinks::AsLinks : TreeLinks::Follow, &leftOut,
                                                     nullptr, &unreadable));
    QCOMPARE(unreadable, QStringList());
    QCOMPARE(readFileBytes(target + QStringLiteral("/a.h")), QByteArray("a"));
    // With links followed, the link leads out of the tree, so it is reported and nothing is
    // created at lnk.h.
    if (!asLinks) {
        QCOMPARE(leftOut, QStringList {"lnk.h"});
        QVERIFY(!rawEntryExists(rawPath(target, "lnk.h")));
        return;
    }
    // With links kept, the copy's link holds exactly the source link's bytes, not a text encoded
    // again.
    QCOMPARE(rawLinkText(rawPath(target, "lnk.h")), text);
    // A link that leads nowhere is no part of the digest.
    if (!leadsToAFile)
        return;
    // Both digests must match each other and equal the MD5 of "a" followed by the link text, since
    // a kept link counts by its text.
    const QString digest = tessaro::nbk::nbkqueryapi::directoryMd5(QDir(target), TreeLinks::AsLinks);
    QCOMPARE(digest, tessaro::nbk::nbkqueryapi::directoryMd5(QDir(source), TreeLinks::AsLinks));
    QCOMPARE(digest, md5Hex("a" + text)); // as it always was for a text that reads
    // A link edited where its text does not read is an edit of the copy.
    if (edited != text) {
        // The copy's link is replaced with the edited text; the digest must change, so the two
        // texts are not treated as one.
        QCOMPARE(::unlink(rawPath(target, "lnk.h").constData()), 0);
        QVERIFY(makeRawLink(edited, rawPath(target, "lnk.h")));
        QVERIFY(tessaro::nbk::nbkqueryapi::directoryMd5(QDir(target), TreeLinks::AsLinks) != digest);
    }
}

void tst_FileHelpers::copiesLeaveOutFifos_data()
{
    addTreeLinkRows();
}

void tst_FileHelpers::copiesLeaveOutFifos()
{
    // A FIFO beside the files of a sub-folder: opening it would wait for a
    // writer that never comes.
    QFETCH(TreeLinks, links);
    const QString base = rowFolder();
    const QString source = base + QStringLiteral("/src");
    writeFile(source + QStringLiteral("/a.h"), "a");
    writeFile(source + QStringLiteral("/sub/b.h"), "b");
    writeFile(source + QStringLiteral("/sub/c.h"), "c");
    const QString pipe = source + QStringLiteral("/sub/b.pipe");
    // A FIFO in sub, between b.h and c.h in name order.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString target = base + QStringLiteral("/dst");

    // First in a copy of the process, which a hang cannot hold up.
    QVERIFY(sentreltest::returnsWithin(60000, [&] {
        tessaro::nbk::nbkqueryapi::copyDirectory(QDir(source), QDir(base + QStringLiteral("/first")), false, links);
        tessaro::nbk::nbkqueryapi::directoryMd5(QDir(source), links);
        // The FIFO itself is also given as the root of a digest.
        tessaro::nbk::nbkqueryapi::directoryMd5(QDir(pipe), links);
    }));
    // Run in this process only after returnsWithin has shown that the calls return.
    QVERIFY(tessaro::nbk::nbkqueryapi::copyDirectory(QDir(source), QDir(target), false, links));
    // The FIFO is missing from the copy, while the files on both sides of it are there.
    QCOMPARE(treeEntries(target), (QStringList {"a.h = a", "sub/", "sub/b.h = b", "sub/c.h = c"}));
    QCOMPARE(tessaro::nbk::nbkqueryapi::directoryMd5(QDir(source), links), md5Hex("abc"));
    // A FIFO as root gives the digest of no bytes.
    QCOMPARE(tessaro::nbk::nbkqueryapi::directoryMd5(QDir(pipe), links), md5Hex(QByteArray()));
}

void tst_FileHelpers::directoryMd5()
{
    const QString root = m_dir.filePath(QStringLiteral("md5"));
    QVERIFY(QDir().mkpath(root));
    // An empty folder gives the digest of no bytes.
    QCOMPARE(tessaro::nbk::nbkqueryapi::directoryMd5(QDir(root)), md5Hex(QByteArray()));

    writeFile(root + QStringLiteral("/B.txt"), "2");
    writeFile(root + QStringLiteral("/a/x.txt"), "1");
    writeFile(root + QStringLiteral("/c.txt"), "3");
    writeFile(root + QStringLiteral("/.hidden"), "ignored");
    // Case-insensitive name order: a/x.txt, B.txt, c.txt.
    QCOMPARE(tessaro::nbk::nbkqueryapi::directoryMd5(QDir(root)), md5Hex("123"));
    // A file given as root is digested by its own bytes.
    QCOMPARE(tessaro::nbk::nbkqueryapi::directoryMd5(QDir(root + QStringLiteral("/c.txt"))), md5Hex("3"));

    QVERIFY(QFile::rename(root + QStringLiteral("/c.txt"), root + QStringLiteral("/d.txt")));
    // Renaming c.txt to d.txt keeps the order, so the digest is unchanged: names only set the
    // order in which contents are hashed.
    QCOMPARE(tessaro::nbk::nbkqueryapi::directoryMd5(QDir(root)), md5Hex("123"));
    QVERIFY(QFile::rename(root + QStringLiteral("/d.txt"), root + QStringLiteral("/0.txt")));
    // 0.txt now sorts first, so the contents are read as 3, 1, 2.
    QCOMPARE(tessaro::nbk::nbkqueryapi::directoryMd5(QDir(root)), md5Hex("312"));
}

void tst_FileHelpers::directoryMd5SeesNamesThatDoNotRead_data()
{
    addTreeLinkRows();
}

void tst_FileHelpers::directoryMd5SeesNamesThatDoNotRead()
{
    QFETCH(TreeLinks, links);
    const QString root = rowFolder();
    writeFile(root + QStringLiteral("/a.txt"), "1");
    const QDir tree(root);
    // Starts the list of digests, one taken after each edit below.
    QStringList digests {tessaro::nbk::nbkqueryapi::directoryMd5(tree, links)};
    QCOMPARE(digests.last(), md5Hex("1")); // as it always was

    // Each edit below is one a copy of the tree would not hold.
    QVERIFY(writeRawFile(rawPath(root, "raw\377.h"), "x"));
    digests << tessaro::nbk::nbkqueryapi::directoryMd5(tree, links);
    QVERIFY(writeRawFile(rawPath(root, "raw\377.h"), "y"));
    digests << tessaro::nbk::nbkqueryapi::directoryMd5(tree, links);
    QVERIFY(makeRawFolder(rawPath(root, "dir\376")));
    QVERIFY(writeRawFile(rawPath(root, "dir\376/inner.h"), "x"));
    digests << tessaro::nbk::nbkqueryapi::directoryMd5(tree, links);
    QVERIFY(writeRawFile(rawPath(root, "dir\376/inner.h"), "y"));
    digests << tessaro::nbk::nbkqueryapi::directoryMd5(tree, links);
    QVERIFY(makeRawLink("a.txt", rawPath(root, "l\375")));
    digests << tessaro::nbk::nbkqueryapi::directoryMd5(tree, links);
    // removeDuplicates returns how many were removed; 0 means every edit gave a new digest.
    QCOMPARE(digests.removeDuplicates(), 0);
    // Hidden ones do not count, as no hidden entry does.
    QVERIFY(writeRawFile(rawPath(root, ".hidden\377"), "h"));
    // Equal to the last digest, so the hidden file with a raw name changed nothing.
    QCOMPARE(tessaro::nbk::nbkqueryapi::directoryMd5(tree, links), digests.last());
}

void tst_FileHelpers::walksSkipLinksBack_data()
{
    // The tree is a/x.txt "1", b.txt "2", c/y.txt "3"; beside it lies
    // outside/z.txt "9". Links are "name=target", relative to the tree.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QByteArray>("contents"); // what the digest is over, in order
    QTest::addColumn<QStringList>("leftOut"); // the links the copy reports it left out
    // A link back to the tree or above it is not walked again; the copy reports it as left out,
    // and the contents stay "123".
    QTest::newRow("link to the tree itself") << QStringList {"self=."} << QByteArray("123") << QStringList {"self"};
    QTest::newRow("two links to the tree")
        << QStringList {"s1=.", "s2=."} << QByteArray("123") << QStringList {"s1", "s2"};
    QTest::newRow("link to the tree's parent") << QStringList {"up=.."} << QByteArray("123") << QStringList {"up"};
    // 0a sorts before a, so the link is met before its target, and a/x.txt still counts only once.
    QTest::newRow("link sorting before its target") << QStringList {"0a=a"} << QByteArray("123") << QStringList {"0a"};
    QTest::newRow("links between sub-folders")
        << QStringList {"a/toC=../c", "c/toA=../a"} << QByteArray("123") << QStringList {"a/toC", "c/toA"};
    // Nothing a link leads to outside the tree is read, listed or copied.
    QTest::newRow("link out, links back")
        << QStringList {"ext=../outside", "../outside/back=../tree", "../outside/loop=.", "../outside/parent=.."}
        << QByteArray("123") << QStringList {"ext"};
    QTest::newRow("link to a folder outside")
        << QStringList {"ext=../outside"} << QByteArray("123") << QStringList {"ext"};
    QTest::newRow("deeper link to a folder outside")
        << QStringList {"c/ext=../../outside"} << QByteArray("123") << QStringList {"c/ext"};
    QTest::newRow("link to a file outside")
        << QStringList {"notes.txt=../outside/z.txt"} << QByteArray("123") << QStringList {"notes.txt"};
    // A file link inside the tree is followed: y.txt's "3" counts twice, as c/y.txt and as
    // notes.txt, and nothing is left out.
    QTest::newRow("link to a file inside") << QStringList {"notes.txt=c/y.txt"} << QByteArray("1233") << QStringList();
    QTest::newRow("link that leads nowhere")
        << QStringList {"c/gone.txt=../../nowhere"} << QByteArray("123") << QStringList {"c/gone.txt"};
    // c/pipe and outside/pipe are FIFOs: no walk reads one, and no copy
    // names a link to one twice.
    QTest::newRow("link to a FIFO outside")
        << QStringList {"pipe=../outside/pipe"} << QByteArray("123") << QStringList {"pipe"};
    // A link to a FIFO inside the tree is also reported as left out, and the FIFO is not read.
    QTest::newRow("link to a FIFO inside") << QStringList {"pipe=c/pipe"} << QByteArray("123") << QStringList {"pipe"};
}

void tst_FileHelpers::walksSkipLinksBack()
{
    QFETCH(QStringList, links);
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, leftOut);
    const QString base = rowFolder();
    const QString tree = base + QStringLiteral("/tree");
    writeFile(tree + QStringLiteral("/a/x.txt"), "1");
    writeFile(tree + QStringLiteral("/b.txt"), "2");
    writeFile(tree + QStringLiteral("/c/y.txt"), "3");
    writeFile(base + QStringLiteral("/outside/z.txt"), "9");
    // One FIFO inside the tree and one outside, for the pipe rows.
    for (const QString& fifo : {tree + QStringLiteral("/c/pipe"), base + QStringLiteral("/outside/pipe")})
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    makeLinks(tree, links);

    const QString copy = base + QStringLiteral("/copy");
    QStringList reported;
    // Links are followed, and the left-out ones are collected in reported.
    QVERIFY(tessaro::nbk::nbkqueryapi::copyDirectory(QDir(tree), QDir(copy), false, TreeLinks::Follow, &reported));
    QCOMPARE(reported, leftOut);
    // The copy, digested with links kept, must give the contents expected of the tree, so nothing
    // from outside entered it.
    QCOMPARE(tessaro::nbk::nbkqueryapi::directoryMd5(QDir(copy), TreeLinks::AsLinks), md5Hex(contents));
    // Every file holds one character, so the number of *.txt files found equals the number of
    // digested bytes.
    QCOMPARE(tessaro::nbk::nbkqueryapi::filesBelow(QDir(tree), QStringLiteral("*.txt")).size(), contents.size());
    QCOMPARE(tessaro::nbk::nbkqueryapi::directoryMd5(QDir(tree)), md5Hex(contents));
    QCOMPARE(readFileBytes(copy + QStringLiteral("/a/x.txt")), QByteArray("1"));
    QCOMPARE(readFileBytes(copy + QStringLiteral("/c/y.txt")), QByteArray("3"));
    // A link that leads out has no trace in the copy.
    const QString inside = QFileInfo(tree).canonicalFilePath() + QLatin1Char('/');
    for (const QString& link : links) {
        const QString name = link.section(QLatin1Char('='), 0, 0);
        // Names made outside the tree and links that resolve inside are skipped; every other link
        // must be absent from the copy, not even as a broken link.
        if (name.startsWith(QLatin1String("../"))
            || QFileInfo(QDir(tree).filePath(name)).canonicalFilePath().startsWith(inside))
            continue;
        const QFileInfo copied(QDir(copy).filePath(name));
        QVERIFY2(!copied.exists() && !copied.isSymLink(), qPrintable(name));
    }
}

void tst_FileHelpers::leftOutLinksWarning_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("more"); // named after l1 to l<count>
    QTest::addColumn<QString>("named"); // the end of the text
    // With no links the text is empty.
    QTest::newRow("none") << 0 << QStringList() << "";
    QTest::newRow("one") << 1 << QStringList() << ": l1.";
    // Up to 20 names are listed; past that the rest is counted, so 23 links give l1 to l20 and "3
    // more".
    QTest::newRow("as many as are named") << 20 << QStringList()
                                          << ": l1, l2, l3, l4, l5, l6, l7, l8, l9, l10, l11, l12, l13, l14, "
                                             "l15, l16, l17, l18, l19, l20.";
    QTest::newRow("more than are named") << 23 << QStringList()
                                         << ": l1, l2, l3, l4, l5, l6, l7, l8, l9, l10, l11, l12, l13, l14, "
                                            "l15, l16, l17, l18, l19, l20 and 3 more.";
    // A link's name cannot start a line that reads as a message of its own.
    QTest::newRow("names escaped") << 0
                                   << QStringList {"evil\nERROR:forged line", "sub/tab\there",
                                                   QString::fromUtf8("line\u2028sep")}
                                   << ": evil\\nERROR:forged line, sub/tab\\there, line\\u2028sep.";
    // A name cannot show itself in another order than the one it has.
    QTest::newRow("controls of text direction escaped")
        << 0 << QStringList {QString::fromUtf8("x\u202eh.c"), QString::fromUtf8("\u202a\u202b\u202c\u202d"),
                             QString::fromUtf8("\u2066\u2067\u2068\u2069")}
        << ": x\\u202eh.c, \\u202a\\u202b\\u202c\\u202d, \\u2066\\u2067\\u2068\\u2069.";
}

void tst_FileHelpers::leftOutLinksWarning()
{
    QFETCH(int, count);
    QFETCH(QStringList, more);
    QFETCH(QString, named);
    QStringList links;
    // Links l1 to l<count> come first, then the extra names of the row.
    for (int i = 1; i <= count; ++i)
        links << QStringLiteral("l%1").arg(i);
    links << more;
    const QString text = tessaro::nbk::nbkqueryapi::leftOutLinksWarning("/src", "/dst", links);
    // An empty ending stands for an empty warning.
    if (named.isEmpty()) {
        QVERIFY(text.isEmpty());
        return;
    }
    QCOMPARE(text,
             QStringLiteral("Symbolic links in /src were not copied to /dst, so the copy holds neither them nor "
                            "what they name outside the copied folder")
                 + named);
    // refusedLinksError ends with the same named list as the warning.
    QCOMPARE(tessaro::nbk::nbkqueryapi::refusedLinksError("/src", "/dst", links),
             QStringLiteral("Nothing was copied from /src to /dst: symbolic links in /dst lead out of it or nowhere, "
                            "and the copy does not write through them")
                 + named);
}

void tst_FileHelpers::shownName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    // Valid UTF-8 is shown as its characters, and each byte outside a valid sequence is shown as
    // \x and two hex digits.
    QTest::newRow("invalid byte beside valid UTF-8") << QByteArray("caf\xc3\xa9\xff.h") << QString::fromUtf8("café\\xff.h");
    QTest::newRow("sequence cut short") << QByteArray("a\xe2\x82") << "a\\xe2\\x82";
    // Overlong forms, surrogates and code points past U+10FFFF are not valid UTF-8, so each of
    // their bytes is escaped.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << "\\xc0\\xaf";
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << "\\xed\\xa0\\x80";
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << "\\xf4\\x90\\x80\\x80";
    QTest::newRow("control characters escaped as well") << QByteArray("a\nb\xff\xe2\x80\xae") << "a\\nb\\xff\\u202e";
}

void tst_FileHelpers::shownName()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QCOMPARE(tessaro::nbk::nbkqueryapi::shownName(name), shown);
}

void tst_FileHelpers::isPlainName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("word") << "sensor-lib" << true;
    // Names with a leading dot or inner dots are plain; empty, ".", ".." and names with either
    // kind of slash are not.
    QTest::newRow("hidden name") << ".git" << true;
    QTest::newRow("dots inside") << "a..b" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
}

void tst_FileHelpers::isPlainName()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(tessaro::nbk::nbkqueryapi::isPlainName(name), plain);
}

void tst_FileHelpers::resolvesInside_data()
{
    // Below <base>: root/ (holds in/ and a link out/ -> ../elsewhere) and elsewhere/.
    QTest::addColumn<QString>("path"); // relative to the root, or "<base>/..." from the base
    QTest::addColumn<bool>("inside");
    QTest::newRow("existing folder") << "in" << true;
    // A path that does not exist is judged by its text, so new/deeper stays inside.
    QTest::newRow("missing folder") << "new/deeper" << true;
    QTest::newRow("dot dot that stays") << "in/../new" << true;
    // The root itself does not count as inside.
    QTest::newRow("the root itself") << "." << false;
    QTest::newRow("dot dot out") << "../elsewhere" << false;
    // ".." is applied even through a missing folder, which here leads out.
    QTest::newRow("dot dot out through a missing folder") << "new/../../elsewhere/x" << false;
    // Links are resolved: out leads to elsewhere, so anything below it is outside.
    QTest::newRow("link out") << "out/x" << false;
    QTest::newRow("link out itself") << "out" << false;
    // A dangling link counts as outside.
    QTest::newRow("dangling link") << "nowhere/x" << false;
    QTest::newRow("absolute inside") << "<base>/root/in/x" << true;
    // The prefix is matched by whole path parts, so rootx is not below root.
    QTest::newRow("absolute beside with the root as prefix") << "<base>/rootx" << false;
}

void tst_FileHelpers::resolvesInside()
{
    QFETCH(QString, path);
    QFETCH(bool, inside);
    const QString base = m_dir.filePath(QStringLiteral("inside"));
    const QString root = base + QStringLiteral("/root");
    // The layout is built on the first row and reused by the later ones.
    if (!QFileInfo::exists(root)) {
        QVERIFY(QDir().mkpath(root + QStringLiteral("/in")));
        QVERIFY(QDir().mkpath(base + QStringLiteral("/elsewhere")));
        QVERIFY(QFile::link(QStringLiteral("../elsewhere"), root + QStringLiteral("/out")));
        QVERIFY(QFile::link(QStringLiteral("../missing"), root + QStringLiteral("/nowhere")));
    }
    path.replace(QStringLiteral("<base>"), base);
    QCOMPARE(tessaro::nbk::nbkqueryapi::resolvesInside(path, root), inside);
}

void tst_FileHelpers::removeTreeNoFollowKeepsLinkedFolders()
{
    const QString base = m_dir.filePath(QStringLiteral("removal"));
    writeFile(base + QStringLiteral("/kept/k.txt"), "k");
    writeFile(base + QStringLiteral("/tree/sub/.hidden"), "h");
    QVERIFY(QFile::link(base + QStringLiteral("/kept"), base + QStringLiteral("/tree/sub/toKept")));
    QVERIFY(QFile::link(base + QStringLiteral("/kept/k.txt"), base + QStringLiteral("/tree/toFile")));
    QVERIFY(QFile::link(base + QStringLiteral("/kept"), base + QStringLiteral("/topLink")));

    // Given a link, only the link is removed, not the folder it names.
    QVERIFY(tessaro::nbk::nbkqueryapi::removeTreeNoFollow(base + QStringLiteral("/topLink")));
    QVERIFY(!QFileInfo(base + QStringLiteral("/topLink")).isSymLink());
    // Also when named with a slash at the end, which has the system follow it.
    QVERIFY(QFile::link(base + QStringLiteral("/kept"), base + QStringLiteral("/slashLink")));
    QVERIFY(tessaro::nbk::nbkqueryapi::removeTreeNoFollow(base + QStringLiteral("/slashLink/")));
    QVERIFY(!QFileInfo(base + QStringLiteral("/slashLink")).isSymLink());
    QCOMPARE(readFileBytes(base + QStringLiteral("/kept/k.txt")), QByteArray("k"));
    QVERIFY(tessaro::nbk::nbkqueryapi::removeTreeNoFollow(base + QStringLiteral("/tree")));
    QVERIFY(!QFileInfo::exists(base + QStringLiteral("/tree")));
    QCOMPARE(readFileBytes(base + QStringLiteral("/kept/k.txt")), QByteArray("k"));
    // Removing a path that no longer exists returns true.
    QVERIFY(tessaro::nbk::nbkqueryapi::removeTreeNoFollow(base + QStringLiteral("/tree")));
}

void tst_FileHelpers::removeTreeNoFollowTakesNamesThatDoNotRead()
{
    // What a clone or an archive may leave: names no QDir listing shows, at
    // the top, in a sub-folder, as a folder with such names inside, as a link.
    const QString base = m_dir.filePath(QStringLiteral("removal-unreadable"));
    const QString tree = base + QStringLiteral("/tree");
    writeFile(base + QStringLiteral("/kept/k.txt"), "k");
    writeFile(tree + QStringLiteral("/sub/a.txt"), "a");
    QVERIFY(writeRawFile(rawPath(tree, "raw\377.h"), "r"));
    QVERIFY(writeRawFile(rawPath(tree, "sub/raw\376.h"), "r"));
    QVERIFY(makeRawFolder(rawPath(tree, "dir\377")));
    QVERIFY(makeRawFolder(rawPath(tree, "dir\377/deeper\375")));
    QVERIFY(writeRawFile(rawPath(tree, "dir\377/deeper\375/inner.h"), "i"));
    QVERIFY(writeRawFile(rawPath(tree, "dir\377/plain.h"), "p"));
    // A link with a raw name that leads to kept, outside the tree.
    QVERIFY(makeRawLink(QFile::encodeName(base + QStringLiteral("/kept")), rawPath(tree, "sub/l\377")));

    QVERIFY(tessaro::nbk::nbkqueryapi::removeTreeNoFollow(tree));
    // Checked by bytes: the tree is gone along with every raw-named entry below it.
    QVERIFY(!rawEntryExists(QFile::encodeName(tree)));
    QCOMPARE(readFileBytes(base + QStringLiteral("/kept/k.txt")), QByteArray("k"));
}

void tst_FileHelpers::touchFile()
{
    const QString path = m_dir.filePath(QStringLiteral("touch.txt"));
    // A missing file is not created, and the call returns false.
    QVERIFY(!tessaro::nbk::nbkqueryapi::touchFile(path));
    QVERIFY(!QFileInfo::exists(path));

    writeFile(path, "x");
    setOldTime(path);
    QVERIFY(tessaro::nbk::nbkqueryapi::touchFile(path));
    QVERIFY(QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime()) < 60);
    // The content is unchanged; only the time moves.
    QCOMPARE(readFileBytes(path), QByteArray("x"));
}

void tst_FileHelpers::existsInParentListing()
{
    const QString parent = m_dir.filePath(QStringLiteral("listing"));
    QVERIFY(QDir().mkpath(parent + QStringLiteral("/MixedCase")));
    writeFile(parent + QStringLiteral("/afile"), "");
    // Found although the case differs, since the parent listing is searched without regard to
    // case.
    QVERIFY(tessaro::nbk::nbkqueryapi::existsInParentListing(QDir(parent + QStringLiteral("/mixedcase"))));
    // A file is not found as a folder.
    QVERIFY(!tessaro::nbk::nbkqueryapi::existsInParentListing(QDir(parent + QStringLiteral("/afile"))));
    QVERIFY(!tessaro::nbk::nbkqueryapi::existsInParentListing(QDir(parent + QStringLiteral("/other"))));
    // The file system root has no parent listing, so it is not found.
    QVERIFY(!tessaro::nbk::nbkqueryapi::existsInParentListing(QDir(QStringLiteral("/"))));
}

void tst_FileHelpers::moveWithRetry_data()
{
    QTest::addColumn<bool>("targetFolderExists");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<int>("errors");
    QTest::addColumn<int>("minimumMs");

    // The move succeeds on the first attempt, with nothing reported and no wait.
    QTest::newRow("first attempt") << true << 3 << true << 0 << 0 << 0;
    // The target folder is missing, so all three attempts fail: two warnings, one final error, and
    // at least 1500 ms spent waiting between attempts.
    QTest::newRow("three failures") << false << 3 << false << 2 << 1 << 1500;
    // With zero attempts no move is tried; one error is reported and there is no wait.
    QTest::newRow("no attempt") << false << 0 << false << 0 << 1 << 0;
}

void tst_FileHelpers::moveWithRetry()
{
    QFETCH(bool, targetFolderExists);
    QFETCH(int, attempts);
    QFETCH(int, warnings);
    QFETCH(int, errors);
    QFETCH(int, minimumMs);

    const QString source = m_dir.filePath(QStringLiteral("move/source.txt"));
    writeFile(source, "m");
    const QString targetDir = m_dir.filePath(targetFolderExists ? QStringLiteral("move") : QStringLiteral("nowhere"));
    const QString target = targetDir + QStringLiteral("/target.txt");

    QVector<QueryAPIError> reported;
    QElapsedTimer timer;
    timer.start();
    const bool moved = tessaro::nbk::nbkqueryapi::moveWithRetry(source, target, attempts,
                                                                [&](const QueryAPIError& e) { reported.append(e); });
    const qint64 elapsed = timer.elapsed();

    QTEST(moved, "moved");
    QCOMPARE(QFileInfo::exists(target), moved);
    int w = 0;
    int e = 0;
    // Counted by severity; warnings must start with "Retry moving" and errors with "Failed to
    // move", each followed by both paths.
    for (const QueryAPIError& error : reported) {
        if (error.type() == QueryAPIError::SeverityWarning) {
            ++w;
            QVERIFY(QString::fromUtf8(error.what())
                        .startsWith(QStringLiteral("Retry moving ") + source + " to " + target + ": "));
        } else if (error.type() == QueryAPIError::SeverityError) {
            ++e;
            QVERIFY(QString::fromUtf8(error.what())
                        .startsWith(QStringLiteral("Failed to move ") + source + " to " + target + ": "));
        }
    }
    QCOMPARE(w, warnings);
    QCOMPARE(e, errors);
    QVERIFY2(elapsed >= minimumMs, qPrintable(QString::number(elapsed)));
    // When no retry wait is expected, the call must also return within 400 ms.
    if (minimumMs == 0)
        QVERIFY(elapsed < 400);

    // An empty reporter is allowed.
    QVERIFY(!tessaro::nbk::nbkqueryapi::moveWithRetry(m_dir.filePath("none"), target, 0, ErrorReporter()));
}

void tst_FileHelpers::reportErrorListsAndLogs()
{
    const QString logPath = m_dir.filePath(QStringLiteral("report.log"));
    // The variable is set only around the logger's construction, and logging to that file is still
    // expected, so the path is taken when the logger is made.
    qputenv("NBK_QUERY_API_LOG_FILE", logPath.toLocal8Bit());
    auto logger = std::make_unique<Logger>();
    qunsetenv("NBK_QUERY_API_LOG_FILE");

    QueryAPIErrorList errors;
    // The list receives SeverityError, while the log receives the text at warning level.
    reportError(&errors, logger.get(), QStringLiteral("disk full"), QueryAPIError::SeverityError,
                QueryAPIError::SeverityWarning);
    reportError(&errors, logger.get(), QStringLiteral("disk full"), QueryAPIError::SeverityError,
                QueryAPIError::SeverityWarning);
    // With no logger the error is only listed.
    reportError(&errors, nullptr, QStringLiteral("disk full"), QueryAPIError::SeverityInfo,
                QueryAPIError::SeverityInfo);
    // With neither list nor logger the call is still accepted.
    reportError(nullptr, nullptr, QStringLiteral("nowhere"), QueryAPIError::SeverityError,
                QueryAPIError::SeverityError);
    // The logger is destroyed before its file is read.
    logger.reset();

    // Three calls with a list give only two entries: the repeated error is listed once, while the
    // log holds it twice.
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.at(0).type(), int(QueryAPIError::SeverityError));
    QCOMPARE(errors.at(1).type(), int(QueryAPIError::SeverityInfo));
    // Logged once per call, at the log level given.
    QCOMPARE(readFileBytes(logPath).count("WARNING : disk full\n"), 2);
}

void tst_FileHelpers::readRequiredString_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("message"); // empty: nothing reported

    QTest::newRow("string") << QByteArray("{\"name\":\"x\"}") << true << true << "x"
                            << "";
    QTest::newRow("empty string") << QByteArray("{\"name\":\"\"}") << true << true << ""
                                  << "";
    // A value of the wrong type is reported even when the property is optional, and out keeps its
    // old text.
    QTest::newRow("number, optional") << QByteArray("{\"name\":5}") << false << false << "unchanged"
                                      << "error parsing file 'p.json' - required property 'name' is not a string";
    QTest::newRow("null, required") << QByteArray("{\"name\":null}") << true << false << "unchanged"
                                    << "error parsing file 'p.json' - required property 'name' is not a string";
    QTest::newRow("missing, required") << QByteArray("{}") << true << false << "unchanged"
                                       << "error parsing file 'p.json' - missing required property 'name'";
    // A missing optional property gives false and reports nothing.
    QTest::newRow("missing, optional") << QByteArray("{}") << false << false << "unchanged"
                                       << "";
}

void tst_FileHelpers::readRequiredString()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, required);
    QFETCH(QString, message);

    // A log file per row, named after the data tag.
    const QString logPath = m_dir.filePath(QStringLiteral("required-%1.log").arg(QTest::currentDataTag()));
    qputenv("NBK_QUERY_API_LOG_FILE", logPath.toLocal8Bit());
    auto logger = std::make_unique<Logger>();
    qunsetenv("NBK_QUERY_API_LOG_FILE");

    QueryAPIErrorList errors;
    QString out = QStringLiteral("unchanged");
    // The file name only appears in messages; the JSON object is what is read, and "Reading tool"
    // is the context placed before the logged text.
    const bool result = tessaro::nbk::nbkqueryapi::readRequiredString(
        QStringLiteral("p.json"), QJsonDocument::fromJson(json).object(), QStringLiteral("name"), out, required,
        &errors, logger.get(), QStringLiteral("Reading tool"));
    logger.reset();

    QTEST(result, "result");
    QTEST(out, "out");
    const QByteArray log = readFileBytes(logPath);
    if (message.isEmpty()) {
        QVERIFY(errors.isEmpty());
        QVERIFY(!log.contains("ERROR"));
    } else {
        QCOMPARE(errors.size(), 1);
        // Listed as a warning but logged at ERROR level, with the context text in front of the
        // message.
        QCOMPARE(errors.at(0).type(), int(QueryAPIError::SeverityWarning));
        QCOMPARE(QString::fromUtf8(errors.at(0).what()), message);
        QVERIFY(log.contains("ERROR   : Reading tool: " + message.toUtf8() + "\n"));
    }
}

// Builds a QCoreApplication without a GUI and runs the test object.
QTEST_GUILESS_MAIN(tst_FileHelpers)
#include "tst_filehelpers.moc"
