#pragma once

#include <QString>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Texts from manifests, reference files and ".gitmodules" become git
// arguments, folder names and paths. These checks keep them from being read
// as git options or from leading out of the folder they belong in.

enum UnsafePart { UnsafeUrl, UnsafeCommit, UnsafeName, UnsafeLocation };

// "the asset '%1' names an unsafe %2 '%3'", %2 being "URL", "commit", "name" or "location".
QString unsafeAssetText(const QString& asset, UnsafePart part, const QString& value);

// Whether `path`, taken below some folder, stays below it after ".."
// segments are resolved (a backslash counts as a separator).
bool staysBelowItsRoot(const QString& path);

// A commit is a folder name of shared and global assets: it may name a
// branch with "/", but holds no ".." segment and begins with no separator
// and no drive.
bool isSafeCommitPath(const QString& commit);

// Git would read a text that begins with "-" as an option.
bool looksLikeOption(const QString& text);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
