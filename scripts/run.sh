#!/usr/bin/env bash
# Builds the optimised kit and starts the main program, LumivaneSampleWX.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"

program="$build/samples/full/LumivaneSampleWX"
if [[ -x "$program" ]]; then
  exec "$program" "$@"
fi
echo "The kit's libraries are built in $build; the sample program is not part of the kit yet."
