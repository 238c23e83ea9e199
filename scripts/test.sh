#!/usr/bin/env bash
# Runs the whole test suite the same way everywhere: inside a virtual X server and a private
# D-Bus session, so X11 and D-Bus tests behave alike on a desktop and in CI.
set -euo pipefail
build_dir="$1"
jobs="${2:-$(nproc)}"
exec xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- \
  ctest --test-dir "$build_dir" --parallel "$jobs" --output-on-failure --no-tests=error
