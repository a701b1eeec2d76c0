// Feeds arbitrary bytes to the reader of asset reference files (".nbk",
// ".nbkx"). Beyond crashes, leaks and undefined behaviour it checks that a
// request it accepts, unless absolute, stays below the root of its kind.

#include "assets/assetrequest.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/foldertrees.h"

#include <QByteArray>
#include <QDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tessaro::nbk::nbkqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QueryAPIErrorList errors;
    const auto request = AssetRequest::fromReferenceBytes(input, QStringLiteral("/fuzz/x.nbk"), true, &errors);
    if (!request) {
        if (errors.size() != 1) {
            std::fprintf(stderr, "a refusal without exactly one error\n");
            std::abort();
        }
        return 0;
    }
    if (request->locationKind() == LocationAbsolute)
        return 0;
    // Roots that do not exist: the containment test is then purely lexical.
    const QDir project(QStringLiteral("/nonexistent-fuzz/project")), local(QStringLiteral("/nonexistent-fuzz/libs")),
        shared(QStringLiteral("/nonexistent-fuzz/shared")), global(QStringLiteral("/nonexistent-fuzz/global"));
    const QString path = request->resolvedPath(project, local, shared, global);
    const QString root = request->rootPath(project, local, shared, global);
    if (!resolvesInside(path, root)) {
        std::fprintf(stderr, "accepted location leaves its root: '%s'\n", qPrintable(request->path()));
        std::abort();
    }
    return 0;
}
