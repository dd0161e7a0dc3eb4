#!/usr/bin/python3
"""Writes the frames the simulated camera plays in the Lite program's tests.

    make_scene.py FOLDER

A still desk (background), then a skin-coloured hand moving over it, then
the hand holding the box of opencv-doc's box.png, then the hand holding a
mug printed with part of graf1.png, then the hand holding both.  All 320 x 240 RGB; every frame is made
from fixed numbers, so two runs write the same files.  Prints the files'
names in order, comma-separated, and the index where each part starts.
"""
import os
import sys

import numpy as np
from PIL import Image, ImageDraw

W, H = 320, 240
BACKGROUND, HAND, OBJECT, MUG, TWO_OBJECTS = 4, 16, 16, 16, 16
DATA = "/usr/share/doc/opencv-doc/examples/data/"
BOX = DATA + "box.png"
PRINT = DATA + "graf1.png"
SKIN = (222, 170, 138)


def desk():
    # A blue-grey desk with a darker board: texture the segmentation can
    # learn, and no colour near the hand's.
    y, x = np.mgrid[0:H, 0:W]
    rgb = np.zeros((H, W, 3), np.uint8)
    rgb[..., 0] = 70 + (x // 8 + y // 8) % 2 * 10
    rgb[..., 1] = 90 + (x // 16) % 3 * 6
    rgb[..., 2] = 120 + y * 40 // H
    rgb[150:220, 20:120] = (40, 50, 70)
    return Image.fromarray(rgb, "RGB")


def hand(image, k, holding):
    # A palm and four fingers; without an object it sweeps across the
    # frame, holding one it stays below the object's grip point.
    draw = ImageDraw.Draw(image)
    cx = 90 + (k * 9) % 140 if not holding else 150 + (k % 4) * 2
    cy = 150 if not holding else 190
    draw.ellipse((cx - 30, cy - 22, cx + 30, cy + 34), fill=SKIN)
    for f in range(4):
        fx = cx - 24 + f * 16
        draw.rounded_rectangle((fx, cy - 50, fx + 11, cy - 10), radius=5, fill=SKIN)


def box(image, k, left=70, top=40, width=120):
    sample = Image.open(BOX).convert("RGB")
    height = sample.height * width // sample.width
    sample = sample.resize((width, height), Image.BILINEAR)
    image.paste(sample, (left + (k % 3), top))


def mug(image, k):
    # A mug right of the box: a printed body and a handle.
    left, top = 200 + (k % 2), 50
    body = Image.open(PRINT).convert("RGB").crop((200, 150, 440, 390)).resize((90, 100), Image.BILINEAR)
    image.paste(body, (left, top))
    draw = ImageDraw.Draw(image)
    draw.ellipse((left + 82, top + 25, left + 112, top + 70), outline=(190, 30, 40), width=6)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    names, starts = [], []
    parts = [("background", BACKGROUND), ("hand", HAND), ("object", OBJECT), ("mug", MUG), ("two", TWO_OBJECTS)]
    for part, count in parts:
        starts.append(len(names))
        for k in range(count):
            image = desk()
            if part == "hand":
                hand(image, k, False)
            elif part != "background":
                if part != "mug":
                    box(image, k)
                if part != "object":
                    mug(image, k)
                hand(image, k, True)
            name = "%s_%02d.png" % (part, k)
            image.save(os.path.join(folder, name))
            names.append(name)
    print(",".join(names))
    print(" ".join(str(s) for s in starts))


if __name__ == "__main__":
    main()
