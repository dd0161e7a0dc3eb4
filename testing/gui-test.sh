#!/usr/bin/env bash
# Runs one GUI test program under an X server of its own:
#     gui-test.sh PROGRAM [ARGUMENTS...]
# Xvfb picks a free display and reports it when it is ready (-displayfd);
# the program gets a fresh HOME, LANG=C.UTF-8 and the leak suppressions for
# the system libraries the toolkit loads.  The server ends with the program.
# CTest puts no time limit on the run: the program guards each of its tests
# itself, and the server's start and end here get the same per-test limit
# (KIT_TEST_TIME_LIMIT seconds, 600 by default), so a hung server fails the
# run instead of blocking it.  The test runner that CTest runs this under
# (testing/runner/) ends the server too if this script is ended first; when
# the runner ends the run (its outer bound, or asked to stop) it asks this
# script, the program and the server to end (SIGTERM) before it kills them,
# and the script then ends its server and removes its folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The limit is read as every test program reads it (testing/include/
# KitTimeLimit.h): digits only, above 0, and any value above 1000000000 s
# means no practical limit and is read as that, which read -t can take.
limit="${KIT_TEST_TIME_LIMIT:-600}"
if [[ ! "$limit" =~ ^[0-9]+$ ]]; then
  echo "KIT_TEST_TIME_LIMIT must be a whole number of seconds above 0 in digits only, not \"$limit\"" >&2
  exit 1
fi
digits="$limit"
while [[ "$digits" == 0* ]]; do digits="${digits#0}"; done
if [[ -z "$digits" ]]; then
  echo "KIT_TEST_TIME_LIMIT must be above 0 seconds, not \"$limit\"" >&2
  exit 1
fi
if ((${#digits} > 10)) || ((digits > 1000000000)); then
  limit=1000000000
else
  limit="$digits"
fi
work="$(mktemp -d)"
xvfb=
cleanup() {
  if [[ -n "$xvfb" ]]; then
    kill "$xvfb" 2>/dev/null || true
    local waited=0
    while kill -0 "$xvfb" 2>/dev/null && ((waited < limit)); do
      sleep 1
      waited=$((waited + 1))
    done
    if kill -0 "$xvfb" 2>/dev/null; then
      echo "Xvfb did not end within $limit s; it is killed" >&2
      kill -KILL "$xvfb" 2>/dev/null || true
    fi
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 143" TERM INT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
display=
read -r -t "$limit" display <"$work/display" || true
if [[ -z "$display" ]]; then
  echo "Xvfb reported no display within $limit s:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

mkdir -m 700 "$work/home" "$work/runtime"
suppressions="suppressions=$here/lsan-gui.supp"
status=0
env -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u DBUS_SESSION_BUS_ADDRESS \
  DISPLAY=":$display" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
  GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
  LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}$suppressions" \
  "$@" || status=$?
exit "$status"
