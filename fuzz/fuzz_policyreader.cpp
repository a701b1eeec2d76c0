// Feeds arbitrary bytes to the policy reader. Beyond crashes, leaks and
// undefined behaviour it checks that a policy the reader accepts is written
// as a policy it accepts again, and that writing is stable from then on.

#include "policy_model/vxconfiguration.h"
#include "policy_model/vxpolicyreader.h"
#include "policy_model/vxpolicywriter.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using nimbar::security::VxConfiguration;

namespace {

QByteArray write(const VxConfiguration& configuration)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const auto result = nimbar::security::writePolicyFile(configuration, buffer, QStringLiteral("fuzz.json"));
    if (result.isFailure()) {
        std::fprintf(stderr, "write failed after a successful read: %s\n", qPrintable(result.message()));
        std::abort();
    }
    return buffer.data();
}

bool read(VxConfiguration& configuration, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return nimbar::security::readPolicyFile(configuration, buffer, QStringLiteral("fuzz.json")).isSuccess();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One configuration per input: a failed read leaves a partial state by design.
    VxConfiguration configuration(1, 40, 0);
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (!read(configuration, input))
        return 0;

    const QByteArray first = write(configuration);
    VxConfiguration again(1, 40, 0);
    if (!read(again, first)) {
        std::fprintf(stderr, "the written policy does not read back\n%s\n", first.constData());
        std::abort();
    }
    const QByteArray second = write(again);
    if (second != first) {
        std::fprintf(stderr, "writing is not stable\n--- first\n%s\n--- second\n%s\n", first.constData(),
                     second.constData());
        std::abort();
    }
    return 0;
}
