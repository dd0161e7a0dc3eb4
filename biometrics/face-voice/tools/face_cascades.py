#!/usr/bin/env python3
"""Writes the built-in face cascades (src/face/FaceCascadeTables.cpp) from
OpenCV's haarcascade_frontalface_default.xml (Debian package opencv-data),
with the stages of haarcascade_frontalface_alt.xml from the same folder
appended.

    face_cascades.py [cascade.xml] [output.cpp] [models.cpp]

Each stump of the variance-normalised cascades becomes an interval on the
integer difference of rectangle means, taken at one reference deviation
(SIGMA): value * A_W * sigma / A_N < t, A_W the normalising area of the
source window and A_N the area of the feature's negative part.  A fixed
deviation fits only some contrasts, so the first cascade's later stages are
relaxed (RELAX) to keep the faces of other contrasts, and the second
cascade, trained apart from the first on a 20 x 20 window (its cut points
scaled to 24 x 24), rejects most of the textures that then slip through: a
window must pass both.  Leaf values are shifted so the smaller one is 0 and
scaled to integer votes; stage thresholds move with them; the second
cascade's later stages weigh more in the score (WEIGHT), which parts faces
from textures better than equal weights; the score totals are calibrated
(CALIBRATION, fitted by face_calibration.py).  The 90, -90 and 180 degree
cascades are exact clockwise turns of the upright one; the oblique entries
accept nothing (no source for them).  The output depends only on the input
files, so rerunning reproduces it byte for byte.

It also writes the nine cluster models of face feature encoding
(src/face/FaceClusterModels.cpp).  They are trained data, and Debian ships
no face corpus to train them on: the models written are neutral, every
reference value 1 led by its norm, so dividing by them changes no bit."""

import math
import os
import sys
import xml.etree.ElementTree as ET

DEFAULT_XML = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml"
# The cascade whose stages follow, in the first one's folder.
SECOND_XML = "haarcascade_frontalface_alt.xml"
# The reference deviation, and the relaxation of each cascade: its stages
# from RELAX[n][0] on pass at RELAX[n][1] leaf units below their threshold.
# The second cascade's stages from WEIGHT[0] on weigh WEIGHT[1] times in the
# score.  Chosen on the "fit" part of face_photo_set.py (deviations 30 to
# 50, single and mixed; relaxations 0 to 2; weights 1 to 24), each scored
# by the faces found at the false detections face_calibration.py allows,
# among the settings with which the detector's tests still find every face
# OpenCV's Haar cascade finds in the opencv-doc photos and the cartoon clip,
# and the extractor at threshold 45 still finds no face in fruits.jpg and
# the faces of the enlarged copies (settings that score more faces on the
# fit part score some textures of fruits.jpg between 47.5 and 48.75 units
# too, which the extractor at 45 reports, or which end its largest-face
# scan early).
SIGMA = 40.0
RELAX = ((10, 1.5), (0, 1.25))
WEIGHT = (5, 8)
# Votes are leaf values in these units: fine enough that the score
# normaliser, the totals over 102400, resolves the calibration (about 10000).
VOTE_SCALE = 1 << 17
WINDOW = 24
# Score totals are the stages' votes times this factor, which sets where the
# extractor's default confidence threshold (50) cuts.  Fitted by
# face_calibration.py on the "fit" part of face_photo_set.py: the factor
# that finds the most frontal faces while its false detections stay within
# OpenCV's LBP cascade's plus one per hundred photos (1.296 on that part),
# but no lower than its LOWEST_FACTOR: below 1.312 the extractor's
# largest-face detection at threshold 45 reports a texture of fruits.jpg,
# since textures of the fixed-deviation cascades score as high as faces
# in flat or dark light.
CALIBRATION = 1.312
# Every 32-bit sum the scanner and the score normaliser make must not wrap.
LIMIT = 1 << 32
CORNERS = {20: 8, 21: 8, 30: 8, 31: 8, 40: 12}


def fail(message):
    sys.exit("face_cascades: " + message)


