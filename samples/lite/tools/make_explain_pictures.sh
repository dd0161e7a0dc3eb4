#!/bin/sh
# Draws the explain pages' four pictures from one scene of our own (a wall
# and a table, a hand, a mug held in it) and writes them, as PNG bytes, into
# ../src/ExplainPictures.cpp.  Each pair is a camera frame beside what the
# learning keeps of it: the hand alone, then the mug alone, on black.
# Needs ImageMagick and python3; run it from anywhere, then commit the
# written file.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The scene at 320 x 240, as a camera of the kit's recommended format sees it.
wall='fill #C8C0B0 rectangle 0,0 319,159'
shelf='fill #9A8C78 rectangle 0,150 319,158'
table='fill #6E5A46 rectangle 0,159 319,239'
window='fill #D8E4EC rectangle 214,24 294,104 fill #B8AE9C rectangle 252,24 256,104 fill #B8AE9C rectangle 214,62 294,66'
skin='fill #E0A98A stroke #B97E62 stroke-width 1'
palm='ellipse 150,150 38,46 0,360'
fingers='stroke-linecap round stroke-width 15 stroke #E0A98A line 124,118 110,70 line 142,108 136,54 line 160,108 164,52 line 176,118 190,66 stroke-width 16 line 112,160 84,126 stroke-width 40 line 150,175 150,250'
mug='fill #C0302C stroke #7A1C1A stroke-width 1 roundrectangle 168,96 226,170 6,6 fill none stroke #C0302C stroke-width 9 ellipse 232,132 16,20 -90,90'
stripes='fill #F4F0E6 stroke none rectangle 168,114 226,121 rectangle 168,140 226,147'
thumb='fill #E0A98A stroke #E0A98A stroke-linecap round stroke-width 15 line 150,150 176,126'

scene() { convert -size 320x240 xc:black -draw "$wall" -draw "$shelf" -draw "$table" -draw "$window" "$@"; }
hand() { printf '%s %s %s' "$skin" "$palm" "$fingers"; }

scene -draw "$(hand)" "$work/hand-frame.png"
convert -size 320x240 xc:black -draw "$(hand)" "$work/hand-kept.png"
scene -draw "$(hand)" -draw "$mug" -draw "$stripes" -draw "$thumb" "$work/object-frame.png"
# The thumb in front of the mug is the hand's, so it is cut out.
convert -size 320x240 xc:black -draw "$mug" -draw "$stripes" \
	-draw "stroke black stroke-linecap round stroke-width 15 line 150,150 176,126" "$work/object-kept.png"

# The pages' sizes.
fit() { convert "$work/$1.png" -resize "$2!" -strip -define png:compression-level=9 "PNG24:$work/$1-$2.png"; }
fit hand-frame 253x204
fit hand-kept 257x199
fit object-frame 254x205
fit object-kept 236x198

python3 - "$work" "$here/../src/ExplainPictures.cpp" <<'PY'
import sys
work, out = sys.argv[1], sys.argv[2]
pictures = [("handFrame", "hand-frame-253x204"), ("handKept", "hand-kept-257x199"),
            ("objectFrame", "object-frame-254x205"), ("objectKept", "object-kept-236x198")]
lines = ["// Written by tools/make_explain_pictures.sh; do not edit.",
         '#include "ExplainPictures.h"', "", "namespace Tessivar::Samples::ExplainPictures", "{", ""]
for name, stem in pictures:
    data = open(f"{work}/{stem}.png", "rb").read()
    lines.append(f"const unsigned char {name}[{len(data)}] = {{")
    for i in range(0, len(data), 24):
        lines.append("\t" + ",".join(str(b) for b in data[i:i + 24]) + ",")
    lines.append("};")
    lines.append(f"const size_t {name}Size = sizeof {name};")
    lines.append("")
lines.append("}")
open(out, "w").write("\n".join(lines) + "\n")
PY
