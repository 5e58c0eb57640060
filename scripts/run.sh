#!/usr/bin/env bash
# Builds the application and starts it.
#   scripts/run.sh                 against the local stand-in of the hosted application
#                                  (a build for localhost that trusts the stand-in's certificate)
#   scripts/run.sh --host HOST     a production build for the hosted application at HOST
# Without a display it runs under Xvfb for RUN_SECONDS (default 8) and writes a screenshot to
# build/screenshot.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

host=""
if [ "${1:-}" = "--host" ]; then
  host="${2:?--host needs a host name}"
fi

if [ -z "$host" ]; then
  preset=demo
  bash scripts/make-test-cert.sh
  cmake --preset demo >/dev/null
else
  preset=default
  cmake --preset default "-DVESPERA_APP_HOST=$host" >/dev/null
fi
cmake --build --preset "$preset" -j "$(nproc)"
app="build/$preset/src/app/vespera"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [ "$preset" = demo ]; then
  python3 tests/e2e/standin.py --cert build/test-cert/cert.pem --key build/test-cert/key.pem &
  pids+=("$!")
  sleep 1
  kill -0 "${pids[0]}" 2>/dev/null || { echo "the stand-in server could not start (is port 443 taken?)" >&2; exit 1; }
fi

if [ -z "${DISPLAY:-}" ]; then
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=("$!")
  read -r -t 10 number <&"$fd"
  export DISPLAY=":$number"
  "$app" &
  pids+=("$!")
  sleep "${RUN_SECONDS:-8}"
  /usr/bin/import -window root build/screenshot.png
  echo "No display: ran under Xvfb for ${RUN_SECONDS:-8} s; screenshot in build/screenshot.png"
else
  "$app"
fi
