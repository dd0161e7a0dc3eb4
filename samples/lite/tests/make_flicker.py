#!/usr/bin/python3
"""Writes the frames of a flickering light for the Lite program's tests.

    make_flicker.py FOLDER

A picture whose light goes out every other frame, its left half brighter
than its right when lit: any two frames running differ over the whole
picture, whichever comes first, so a background learned from it never
holds still.
All 320 x 240 RGB, from fixed numbers.  Prints the files' names in order,
comma-separated.
"""
import os
import sys

import numpy as np
from PIL import Image

W, H = 320, 240
FRAMES = 2


def frame(k):
    rgb = np.zeros((H, W, 3), np.uint8)
    if k:
        rgb[:, : W // 2] = (255, 255, 255)
        rgb[:, W // 2 :] = (200, 200, 200)
    return Image.fromarray(rgb, "RGB")


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    names = []
    for k in range(FRAMES):
        name = os.path.join(folder, "flicker_%02d.png" % k)
        frame(k).save(name)
        names.append(name)
    print(",".join(names))


if __name__ == "__main__":
    main()
