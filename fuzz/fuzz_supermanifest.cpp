// Feeds arbitrary bytes, decoded as UTF-8 as the manifest loader decodes a
// download, to the super-manifest reader. Beyond crashes, leaks and undefined
// behaviour it checks that a failed parse names no manifest and that every
// entry names one.

#include "manifests/supermanparser.h"

#include <QByteArray>
#include <QDir>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using tessaro::nbk::nbkqueryapi::SuperManifestEntry;
using tessaro::nbk::nbkqueryapi::SuperManParser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    SuperManParser parser(nullptr, QDir(), QString::fromUtf8(input),
                          QUrl(QStringLiteral("https://host.invalid/sm.xml")));
    const bool success = parser.parse();
    if (!success && !parser.entries().isEmpty()) {
        std::fprintf(stderr, "entries from a failed parse\n");
        std::abort();
    }
    for (const SuperManifestEntry& entry : parser.entries()) {
        if (entry.manifestUrl.isEmpty()) {
            std::fprintf(stderr, "an entry without a manifest URL\n");
            std::abort();
        }
    }
    return 0;
}
