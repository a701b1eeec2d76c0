#!/usr/bin/env bash
# Installs what is missing, builds Sentrel (release) and starts it.
# Arguments go to Sentrel: [-t <device>] [policy file or project folder].
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/deps.sh"
sentrel_install_deps
build="${SENTREL_BUILD_DIR:-$root/build/release}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSENTREL_TESTS=OFF
# Only the program: the benchmarks and test-support libraries are not needed to run it.
cmake --build "$build" -j "$(sentrel_jobs)" --target sentrel

# Without a display Qt would abort; say how to run it instead.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MSG
Sentrel is built ($build/policy_app/sentrel), but there is no display to show its window.
Run it on a virtual display:
  xvfb-run -a $0 $*
or without any display (nothing is shown; the log file still is written):
  QT_QPA_PLATFORM=offscreen $0 $*
MSG
  exit 1
fi
exec "$build/policy_app/sentrel" "$@"
