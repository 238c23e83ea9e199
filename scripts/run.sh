#!/usr/bin/env bash
# Starts Corvanta; without an X display it runs inside a virtual X server (Xvfb).
set -euo pipefail
binary="$1"
if [[ -z "${DISPLAY:-}" ]]; then
  echo "run: no X display found; starting Corvanta inside a virtual X server (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$binary"
fi
exec "$binary"
