#pragma once

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// Registers the library's resource bundle (":/manifests/empty-super-manifest.xml")
// with Qt and returns 1. Safe to call more than once.
int registerQueryApiResources();

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
