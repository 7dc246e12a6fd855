#!/bin/bash
# Regenerates Divanel's raster artwork from the two SVG sources beside this script:
#   therapist.svg      -> therapist.jpg (576 x 437 baseline JFIF JPEG, 3-component YCbCr)
#   icons/divanel.svg  -> divanel.ico (one 32 x 32 image, 4 bpp, 16-colour palette, AND mask)
#                      -> icons/hicolor/<N>x<N>/apps/divanel.png for N = 16 ... 256 (RGBA)
#                      -> icons/web/divanel-192.png, divanel-512.png (the tile on transparency)
#                         and divanel-maskable-512.png (full bleed, the figure in the safe zone)
#                      -> icons/web/divanel-apple-touch-180.png (opaque, the tile colour to the corners)
# Needs only Debian tools: rsvg-convert (librsvg2-bin), ImageMagick's convert and python3's
# standard library. The generated files are kept in the repository, so a build never runs this.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
rsvg=/usr/bin/rsvg-convert
convert=/usr/bin/convert
python=/usr/bin/python3

for tool in "$rsvg" "$convert" "$python"; do
    command -v "$tool" >/dev/null || {
        echo "make-artwork.sh: missing $tool" >&2
        exit 1
    }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# --- therapist picture -------------------------------------------------------------------------
# The drawing is grayscale; -type TrueColor keeps three components so the JPEG is YCbCr, and
# -interlace none keeps it baseline. -strip drops everything but the JFIF header libjpeg writes.
"$rsvg" --width 576 --height 437 --background-color white \
    "$here/therapist.svg" --output "$work/therapist.png"
"$convert" "$work/therapist.png" -alpha remove -alpha off -colorspace sRGB -type TrueColor \
    -strip -interlace none -sampling-factor 2x2 -quality 85 "jpeg:$here/therapist.jpg"

# --- freedesktop icon theme PNGs -------------------------------------------------------------
for n in 16 32 48 64 128 256; do
    dir="$here/icons/hicolor/${n}x${n}/apps"
    mkdir -p "$dir"
    "$rsvg" --width "$n" --height "$n" "$here/icons/divanel.svg" --output "$work/icon$n.png"
    # PNG32: always RGBA, never reduced to a palette or gray image
    "$convert" "$work/icon$n.png" -strip "PNG32:$dir/divanel.png"
done

# --- the web app's icons ------------------------------------------------------------------------
# The plain ones are the tile as it is. A maskable icon is cut by the launcher to any shape that
# holds the central circle of 80 % of its width: the tile colour fills the whole square and the
# drawing, shrunk to 70 %, stays inside that circle.
web="$here/icons/web"
mkdir -p "$web"
for n in 192 512; do
    "$rsvg" --width "$n" --height "$n" "$here/icons/divanel.svg" --output "$work/web$n.png"
    "$convert" "$work/web$n.png" -strip "PNG32:$web/divanel-$n.png"
done
"$rsvg" --width 358 --height 358 "$here/icons/divanel.svg" --output "$work/maskable.png"
"$convert" -size 512x512 xc:'#2f6f7e' "$work/maskable.png" -gravity center -composite \
    -alpha off -strip "PNG24:$web/divanel-maskable-512.png"
# iOS fills transparent pixels of a home-screen icon with black and rounds the corners itself:
# the tile is laid on its own colour, so the square is opaque and the corners are the tile's.
"$rsvg" --width 180 --height 180 "$here/icons/divanel.svg" --output "$work/touch.png"
"$convert" -size 180x180 xc:'#2f6f7e' "$work/touch.png" -composite \
    -alpha off -strip "PNG24:$web/divanel-apple-touch-180.png"

# --- Windows icon: 32 x 32, 4 bpp ----------------------------------------------------------------
# The mask comes from the alpha channel (opaque from 50 %). The colour image is laid on the tile
# colour, so half-covered edge pixels keep the tile hue, and is then mapped without dithering onto
# a fixed palette: the icon's eight flat colours, the outline half-blended with six of them, and
# skin lightened towards the lens white. Edges stay crisp instead of picking up stray hues.
palette=(
    '#2f6f7e' '#1d2327' '#e0683c' '#b44a26' '#f4c24c' '#f6d2ae' '#3b2a22' '#ffffff'
    '#264952' '#7e4531' '#683626' '#887239' '#897a6a' '#8e9193' '#fae8d6'
)
swatches=()
for colour in "${palette[@]}"; do
    swatches+=("xc:$colour")
done
"$convert" -size 1x1 "${swatches[@]}" +append "$work/palette.png"
"$convert" "$work/icon32.png" -alpha extract -threshold 50% -depth 8 "pgm:$work/mask.pgm"
"$convert" "$work/icon32.png" -background "${palette[0]}" -alpha remove -alpha off +dither \
    -remap "$work/palette.png" -depth 8 "ppm:$work/colour.ppm"

"$python" - "$work/colour.ppm" "$work/mask.pgm" "$here/divanel.ico" <<'PY'
"""Packs a 32 x 32 PPM (<= 16 colours) and a PGM mask into a 4-bpp ICO with an AND mask."""
import struct
import sys


def read_pnm(path, magic):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maxval; '#' comments allowed between them
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1  # the single whitespace byte before the raster
    if fields[0] != magic or fields[3] != b"255":
        sys.exit(f"{path}: expected an 8-bit {magic.decode()} image")
    return int(fields[1]), int(fields[2]), data[pos:]


w, h, rgb = read_pnm(sys.argv[1], b"P6")
mw, mh, alpha = read_pnm(sys.argv[2], b"P5")
if (w, h) != (32, 32) or (mw, mh) != (32, 32):
    sys.exit("icon source must be 32 x 32")

pixels = [tuple(rgb[i:i + 3]) for i in range(0, w * h * 3, 3)]
opaque = [alpha[i] >= 128 for i in range(w * h)]
palette = sorted(set(p for p, o in zip(pixels, opaque) if o))
if len(palette) > 16:
    sys.exit(f"icon has {len(palette)} colours, at most 16 fit in 4 bpp")
index = {c: i for i, c in enumerate(palette)}
palette += [(0, 0, 0)] * (16 - len(palette))

xor_rows, and_rows = [], []
for y in reversed(range(h)):  # DIB rows are stored bottom-up
    row = pixels[y * w:(y + 1) * w]
    mask = opaque[y * w:(y + 1) * w]
    nibbles = [index[p] if o else 0 for p, o in zip(row, mask)]
    xor_rows.append(bytes((nibbles[x] << 4) | nibbles[x + 1] for x in range(0, w, 2)))  # 16 B
    bits = 0
    for x in range(w):
        bits = (bits << 1) | (0 if mask[x] else 1)  # 1 = transparent
    and_rows.append(bits.to_bytes(4, "big"))  # 32 bits = 4 B, already a multiple of 4

xor = b"".join(xor_rows)
andmask = b"".join(and_rows)
header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 4, 0, len(xor) + len(andmask), 0, 0, 16, 0)
colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
image = header + colours + xor + andmask

icondir = struct.pack("<HHH", 0, 1, 1)
entry = struct.pack("<BBBBHHII", w, h, 16, 0, 1, 4, len(image), 6 + 16)
with open(sys.argv[3], "wb") as out:
    out.write(icondir + entry + image)
PY

echo "make-artwork.sh: wrote therapist.jpg, divanel.ico, the hicolor and the web PNGs in $here"
