#!/usr/bin/env bash
# Renders every bundle icon from icons/source.mvg (Magick Vector Graphics, 1024 x 1024):
# icons/32x32.png, 128x128.png, 128x128@2x.png (256 x 256), icon.icns and icon.ico.
# Every pixel is opaque. The output carries no dates, so running it again changes nothing.
# Needs ImageMagick 6 (/usr/bin/convert) and icnsutils (png2icns).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ICONS="$ROOT/icons"
CONVERT=/usr/bin/convert
PNG2ICNS=/usr/bin/png2icns
for tool in "$CONVERT" "$PNG2ICNS"; do
  [ -x "$tool" ] || { echo "make-icons: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# One thread, no metadata chunks: the same source gives the same bytes.
IM=("$CONVERT" -limit thread 1)
STRIP=(-strip -define png:exclude-chunks=date,time,tEXt,zTXt,iTXt -define png:compression-level=9)

"${IM[@]}" mvg:"$ICONS/source.mvg" -alpha off "$WORK/master.png"

# render <size> <output>: a square RGBA PNG with alpha 255 everywhere.
render() {
  "${IM[@]}" "$WORK/master.png" -filter Lanczos -resize "$1x$1" -alpha off -alpha opaque \
    -depth 8 "${STRIP[@]}" "PNG32:$2"
}

render 32 "$ICONS/32x32.png"
render 128 "$ICONS/128x128.png"
render 256 "$ICONS/128x128@2x.png"

for size in 16 32 48 128 256 512 1024; do
  render "$size" "$WORK/icns-$size.png"
done
"$PNG2ICNS" "$ICONS/icon.icns" "$WORK"/icns-{16,32,48,128,256,512,1024}.png >/dev/null

for size in 16 24 32 48 64 256; do
  render "$size" "$WORK/ico-$size.png"
done
"${IM[@]}" "$WORK"/ico-{16,24,32,48,64,256}.png "${STRIP[@]}" "$ICONS/icon.ico"
