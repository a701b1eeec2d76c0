// Feeds arbitrary bytes, as the output of "ambrel --config list", to the
// proxy client's parser. Beyond crashes, leaks and undefined behaviour it
// checks that parsed settings written out as ambrel prints them read back
// the same, and that the proxy URL checks take whatever was read.

#include "shared_widgets/proxy/proxysettings.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace tessaro::nbk::shared_toolkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ProxySettings settings;
    if (!parseAmbrelConfigList(output, &settings))
        return 0;
    isValidProxyUrl(settings.proxy);
    parseProxyUrl(QString::fromStdString(settings.proxy));

    const QByteArray printed = "mode: " + QByteArray(proxyModeName(settings.mode).data()) + "\nproxy: "
        + QByteArray::fromStdString(settings.proxy) + "\n";
    ProxySettings again;
    if (!parseAmbrelConfigList(printed, &again) || again.mode != settings.mode || again.proxy != settings.proxy)
        std::abort();
    return 0;
}
