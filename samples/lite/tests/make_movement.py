#!/usr/bin/python3
"""Writes the frames of a scene that never holds still, for the Lite
program's tests.

    make_movement.py FOLDER

A dark bar moving across a grey wall, 7 pixels a frame, in 97 frames that
each put it somewhere else: however many frames a capture passes over
between two it takes, the bar stands elsewhere in each, so a background
learned from them never holds still.  All 320 x 240 RGB, from fixed
numbers.  Prints the files' names in order, comma-separated.
"""
import os
import sys

import numpy as np
from PIL import Image

W, H = 320, 240
FRAMES = 97  # a prime: no pace of taking frames sees the bar stand still
STEP = 7
BAR = 24


def frame(k):
    rgb = np.empty((H, W, 3), np.uint8)
    rgb[:, : W // 2] = (150, 150, 150)
    rgb[:, W // 2 :] = (110, 110, 110)
    left = STEP * k % W
    columns = [(left + i) % W for i in range(BAR)]
    rgb[:, columns] = (0, 0, 0)
    return Image.fromarray(rgb, "RGB")


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    names = []
    for k in range(FRAMES):
        name = os.path.join(folder, "movement_%02d.png" % k)
        frame(k).save(name)
        names.append(name)
    print(",".join(names))


if __name__ == "__main__":
    main()