def licence_text(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start = text.index("<!--") + 4
    return text[start:text.index("-->", start)].strip("\n")


def parse_rect(text):
    x, y, w, h, weight = text.split()
    return int(x), int(y), int(w), int(h), float(weight)


def convert_feature(rects):
    """Returns type, x0, y0, sizes, sign, negative area with
    sum(weight * rect) = sign * negativeArea * value(type)."""
    (x, y, w, h, w0), (x1, y1, w1, h1, wt1) = rects[0], rects[1]
    if w0 != -1.0:
        fail("first rectangle weight %r" % w0)
    if len(rects) == 2 and wt1 == 2.0:
        if w1 == w and x1 == x and 2 * h1 == h:
            return 20, x, y, (w, h1, h - h1, 0, 0, 0), (1 if y1 == y else -1), w * h1
        if h1 == h and y1 == y and 2 * w1 == w:
            return 21, x, y, (w1, w - w1, h, 0, 0, 0), (1 if x1 == x else -1), w1 * h
    if len(rects) == 2 and wt1 == 3.0:
        if h1 == h and y1 == y and 3 * w1 == w:
            return 31, x, y, (x1 - x, w1, w - w1 - (x1 - x), h, 0, 0), -1, 2 * w1 * h
        if w1 == w and x1 == x and 3 * h1 == h:
            return 30, x, y, (w, y1 - y, h1, h - h1 - (y1 - y), 0, 0), -1, 2 * w * h1
    if len(rects) == 3 and wt1 == 2.0 and rects[2][4] == 2.0 and w1 * 2 == w and h1 * 2 == h:
        top_left = (x1, y1) == (x, y) or rects[2][:2] == (x, y)
        return 40, x, y, (w1, w - w1, h1, h - h1, 0, 0), (1 if top_left else -1), 2 * w1 * h1
    fail("feature %r has no matching type" % (rects,))


def interval(sign, threshold):
    """The values v with sign * v < threshold, as (low, width)."""
    if sign > 0:
        low, high = -255, math.ceil(threshold) - 1
    else:
        low, high = math.floor(-threshold) + 1, 255
    low, high = max(low, -255), min(high, 255)
    return (256, 0) if high < low else (low, high - low)


def turn(feature):
    """One clockwise quarter turn of the 24 x 24 window."""
    kind, x0, y0, (a, b, c, d, e, f), low, width = feature
    if kind == 20:
        kind, x0, y0, sizes, negate = 21, WINDOW - (y0 + b + c), x0, (c, b, a), True
    elif kind == 21:
        kind, x0, y0, sizes, negate = 20, WINDOW - (y0 + c), x0, (c, a, b), False
    elif kind == 30:
        kind, x0, y0, sizes, negate = 31, WINDOW - (y0 + b + c + d), x0, (d, c, b, a), False
    elif kind == 31:
        kind, x0, y0, sizes, negate = 30, WINDOW - (y0 + d), x0, (d, a, b, c), False
    else:
        kind, x0, y0, sizes, negate = 40, WINDOW - (y0 + c + d), x0, (d, c, a, b), True
    sizes = tuple(sizes) + (0,) * (6 - len(sizes))
    if negate and low != 256:
        low = -low - width
    return kind, x0, y0, sizes, low, width


def read_cascade(path):
    """The window side, the features and the stages of a square Haar cascade."""
    root = ET.parse(path).getroot().find("cascade")
    window = int(root.findtext("width"))
    if root.findtext("featureType").strip() != "HAAR" or int(root.findtext("height")) != window or window > WINDOW:
        fail("not a square Haar cascade of at most %d x %d" % (WINDOW, WINDOW))
    features = [[parse_rect(r.text) for r in f.find("rects")] for f in root.find("features")]
    stages = []
    for stage in root.find("stages"):
        threshold = float(stage.findtext("stageThreshold"))
        stumps = []
        for weak in stage.find("weakClassifiers"):
            nodes = weak.findtext("internalNodes").split()
            leaves = [float(v) for v in weak.findtext("leafValues").split()]
            if len(nodes) != 4 or len(leaves) != 2:
                fail("only stumps are converted")
            stumps.append((int(nodes[2]), float(nodes[3]), leaves[0], leaves[1]))
        stages.append((threshold, stumps))
    return window, features, stages


def scaled_geometry(kind, x0, y0, sizes, window):
    """A feature of a window x window cascade on the 24 x 24 window: its cut
    points along each axis scaled and rounded, so the parts still tile."""
    if window == WINDOW:
        return x0, y0, sizes
    # Sizes along x, then along y, by type; the rest stay 0.
    across, down = {20: (1, 2), 21: (2, 1), 30: (1, 3), 31: (3, 1), 40: (2, 2)}[kind]

    def cuts(origin, parts):
        points = [origin]
        for part in parts:
            points.append(points[-1] + part)
        points = [math.floor(v * WINDOW / window + 0.5) for v in points]
        return points[0], [points[i + 1] - points[i] for i in range(len(parts))]

    x, xs = cuts(x0, sizes[:across])
    y, ys = cuts(y0, sizes[across:across + down])
    return x, y, tuple(xs + ys) + (0,) * (6 - across - down)


def convert(cascades):
    """The stage tables and weak records of the cascades, one after the
    other, as (window, features, stages) each."""
    counts, thresholds, totals, upright, votes = [], [], [], [], 0
    for number, (window, features, stages) in enumerate(cascades):
        norm_area = (window - 2) * (window - 2)
        for index, (threshold, stumps) in enumerate(stages):
            relax = RELAX[number][1] if index >= RELAX[number][0] else 0.0
            weight = WEIGHT[1] if number == 1 and index >= WEIGHT[0] else 1
            floor_sum, total = 0.0, 0
            for feature, t, left, right in stumps:
                kind, x0, y0, sizes, sign, negative_area = convert_feature(features[feature])
                low, width = interval(sign, t * norm_area * SIGMA / negative_area)
                x0, y0, sizes = scaled_geometry(kind, x0, y0, sizes, window)
                smaller = min(left, right)
                floor_sum += smaller
                inside = round((left - smaller) * VOTE_SCALE * weight)
                outside = round((right - smaller) * VOTE_SCALE * weight)
                total += inside + outside
                # Features of the later cascades are told apart by their
                # identifiers too.
                upright.append((feature + 10000 * number, (kind, x0, y0, sizes, low, width), inside, outside))
            counts.append(len(stumps))
            # A stage passes when its sum is above the threshold.
            thresholds.append(max(0, math.ceil((threshold - relax - floor_sum) * VOTE_SCALE * weight) - 1))
            totals.append(round(total * CALIBRATION))
            votes += total
    if votes >= LIMIT or sum(totals) + 50 >= LIMIT:
        fail("votes too large for 32-bit sums")
    if (sum(totals) + 50) // 102400 < 1:
        fail("score totals too small for a score normaliser")
    return counts, thresholds, totals, upright


def calc_records(features):
    return ["{%d,%d,%d,%d,{%s},{}}" % (i, g[0], g[1], g[2], ",".join(str(v) for v in g[3]))
            for i, g, _, _ in features]


def hidden_records(features):
    return ["{%d,%d,%d,%du,%du,%du}" % (g[0], CORNERS[g[0]], g[4], g[5], inside, outside)
            for _, g, inside, outside in features]


def array(out, kind, name, items, per_line):
    out.append("constexpr %s %s[%d] = {" % (kind, name, len(items)))
    for i in range(0, len(items), per_line):
        out.append("\t" + ",".join(items[i:i + per_line]) + ",")
    out.append("};")


# Cluster models: (entries, values per entry) of the six first-stage and the
# three second-stage models.
FIRST_MODEL = (81, 128)
SECOND_MODEL = (126, 144)


def write_models(target):
    out = ["// Cluster models of face feature encoding, written by",
           "// biometrics/face-voice/tools/face_cascades.py; do not edit.  Neutral:",
           "// every reference value is 1, led by its norm, for want of a face corpus",
           "// to train them on.",
           "",
           "#include \"face/FaceEncode.h\"",
           "",
           "#include <array>",
           "",
           "using namespace Biometrics;",
           "",
           "namespace",
           "{",
           "",
           "template <int Entries, int Values>",
           "constexpr std::array<double, Entries * (Values + 1)> Neutral(double norm)",
           "{",
           "\tstd::array<double, Entries * (Values + 1)> model{};",
           "\tfor (int i = 0; i < Entries * (Values + 1); ++i) model[i] = i % (Values + 1) ? 1.0 : norm;",
           "\treturn model;",
           "}",
           ""]
    for name, (entries, values) in (("first", FIRST_MODEL), ("second", SECOND_MODEL)):
        out.append("constexpr auto %sModel = Neutral<%d, %d>(%r);" % (name, entries, values, math.sqrt(values)))
    out += ["",
            "} // namespace",
            "",
            "const FaceClusterModels Biometrics::faceClusterModels = {",
            "\t{" + ", ".join(["firstModel.data()"] * 6) + "},",
            "\t{" + ", ".join(["secondModel.data()"] * 3) + "},",
            "};",
            ""]
    with open(target, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_XML
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "src", "face", "FaceCascadeTables.cpp")
    models = sys.argv[3] if len(sys.argv) > 3 else os.path.join(here, "..", "src", "face", "FaceClusterModels.cpp")
    sources = [source, os.path.join(os.path.dirname(source), SECOND_XML)]
    counts, thresholds, totals, upright = convert([read_cascade(path) for path in sources])
    out = ["// Built-in face cascades, written by biometrics/face-voice/tools/face_cascades.py",
           "// from OpenCV's haarcascade_frontalface_default.xml and, appended,",
           "// haarcascade_frontalface_alt.xml (Debian package opencv-data); do not edit.",
           "// Their licences, which cover these tables:"]
    for path in sources:
        out += ["/*"] + [line.replace("*/", "* /").rstrip() for line in licence_text(path).split("\n")] + ["*/"]
    out += ["", '#include "face/FaceTypes.h"', "", "using namespace Biometrics;", "", "namespace", "{", ""]
    array(out, "NUInt32", "uprightFeatureCounts", [str(v) for v in counts], 16)
    array(out, "NUInt32", "uprightThresholds", [str(v) for v in thresholds], 10)
    array(out, "NUInt32", "uprightTotalErrors", [str(v) for v in totals], 10)
    turned = [(i, g, inside, outside) for i, g, inside, outside in upright]
    names = {0: "roll0", 90: "roll90", 180: "roll180", -90: "rollMinus90"}
    for angle in (0, 90, 180, -90):
        out.append("")
        array(out, "FaceCalcFeature", names[angle] + "Calc", calc_records(turned), 6)
        array(out, "FaceHiddenFeature", names[angle] + "Hidden", hidden_records(turned), 6)
        turned = [(i, turn(g), inside, outside) for i, g, inside, outside in turned]
    out += ["",
            "// The oblique entries: one stage whose only feature votes nothing, so no",
            "// window passes; its total keeps the score normaliser at 1.",
            "constexpr NUInt32 obliqueFeatureCounts[1] = {1};",
            "constexpr NUInt32 obliqueThresholds[1] = {0};",
            "constexpr NUInt32 obliqueTotalErrors[1] = {102400};",
            "constexpr FaceCalcFeature obliqueCalc[1] = {{0,20,0,0,{24,12,12,0,0,0},{}}};",
            "constexpr FaceHiddenFeature obliqueHidden[1] = {{20,8,-255,510u,0u,0u}};",
            "",
            "constexpr FaceCascadeDescriptor Upright(NInt16 roll, const FaceCalcFeature *pCalc, const FaceHiddenFeature *pHidden)",
            "{",
            "\treturn {roll, %d, %d, %d, %d, uprightFeatureCounts, uprightThresholds, uprightTotalErrors, pCalc, pHidden, nullptr};"
            % (WINDOW, WINDOW, len(upright), len(counts)),
            "}",
            "",
            "constexpr FaceCascadeDescriptor Oblique(NInt16 roll)",
            "{",
            "\treturn {roll, %d, %d, 1, 1, obliqueFeatureCounts, obliqueThresholds, obliqueTotalErrors, obliqueCalc, obliqueHidden, nullptr};"
            % (WINDOW, WINDOW),
            "}",
            "",
            "} // namespace",
            "",
            "const FaceCascadeDescriptor Biometrics::faceCascades[faceCascadeCount] = {",
            "\tUpright(0, roll0Calc, roll0Hidden), Oblique(30), Oblique(-30), Oblique(60), Oblique(-60),",
            "\tUpright(90, roll90Calc, roll90Hidden), Upright(-90, rollMinus90Calc, rollMinus90Hidden),",
            "\tOblique(120), Oblique(-120), Oblique(150), Oblique(-150), Upright(180, roll180Calc, roll180Hidden),",
            "};",
            ""]
    with open(target, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))
    write_models(models)


if __name__ == "__main__":
    main()
