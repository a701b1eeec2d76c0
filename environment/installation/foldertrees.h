#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <functional>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class QueryAPIError;

// Copies the tree below `source` into `target` (created when missing),
// sub-folders first, then files, hidden ones included. Without `overwrite`
// an existing target file fails the copy. Copied files get the current time.
// A missing source copies nothing and succeeds; nothing is undone on failure.
//
// The walks of this file (copy, digest, file search) follow one rule for
// symbolic links: a link to a folder is never entered (one inside the tree
// names a folder taken at its own place, so a link loop ends and the tree
// counts the same with and without such links), and a link to a file is
// taken, as the file's content, only when the file is a regular one inside
// the tree. What a link names outside the tree is neither read, listed nor
// copied.
//
// With TreeLinks::AsLinks every symbolic link below `source` is made again as
// a link holding the same bytes (also a text that does not read as a file
// name) and nothing it names is copied: for trees from outside (downloads),
// whose links may lead anywhere.
//
// Only regular files are read: a FIFO, socket or device below `source` (or
// a link to one, with TreeLinks::Follow) is left out in both modes, and the
// rest of the copy goes on. Opening a FIFO would wait for a writer that may
// never come.
//
// With TreeLinks::Follow, `leftOutLinks` (when given) receives every link
// the copy left out (links to folders, links to anything but a regular file
// inside the tree, links that lead nowhere), each once by its path inside
// `source`, in walk order.
//
// A copy never writes through a link below `target` that leads out of it:
// when a sub-folder of `source` would be copied into a link that leads out
// of `target` or nowhere, nothing at all is copied, the result is false and
// `refusedLinks` (when given) receives those links by their paths inside
// `target`. A link that leads to a place inside `target` is copied into as
// the folder it names. A file copied onto a link replaces the link (never
// what it names) when overwriting, and fails the copy as any existing file
// does otherwise.
//
// Names that do not read: Qt reads file names in the locale's encoding and
// no QDir listing shows an entry whose name does not read in it (on Linux,
// one that is not UTF-8). The copy, the digest and the removal list their
// folders by bytes as well, so that no such entry is passed over unseen. A
// copy that would have to copy one (any but a FIFO, socket or device)
// copies nothing at all: the result is
// false and `unreadableNames` (when given) receives them by their paths
// inside `source`, each such name as shownName (nametexts.h) shows it
// (invalid bytes as \xHH). With TreeLinks::Follow a link whose name does not read is left
// out instead, and comes last in `leftOutLinks`, shown the same way.
enum class TreeLinks { Follow, AsLinks };
bool copyDirectory(const QDir& source, const QDir& target, bool overwrite, TreeLinks links = TreeLinks::Follow,
                   QStringList* leftOutLinks = nullptr, QStringList* refusedLinks = nullptr,
                   QStringList* unreadableNames = nullptr);

// How many links or entries the messages below name before they only count.
constexpr int kLeftOutLinksNamed = 20;

// The text of the WARNING that tells the user which links a copy of `source`
// into `target` left out (`links` as copyDirectory gave them, each name
// shown escaped); empty when there are none.
QString leftOutLinksWarning(const QString& source, const QString& target, const QStringList& links);

// The text of the ERROR that tells the user which links below `target` made
// copyDirectory refuse a copy of `source` (`links` as it gave them, each
// name shown escaped); empty when there are none.
QString refusedLinksError(const QString& source, const QString& target, const QStringList& links);

// The text of the ERROR that tells the user which entries of `source`, whose
// names do not read, made copyDirectory refuse a copy into `target` (`names`
// as it gave them, named as the links above); empty when there are none.
QString unreadableNamesError(const QString& source, const QString& target, const QStringList& names);

// The entries below `dir` whose names do not read (see copyDirectory), in
// the folders the walks enter, by their paths inside `dir` as copyDirectory
// gives them; links among them only `withLinks`. FIFOs, sockets and devices,
// which no copy takes, are not among them.
QStringList unreadableNamesBelow(const QDir& dir, bool withLinks = true);

// Lower-case hex MD5 over the contents of every non-hidden file of the tree,
// in case-insensitive name order; names, sizes and times do not count. Links
// follow the rule of copyDirectory; with TreeLinks::AsLinks a link adds the
// bytes of its target text and is never entered. A non-hidden entry whose name does not
// read (see copyDirectory) comes after the rest of its folder and adds its
// name's bytes and then what it holds: a file its contents, a link its
// target text (never followed), a folder its non-hidden entries in the byte
// order of their names, whatever their names. A tree without such entries
// keeps the digest it always had.
QString directoryMd5(const QDir& dir, TreeLinks links = TreeLinks::Follow);

// Sets the modification time of an existing file to now; never creates it.
bool touchFile(const QString& path);

// Whether the folder's parent lists a sub-folder of its name, ignoring case.
bool existsInParentListing(const QDir& dir);

// Writes the folder's full listing to the standard error stream (diagnostics).
void printDirectoryListing(const QDir& dir);

using ErrorReporter = std::function<void(const QueryAPIError&)>;

// Whether `name` is one path component that stays where it is put: not
// empty, not "." or "..", and holding neither "/" nor a backslash (a separator on
// Windows, so a name from one platform cannot climb out on the other).
bool isPlainName(const QString& name);

// The canonical path of the deepest part of `path` (made absolute and clean)
// that exists, with the parts below it that do not exist appended: where a
// folder still to be made will be, whatever links lie on the way. Empty when
// that part is a link that leads nowhere.
QString canonicalOfDeepestPart(const QString& path);

// Whether `path` (absolute, or relative to `root`) lies below `root`, never
// at it. Checked twice: after QDir::cleanPath, so ".." segments cannot climb
// out, and by the canonical path of the deepest part of `path` that exists,
// so no symbolic link on the way leads out either. A link that leads nowhere
// counts as leading out.
bool resolvesInside(const QString& path, const QString& root);

// Removes `path` and everything below it without following symbolic links:
// a link, at the top or inside, goes as a link and what it names stays.
// (QDir::removeRecursively on a link to a folder empties the linked folder.)
// Every entry goes by the bytes of its name, also one whose name does not
// read (see copyDirectory). True when nothing is left; a path that does not
// exist counts as removed.
bool removeTreeNoFollow(const QString& path);

// The regular files below `dir` (hidden ones included) whose names match the
// wildcard `pattern`, as absolute paths, each folder's entries in name order.
// Links follow the rule of copyDirectory: a link to a parent ends instead of
// walking for ever, and nothing outside `dir` is listed.
QStringList filesBelow(const QDir& dir, const QString& pattern);

// Renames `source` to `target`, up to `attempts` times with 500 ms pauses,
// telling `reporter` (may be empty) of each retry and of the final failure.
// Sleeps the calling thread.
bool moveWithRetry(const QString& source, const QString& target, int attempts, const ErrorReporter& reporter);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
