#!/usr/bin/env bash
# Builds the application and starts it.
#   scripts/run.sh          the production build (VESPERA_APP_HOST as configured)
#   scripts/run.sh --demo   a build for localhost, against the tests' stand-in server
# Without a display it runs under Xvfb and writes a screenshot to build/screenshot.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

preset=default
if [ "${1:-}" = "--demo" ]; then
  preset=demo
  bash scripts/make-test-cert.sh
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
app="build/$preset/src/app/vespera"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [ "$preset" = demo ]; then
  python3 tests/e2e/standin.py --cert build/test-cert/cert.pem --key build/test-cert/key.pem &
  pids+=("$!")
  sleep 1
fi

if [ -z "${DISPLAY:-}" ]; then
  display=":$((90 + RANDOM % 100))"
  Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=("$!")
  sleep 1
  export DISPLAY="$display"
  "$app" &
  app_pid=$!
  pids+=("$app_pid")
  sleep "${RUN_SECONDS:-8}"
  import -window root build/screenshot.png 2>/dev/null || /usr/bin/import -window root build/screenshot.png
  echo "No display: ran under Xvfb; screenshot in build/screenshot.png"
else
  "$app"
fi
