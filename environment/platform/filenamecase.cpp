/*
 * Picks the case rule at compile time from the target platform; the value never changes at run
 * time.
 */
#include "environment/platform/filenamecase.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

Qt::CaseSensitivity fileNameCaseSensitivity()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
