#pragma once

#include <QString>
#include <QUrl>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Where the local content store keeps the mirror of a repository, relative
// to its "git" folder: "<sha1 of the parent URL>/<name>.git", lower case.
// URLs that differ only in case, a ".git" suffix, trailing slashes, query,
// fragment or password share a mirror. Empty when the URL has no mirror:
// a scheme other than http, https, git and ssh, no path, or a last segment
// that decodes to more than one plain folder name ("..", "a%2Fb").
QString localRepoPath(const QUrl& url);

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
