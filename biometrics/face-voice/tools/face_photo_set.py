#!/usr/bin/env python3
"""Writes the frontal-face photo set that the face detector's confidence
scale is calibrated on and tested with, from photos in Debian packages
(opencv-doc, python3-skimage) and altered copies of them.

    face_photo_set.py fit|test FOLDER

Writes FOLDER/NAME.pgm (8-bit grayscale) and FOLDER/truth.txt, one line per
image: the file name, then x y w h of every face in it (none for a photo
without faces).  A face box is the square a frontal-face cascade window
takes: brows to chin, cheek to cheek.  The two parts share no source face
or photo: "fit" is what face_calibration.py fits the score scale on, "test"
is kept out of the fit for the tests and the benchmark.  The output depends
only on the installed packages, so reruns reproduce it."""

import io
import math
import os
import sys

import numpy as np
from PIL import Image, ImageEnhance, ImageFilter

OPENCV = "/usr/share/doc/opencv-doc/"
SKIMAGE = "/usr/lib/python3/dist-packages/skimage/data/"

# Photos with faces: the part, the file, the region used (None: all) and
# the faces in it (found by OpenCV's cascades, checked by eye).
FACE_PHOTOS = [
    ("fit", OPENCV + "opencv4/html/227943776_1.jpg", None, [(112, 95, 183, 183)]),
    ("fit", OPENCV + "opencv4/html/face_swapped.jpg", None, [(85, 67, 137, 137)]),
    # Four lightings of one Yale face (the row above their LBP images).
    ("fit", OPENCV + "opencv4/html/lbp_yale.jpg", (0, 0, 664, 190),
     [(3, 11, 163, 163), (169, 14, 158, 158), (330, 12, 167, 167), (501, 13, 158, 158)]),
    ("test", SKIMAGE + "astronaut.png", None, [(176, 66, 95, 95)]),
    ("test", OPENCV + "opencv4/html/230501201_1.jpg", None, [(113, 211, 375, 375)]),
    ("test", OPENCV + "opencv4/html/faceDetection.png", None, [(207, 199, 194, 194)]),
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
        fail("missing %s (install opencv-doc and python3-skimage)" % path)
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


# The alterations: name and function of (image, boxes).
ALTERATIONS = [
    ("", lambda i, b: (i, b)),
    ("dark", lambda i, b: (ImageEnhance.Brightness(i).enhance(0.55), b)),
    ("bright", lambda i, b: (ImageEnhance.Brightness(i).enhance(1.4), b)),
    ("gamma05", lambda i, b: (gamma(i, 0.5), b)),
    ("gamma2", lambda i, b: (gamma(i, 2.0), b)),
    ("flat", lambda i, b: (ImageEnhance.Contrast(i).enhance(0.5), b)),
    ("rot8", lambda i, b: rotated(i, b, 8)),
    ("rotm8", lambda i, b: rotated(i, b, -8)),
    ("small", lambda i, b: scaled(i, b, 0.6)),
    ("large", lambda i, b: scaled(i, b, 1.4)),
    ("jpeg12", lambda i, b: (jpeg(i, 12), b)),
    ("crop80", lambda i, b: cropped(i, b, 0.8)),
    ("blur", lambda i, b: (i.filter(ImageFilter.GaussianBlur(2)), b)),
]


def sources(part):
    """(name, image, boxes) of the part's source images."""
    pick = 0 if part == "fit" else 1
    out = []
    for photo_part, path, region, boxes in FACE_PHOTOS:
        if photo_part == part:
            image = gray(path)
            out.append((os.path.splitext(os.path.basename(path))[0], image.crop(region) if region else image, boxes))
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


def write(part, folder):
    os.makedirs(folder, exist_ok=True)
    lines = []
    for name, image, boxes in sources(part):
        for suffix, alter in ALTERATIONS:
            result = alter(image, boxes)
            if result is None:
                continue
            altered, altered_boxes = result
            file = name + ("_" + suffix if suffix else "") + ".pgm"
            altered.save(os.path.join(folder, file))
            lines.append(" ".join([file] + ["%d %d %d %d" % b for b in altered_boxes]))
    with open(os.path.join(folder, "truth.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("fit", "test"):
        fail("usage: face_photo_set.py fit|test FOLDER")
    write(sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    main()
