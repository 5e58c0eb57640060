#!/usr/bin/env bash
# Makes the self-signed certificate of the tests' stand-in server (for localhost and 127.0.0.1),
# once, in build/test-cert/. The test and demo builds embed it and trust it for those hosts only.
set -euo pipefail
dir="${1:-$(cd "$(dirname "$0")/.." && pwd)/build/test-cert}"
[ -s "$dir/cert.pem" ] && [ -s "$dir/key.pem" ] && exit 0
mkdir -p "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -keyout "$dir/key.pem" -out "$dir/cert.pem" >/dev/null 2>&1
