#pragma once

#include "environment/installation/operatingmode.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Which content source wins. Every manifest carries the precedence of the
// source whose super-manifest named it, and so do its groups and items:
// the user's "manifest.loc" (Local), each pack's "manifest.xml" (Pack) and the
// system super-manifest of the operating mode (System; in Local Content mode
// that is the local content set). A higher precedence wins every conflict;
// equal precedences discard or exclude what conflicts.
//
// The rules between groups live in one place, ManifestDbMaker::addGroup (and
// its Local Content rule); ManifestGroup::mergeItem decides between two
// versions of one group. The loader only tags each source and, in Local
// Content mode, skips the remote manifests a pack names.
enum OriginPrecedence : int {
    SystemPrecedence = 0,
    PackPrecedence = 1,
    LocalPrecedence = 2,
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
