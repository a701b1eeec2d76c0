// Feeds arbitrary bytes, line by line, to the ".vxignore" line rule. Beyond
// crashes it checks that an invalid line names nothing and that a line
// without the asset macro names itself, trimmed.

#include "environment/applications/ignorefile.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tessaro::nbk::nbkqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const auto assetPath = [](const QString& name) {
        return name.startsWith(QLatin1Char('a')) ? QStringLiteral("/assets/") + name : QString();
    };
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        bool invalid = false;
        const QString path = expandIgnoreLine(line, assetPath, &invalid);
        const QString trimmed = line.trimmed();
        const bool plain = !trimmed.contains(QStringLiteral("$(SEARCH_")) && !trimmed.startsWith(QLatin1Char('#'));
        if ((invalid && !path.isEmpty()) || (plain && path != trimmed)) {
            std::fprintf(stderr, "unexpected expansion of an ignore line\n");
            std::abort();
        }
    }
    return 0;
}
