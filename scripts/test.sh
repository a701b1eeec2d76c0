#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/deps.sh"
# openssl makes the throw-away certificate of the HTTPS test server.
sentrel_install_deps openssl
build="${SENTREL_BUILD_DIR:-$root/build/asan}"
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DSENTREL_SANITIZE=ON
cmake --build "$build" -j "$(sentrel_jobs)"
cd "$build"
status=0
ctest --output-on-failure -j "$(sentrel_jobs)" || status=$?
if [ -d "$build/artifacts/screens" ]; then
  echo "Screenshots: $build/artifacts/screens"
fi
exit "$status"
