#!/usr/bin/env bash
# Installs what is missing, builds Sentrel (release) and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/deps.sh"
sentrel_install_deps
build="${SENTREL_BUILD_DIR:-$root/build/release}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSENTREL_TESTS=OFF
cmake --build "$build" -j "$(sentrel_jobs)"
exec "$build/policy_app/sentrel" "$@"
