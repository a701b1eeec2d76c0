// Feeds arbitrary bytes to the reader of the latest-locking history
// ("locking_commit.log"). Beyond crashes, leaks and undefined behaviour it
// checks that every pin read is a name and a commit without blanks.

#include "assets/latestlockmgr.h"

#include <QByteArray>
#include <QTextStream>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using tessaro::nbk::nbkqueryapi::LatestLockMgr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QTextStream stream(&input, QIODevice::ReadOnly | QIODevice::Text);
    const QMap<QString, QString> pins = LatestLockMgr::parseHistory(stream);
    for (auto it = pins.constBegin(); it != pins.constEnd(); ++it) {
        if (it.key().isEmpty() || it.value().isEmpty() || it.key().contains(QLatin1Char(' '))
            || it.value().contains(QLatin1Char(' ')) || it.key().contains(QLatin1Char('\n'))) {
            std::fprintf(stderr, "not a pin: '%s' '%s'\n", qPrintable(it.key()), qPrintable(it.value()));
            std::abort();
        }
    }
    return 0;
}
