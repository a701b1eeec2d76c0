// Feeds arbitrary bytes, read as UTF-8, as one output line to the severity
// classifiers and the status console's text tests. Run with a short
// per-input time limit (-timeout=1): a pattern that backtracks on some line
// is a finding. Also checks that the prefix tests agree with the classifier,
// that the console's search of the case-folded line finds what a
// case-insensitive search finds, and that cleaning a line for
// classification never makes it longer.

#include "shared_widgets/console/lineseverity.h"
#include "testsupport/toolkit/silentconsole.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace tessaro::nbk::shared_toolkit;
using vxtest::SilentConsole;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QString rest;
    const std::optional<int> prefix = classifyLinePrefix(line, &rest);
    const std::optional<int> anywhere = classifyLine(line);
    if (hasErrorPrefix(line) != (prefix == 4) || hasWarningPrefix(line) != (prefix == 3)
        || hasInfoPrefix(line) != (prefix == 2))
        std::abort();
    if ((prefix && (rest.size() > line.size())) || (!prefix && rest != line))
        std::abort();
    if (prefix && *prefix != 2 && anywhere != prefix)
        std::abort();

    static SilentConsole console;
    const QString clean = console.cleanForClassification(line);
    if (clean.size() > line.size())
        std::abort();
    console.isErrorText(line);
    const bool warning = line.contains(QLatin1String("warning"), Qt::CaseInsensitive) && prefix != 4 && prefix != 2;
    if (console.isWarningText(line) != warning)
        std::abort();
    console.isSuccessText(line);
    console.isErrorText(clean);
    console.isWarningText(clean);
    console.isSuccessText(clean);
    return 0;
}
