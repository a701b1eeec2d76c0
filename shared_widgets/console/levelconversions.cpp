/*
 * Translates between the toolkit's integer codes and the environment library's. It covers logging
 * levels in both directions and whether a level is relayed under a maximum. It also gives
 * yes-or-no tests for a location kind, a set of BSP generations and a folder format.
 */
#include "shared_widgets/console/levelconversions.h"

#include <climits>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

int defaultLoggingLevel()
{
    return 3;
}

int toLibraryLevel(int level)
{
    // The two mappings are not inverses: 5 goes to 1, and 1 comes back as 3.
    switch (level) {
    case 2:
        return 0;
    case 3:
    case 5:
        return 1;
    default:
        return 2;
    }
}

int fromLibraryLevel(int level)
{
    switch (level) {
    case 0:
        return 2;
    case 1:
        return 3;
    case 2:
        return 5;
    default:
        return INT_MAX;
    }
}

bool isLevelShown(int level, int maxLevel)
{
    return level <= maxLevel;
}

bool isSharedLocation(int kind)
{
    return kind == 1;
}

bool matchesCodeClasses(const QVector<int>& codes, bool lowClass, bool highClass)
{
    for (int code : codes) {
        if (code >= 1 && code <= 3 && lowClass)
            return true;
        if (code >= 4 && highClass)
            return true;
    }
    return false;
}

bool flagForKind(int kind, bool first, bool second)
{
    if (kind == 0)
        return first;
    if (kind == 1)
        return second;
    return false;
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
