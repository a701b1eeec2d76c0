// Feeds arbitrary bytes, as a library's "devicesupport.xml", to the reader
// of its display name. The answer is the folder's name unless a
// DeviceSupportLibrary element names it; nothing may crash, leak or hang.

#include "app_framework/utilities/supportlibrary.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

using namespace nimbar::config_toolkit;

namespace {

const QDir& folder()
{
    static const QDir dir = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.debug=false"));
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/fuzz_devicesupportxml-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return QDir(QString::fromLocal8Bit(pattern));
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QFile file(folder().filePath(deviceSupportFileName()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
        std::abort();
    file.close();
    const QString name = deviceSupportLibraryName(folder());
    // Without the element the folder's own name.
    if (!input.contains("DeviceSupportLibrary") && name != folder().dirName())
        std::abort();
    return 0;
}
