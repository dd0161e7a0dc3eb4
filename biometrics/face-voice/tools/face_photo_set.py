#!/usr/bin/env python3
"""Writes the frontal-face photo set that the face detector's confidence
scale is calibrated on and tested with, from the face photos Debian ships
(opencv-doc, python3-skimage, python3-matplotlib) and altered copies of
them.

    face_photo_set.py fit|test FOLDER [EVERY]

Writes FOLDER/NAME.pgm (8-bit grayscale) and FOLDER/truth.txt, one line per
image: the file name, the kind of photo, then x y w h of every face in it
(none for a photo without faces).  A face box is the square a frontal-face
cascade window takes: brows to chin, cheek to cheek.  The parts are split by
source: a photo, a person or a sheet of LFW faces is wholly in one part.
"fit" is what face_calibration.py fits the score scale on; "test" is held
out for the figures, the tests and the benchmark.  With EVERY, only every
EVERY-th source of the part is written (a quick sample of it).  The output
depends only on the installed packages, so reruns reproduce it."""

import io
import math
import os
import sys

import numpy as np
from PIL import Image, ImageEnhance, ImageFilter

OPENCV = "/usr/share/doc/opencv-doc/"
SKIMAGE = "/usr/lib/python3/dist-packages/skimage/data/"
MATPLOTLIB = "/usr/share/matplotlib/mpl-data/sample_data/"

# Photos with faces, one person each (Lena's many copies in opencv-doc are
# one source): the part, the file, the region used (None: all), the factor
# it is shown at and the faces in it, in the region's pixels before the
# factor (where OpenCV's Haar, LBP and alt2 cascades agree, checked by eye;
# photos with marks drawn on the faces are left out).
FACE_PHOTOS = [
    ("fit", OPENCV + "opencv4/html/227943776_1.jpg", None, 1, [(112, 95, 183, 183)]),
    ("fit", OPENCV + "opencv4/html/face_swapped.jpg", None, 1, [(85, 67, 137, 137)]),
    # Four lightings of one Yale face (the row above their LBP images).
    ("fit", OPENCV + "opencv4/html/lbp_yale.jpg", (0, 0, 664, 190), 1,
     [(3, 11, 163, 163), (169, 14, 158, 158), (330, 12, 167, 167), (501, 13, 158, 158)]),
    # The source panels of two filter tutorials: a face in low light, a
    # man with glasses.
    ("fit", OPENCV + "opencv4/html/05.jpg", (0, 0, 538, 512), 1, [(126, 114, 300, 300)]),
    ("fit", OPENCV + "opencv4/html/example.jpg", (0, 0, 387, 580), 1, [(25, 151, 348, 348)]),
    ("test", SKIMAGE + "astronaut.png", None, 1, [(176, 66, 95, 95)]),
    ("test", OPENCV + "opencv4/html/230501201_1.jpg", None, 1, [(113, 211, 375, 375)]),
    ("test", OPENCV + "opencv4/html/faceDetection.png", None, 1, [(207, 199, 194, 194)]),
    ("test", MATPLOTLIB + "grace_hopper.jpg", None, 1, [(155, 104, 224, 224)]),
    ("test", OPENCV + "opencv4/html/12.jpg", (0, 0, 538, 512), 1, [(114, 24, 337, 337)]),
    # An old damaged print of two people (the inpainting tutorial's input).
    ("test", OPENCV + "opencv4/html/inpaint_basics.jpg", (0, 0, 225, 168), 2, [(52, 89, 52, 52), (125, 14, 57, 57)]),
]

# Photos without faces: buildings, textures, animals, objects, charts.
EMPTY_PHOTOS = [
    OPENCV + "examples/data/" + n for n in (
        "building.jpg", "baboon.jpg", "board.jpg", "butterfly.jpg", "fruits.jpg", "home.jpg", "HappyFish.jpg",
        "aloeL.jpg", "leuvenA.jpg", "graf1.png", "starry_night.jpg", "orange.jpg", "apple.jpg", "smarties.png",
        "left01.jpg", "stuff.jpg", "aero1.jpg", "squirrel_cls.jpg", "basketball1.png", "box_in_scene.png")
] + [
    SKIMAGE + n for n in (
        "coffee.png", "chelsea.png", "rocket.jpg", "brick.png", "grass.png", "gravel.png", "coins.png", "moon.png",
        "horse.png", "hubble_deep_field.jpg", "page.png", "motorcycle_left.png", "retina.jpg", "ihc.png")
]

# LFW faces (skimage's subset, 25 x 25 crops of brows to chin): shown at
# TILE pixels, COLUMNS x ROWS to a sheet, GAP apart on a mid-grey ground.
LFW = SKIMAGE + "lfw_subset.npy"
TILE, GAP, COLUMNS, ROWS = 180, 70, 3, 2
# The cascade window holds a little less than the crop.
WINDOW_OF_TILE = 0.95


