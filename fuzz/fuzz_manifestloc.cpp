// Feeds arbitrary bytes to the reader of the user's manifest list
// ("manifest.loc"). Beyond crashes, leaks and undefined behaviour it checks
// that every entry is one whole, non-comment line of the text.

#include "manifests/manifestlocentry.h"

#include <QByteArray>
#include <QDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using tessaro::nbk::nbkqueryapi::ManifestLocEntry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QVector<ManifestLocEntry> entries = ManifestLocEntry::parseList(input, QDir(QStringLiteral("/base")));
    if (entries.size() > input.count('\n') + input.count('\r') + 1) {
        std::fprintf(stderr, "more entries than lines\n");
        std::abort();
    }
    for (const ManifestLocEntry& entry : entries) {
        if (entry.text.isEmpty() || entry.text.startsWith(QLatin1Char('#')) || entry.text.contains(QLatin1Char('\n'))) {
            std::fprintf(stderr, "not an entry line: '%s'\n", qPrintable(entry.text));
            std::abort();
        }
    }
    return 0;
}
