// Feeds arbitrary text as a URL to the mirror path of the local content
// store. The result must be empty or "<40 hex digits>/<one plain name>.git".

#include "assets/localrepopath.h"
#include "environment/installation/foldertrees.h"

#include <QRegularExpression>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tessaro::nbk::nbkqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString path = localRepoPath(QUrl(text, QUrl::TolerantMode));
    if (path.isEmpty())
        return 0;
    static const QRegularExpression shape(QStringLiteral("\\A[0-9a-f]{40}/(.+\\.git)\\z"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = shape.match(path);
    if (!match.hasMatch() || !isPlainName(match.captured(1))) {
        std::fprintf(stderr, "not a mirror path: '%s'\n", qPrintable(path));
        std::abort();
    }
    return 0;
}