def fail(message):
    sys.exit("face_photo_set: " + message)


def gray(path):
    if not os.path.exists(path):
        fail("missing %s (install opencv-doc, python3-skimage and python-matplotlib-data)" % path)
    return Image.open(path).convert("L")


def lfw_sheets(faces):
    """Sheets of upscaled LFW faces and their boxes."""
    sheets = []
    per_sheet = COLUMNS * ROWS
    for first in range(0, len(faces), per_sheet):
        group = faces[first:first + per_sheet]
        sheet = Image.new("L", (COLUMNS * (TILE + GAP) + GAP, ROWS * (TILE + GAP) + GAP), 128)
        boxes = []
        for i, face in enumerate(group):
            tile = Image.fromarray(np.clip(face * 255 + 0.5, 0, 255).astype(np.uint8)).resize((TILE, TILE), Image.BICUBIC)
            x, y = GAP + (i % COLUMNS) * (TILE + GAP), GAP + (i // COLUMNS) * (TILE + GAP)
            sheet.paste(tile, (x, y))
            w = round(TILE * WINDOW_OF_TILE)
            boxes.append((x + TILE // 2 - w // 2, y + TILE // 2 - w // 2, w, w))
        sheets.append((sheet, boxes))
    return sheets


def empty_sheets(patches):
    """Sheets of LFW's non-face crops, upscaled the same way."""
    return [(sheet, []) for sheet, _ in lfw_sheets(patches)]


def transform_boxes(boxes, matrix):
    """Boxes after an affine map (2 x 3): the square around the mapped
    centre, of the mapped width."""
    out = []
    for x, y, w, h in boxes:
        cx, cy = x + w / 2, y + h / 2
        nx = matrix[0][0] * cx + matrix[0][1] * cy + matrix[0][2]
        ny = matrix[1][0] * cx + matrix[1][1] * cy + matrix[1][2]
        nw = w * math.hypot(matrix[0][0], matrix[1][0])
        out.append((round(nx - nw / 2), round(ny - nw / 2), round(nw), round(nw)))
    return out


def rotated(image, boxes, degrees):
    w, h = image.size
    out = image.rotate(degrees, resample=Image.BICUBIC, fillcolor=128)
    a = math.radians(degrees)
    # PIL turns counter-clockwise about the centre.
    c, s = math.cos(a), math.sin(a)
    cx, cy = w / 2, h / 2
    matrix = [[c, s, cx - c * cx - s * cy], [-s, c, cy + s * cx - c * cy]]
    return out, transform_boxes(boxes, matrix)


def scaled(image, boxes, factor):
    w, h = image.size
    out = image.resize((round(w * factor), round(h * factor)), Image.BICUBIC)
    return out, transform_boxes(boxes, [[factor, 0, 0], [0, factor, 0]])


def cropped(image, boxes, keep):
    """The centre `keep` of each side; faces cut by the edge stay only
    when most of them is left."""
    w, h = image.size
    left, top = round(w * (1 - keep) / 2), round(h * (1 - keep) / 2)
    right, bottom = left + round(w * keep), top + round(h * keep)
    out = image.crop((left, top, right, bottom))
    kept = []
    for x, y, bw, bh in boxes:
        ix = max(0, min(x + bw, right) - max(x, left))
        iy = max(0, min(y + bh, bottom) - max(y, top))
        if ix * iy >= 0.8 * bw * bh:
            kept.append((x - left, y - top, bw, bh))
        elif ix * iy > 0:
            return None
    return out, kept


def jpeg(image, quality):
    buffer = io.BytesIO()
    image.save(buffer, "JPEG", quality=quality)
    return Image.open(io.BytesIO(buffer.getvalue())).convert("L")


def gamma(image, g):
    table = [round(255 * (v / 255) ** g) for v in range(256)]
    return image.point(table)


def id_crops(image, boxes):
    """Each face cut out as in an ID photo: a square of ID_MARGIN times the
    face box (hair and shoulders cut), shown at ID_SIDE pixels; none when a
    second face would be cut or the square leaves the photo."""
    crops = []
    w, h = image.size
    for x, y, bw, bh in boxes:
        side = round(bw * ID_MARGIN)
        left, top = x + bw // 2 - side // 2, y + bh // 2 - side // 2 + round(bw * ID_DROP)
        if left < 0 or top < 0 or left + side > w or top + side > h:
            continue
        if any(b != (x, y, bw, bh) and b[0] < left + side and left < b[0] + b[2] and b[1] < top + side and top < b[1] + b[3]
               for b in boxes):
            continue
        factor = ID_SIDE / side
        crop = image.crop((left, top, left + side, top + side)).resize((ID_SIDE, ID_SIDE), Image.BICUBIC)
        crops.append((crop, transform_boxes([(x - left, y - top, bw, bh)], [[factor, 0, 0], [0, factor, 0]])))
    return crops


def low_key(image):
    """Studio low-key light: shadows sunk, the lit side kept."""
    return ImageEnhance.Contrast(gamma(image, 1.8)).enhance(1.3)


def high_key(image):
    """Studio high-key light: everything lifted towards white, faint shadows."""
    return ImageEnhance.Brightness(ImageEnhance.Contrast(gamma(image, 0.55)).enhance(0.7)).enhance(1.15)


# An ID photo's square is this many face boxes wide, a little below the
# box's centre, and ID_SIDE pixels on the photo.
ID_MARGIN, ID_DROP, ID_SIDE = 1.3, 0.05, 240

# The alterations: name, kind of photo and function of (image, boxes),
# which gives a list of (image, boxes).
ALTERATIONS = [
    ("", "original", lambda i, b: [(i, b)]),
    ("id", "tight crop", id_crops),
    ("lowkey", "low-key", lambda i, b: [(low_key(i), b)]),
    ("gamma2", "low-key", lambda i, b: [(gamma(i, 2.0), b)]),
    ("highkey", "high-key", lambda i, b: [(high_key(i), b)]),
    ("gamma05", "high-key", lambda i, b: [(gamma(i, 0.5), b)]),
    ("bright", "high-key", lambda i, b: [(ImageEnhance.Brightness(i).enhance(1.4), b)]),
    ("dark", "dark", lambda i, b: [(ImageEnhance.Brightness(i).enhance(0.55), b)]),
    ("darker", "dark", lambda i, b: [(ImageEnhance.Brightness(i).enhance(0.35), b)]),
    ("flat", "washed-out", lambda i, b: [(ImageEnhance.Contrast(i).enhance(0.5), b)]),
    ("washed", "washed-out", lambda i, b: [(ImageEnhance.Brightness(ImageEnhance.Contrast(i).enhance(0.4)).enhance(1.3), b)]),
    ("small", "scaled", lambda i, b: [scaled(i, b, 0.6)]),
    ("large", "scaled", lambda i, b: [scaled(i, b, 1.4)]),
    ("rot8", "turned", lambda i, b: [rotated(i, b, 8)]),
    ("rotm8", "turned", lambda i, b: [rotated(i, b, -8)]),
    ("blur", "blurred", lambda i, b: [(i.filter(ImageFilter.GaussianBlur(2)), b)]),
    ("jpeg12", "blurred", lambda i, b: [(jpeg(i, 12), b)]),
    ("crop80", "cropped", lambda i, b: [r for r in [cropped(i, b, 0.8)] if r]),
]


def sources(part):
    """(name, image, boxes) of the part's sources: a face photo, a photo
    without faces, or a sheet of LFW faces or of LFW's non-face crops."""
    pick = 0 if part == "fit" else 1
    out = []
    for photo_part, path, region, factor, boxes in FACE_PHOTOS:
        if photo_part == part:
            image = gray(path)
            image = image.crop(region) if region else image
            if factor != 1:
                image, boxes = scaled(image, boxes, factor)
            out.append((os.path.splitext(os.path.basename(path))[0], image, boxes))
    for k, path in enumerate(EMPTY_PHOTOS):
        if k % 2 == pick:
            out.append((os.path.splitext(os.path.basename(path))[0], gray(path), []))
    if not os.path.exists(LFW):
        fail("missing %s (install python3-skimage)" % LFW)
    lfw = np.load(LFW)
    faces, patches = lfw[:100], lfw[100:]
    for k, (sheet, boxes) in enumerate(lfw_sheets(faces[pick::2])):
        out.append(("lfw%02d" % k, sheet, boxes))
    for k, (sheet, boxes) in enumerate(empty_sheets(patches[pick::2])):
        out.append(("patches%02d" % k, sheet, boxes))
    return out


def write(part, folder, every=1):
    os.makedirs(folder, exist_ok=True)
    lines = []
    for name, image, boxes in sources(part)[::every]:
        for suffix, kind, alter in ALTERATIONS:
            made = alter(image, boxes)
            for k, (altered, altered_boxes) in enumerate(made):
                file = name + ("_" + suffix if suffix else "") + ("%d" % k if len(made) > 1 else "") + ".pgm"
                altered.save(os.path.join(folder, file))
                lines.append(" ".join([file, kind.replace(" ", "_")] + ["%d %d %d %d" % b for b in altered_boxes]))
    with open(os.path.join(folder, "truth.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("fit", "test"):
        fail("usage: face_photo_set.py fit|test FOLDER [EVERY]")
    write(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1)


if __name__ == "__main__":
    main()
