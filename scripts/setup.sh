#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are not installed yet, then puts
# the speech recogniser's sources and model into the cache (scripts/fetch-speech-assets.sh).
# Idempotent and silent when nothing is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/packages.txt")
missing=()
for pkg in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
# npm fetches the speech recogniser's sources; a Node.js installed from elsewhere brings its own.
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]} == 0)); then
  exec bash "$here/fetch-speech-assets.sh"
fi
echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { "${sudo_cmd[@]}" apt-get update -qq && \
       "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "setup: package installation failed" >&2
  exit 1
fi
echo "setup: done"
bash "$here/fetch-speech-assets.sh"
