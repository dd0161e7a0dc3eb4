#!/usr/bin/env bash
# Builds the optimised kit and starts the main program, LumivaneSampleWX.
# The program is a desktop program: without a display it cannot start, so
# the script says so before it builds anything (after the setup step, which
# also installs the virtual X server it suggests).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "LumivaneSampleWX needs a display, and none is set (DISPLAY, WAYLAND_DISPLAY)." >&2
  echo "To run it on a virtual X server:" >&2
  echo "    xvfb-run -a ./scripts/run.sh" >&2
  exit 1
fi

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"

exec "$build/samples/full/LumivaneSampleWX" "$@"
