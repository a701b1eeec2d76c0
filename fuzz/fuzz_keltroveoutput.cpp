// Feeds arbitrary bytes to the parsers of Keltrove's output. The first byte
// picks the parser (version line, device row, probe line), the rest is the
// line. Beyond crashes, leaks and undefined behaviour it checks what each
// parser promises about its result.

#include "policy_app/keltrove/keltroveoutput.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using nimbar::security::KeltroveOutput;

namespace {

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray line(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    switch (data[0] % 3) {
    case 0:
        if (const auto version = KeltroveOutput::versionFromLine(line)) {
            if (!line.contains(':'))
                fail("a version from a line without ':'");
            KeltroveOutput::isOlderThanMinimum(*version);
        }
        break;
    case 1: {
        const KeltroveOutput::DeviceRow row = KeltroveOutput::deviceRowFromLine(line);
        if (row.kind != KeltroveOutput::DeviceRow::Kind::Unrecognized && row.text.count(QLatin1Char('|')) != 3)
            fail("a device row without exactly four fields");
        break;
    }
    default:
        if (const auto probe = KeltroveOutput::probeFromLine(line)) {
            if (probe->id.contains(QLatin1Char(' ')) || probe->id.contains(QLatin1Char('\t')))
                fail("a probe id with a separator in it");
        }
        break;
    }
    return 0;
}
