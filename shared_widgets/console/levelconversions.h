#pragma once

#include <QVector>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// Conversions between the toolkit's logging levels, asset location kinds,
// BSP generations and BSP formats and the environment library's values.

// The shared environment's initial logging level.
int defaultLoggingLevel();
// A toolkit logging level as the environment's factories take it: 2 gives 0,
// 3 and 5 give 1, anything else 2.
int toLibraryLevel(int level);
// Back again: 0 gives 2, 1 gives 3, 2 gives 5, anything else INT_MAX.
int fromLibraryLevel(int level);
// Whether a step of that level is relayed under the maximum level.
bool isLevelShown(int level, int maxLevel);
// Whether an asset location kind is the shared one (1).
bool isSharedLocation(int kind);
// Whether any BSP generation of the codes belongs to an allowed class: 1 to 3
// when lowClass is on, 4 and above when highClass is on.
bool matchesCodeClasses(const QVector<int>& codes, bool lowClass, bool highClass);
// The switch for a BSP folder's format: 0 gives first, 1 second, else false.
bool flagForKind(int kind, bool first, bool second);

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
