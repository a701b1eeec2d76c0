// Feeds arbitrary bytes, read as UTF-8, to the error-list JSON reader.
// Beyond crashes, leaks and undefined behaviour it checks that an accepted
// list written out again reads back as the same list.

#include "environment/errors_and_log/queryapierrorlist.h"
#include "shared_widgets/console/errorlists.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace tessaro::nbk::shared_toolkit;
using tessaro::nbk::nbkqueryapi::QueryAPIErrorList;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString json = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QueryAPIErrorList list;
    if (!errorListFromJson(json, list))
        return 0;
    QueryAPIErrorList again;
    if (!errorListFromJson(errorListToJson(list), again) || again != list)
        std::abort();
    return 0;
}
