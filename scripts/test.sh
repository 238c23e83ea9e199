#!/usr/bin/env bash
# Runs the whole test suite the same way everywhere: inside a virtual X server and a private
# D-Bus session, so X11 and D-Bus tests behave alike on a desktop and in CI.
set -euo pipefail
build_dir="$1"
jobs="${2:-$(nproc)}"
# Sanitizer settings for every test process (used when the build is sanitized, ignored otherwise).
# LeakSanitizer skips only the third-party caches listed in .ci/lsan.supp.
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export LSAN_OPTIONS="suppressions=${repo_root}/.ci/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- \
  ctest --test-dir "$build_dir" --parallel "$jobs" --output-on-failure --no-tests=error
