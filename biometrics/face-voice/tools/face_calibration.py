#!/usr/bin/python3
"""Fits the score scale of the built-in face cascades (CALIBRATION in
face_cascades.py) on the "fit" part of face_photo_set.py, next to OpenCV's
Haar and LBP frontal-face cascades (Debian package opencv-data), and prints
the figures of all three on the held-out "test" part, kind by kind.

    face_calibration.py LIBNBIOMETRICS [FOLDER]

LIBNBIOMETRICS is the kit's built libNBiometrics.so, which brings libNCore
and libNMedia with it (for a sanitizer build, run the tool with the
sanitizer runtimes in LD_PRELOAD).  FOLDER keeps the photos written.  The kit's face extractor, at its default settings but with
ConfidenceThreshold 0, reports every merged detection with its confidence;
a scale factor F in place of the current one moves every confidence as the
totals move, so the faces and false detections at the default threshold (50)
are known for any F without running the detector again.  The tool prints,
for each F tried, the faces the kit finds and its false detections beside
OpenCV's, and the F that finds the most faces while its false detections
stay within the LBP cascade's plus one per hundred photos (half of what the
held-out goal allows, which leaves room for photos the fit has not seen),
and the F to put in face_cascades.py: that one, or LOWEST_FACTOR when it is
lower.  Then, on the test part, per kind of photo: the faces and false
detections of the kit at the current tables and at the F of the allowance
alone, and of the Haar and LBP cascades.  (SIGMA, RELAX and WEIGHT in face_cascades.py change which
windows pass and how they score, so they are chosen first, with the tables
rebuilt for each; this tool then places the threshold.)"""

import ctypes
import os
import sys
import tempfile

import cv2

import face_cascades
import face_photo_set

HAAR = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml"
LBP = "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface.xml"
# The factor the built tables were written with.
CURRENT = face_cascades.CALIBRATION
DEFAULT_THRESHOLD = 50.0
# No factor below this one: with a smaller one the extractor's largest-face
# detection at threshold 45 takes a texture of opencv-doc's fruits.jpg for
# a face (FaceExtractorPhotos tests), whatever the photo set says.
LOWEST_FACTOR = 1.312
# The kit's smallest window at its default MinIod (40): scale 4, 96 pixels;
# OpenCV looks for nothing smaller either.
SMALLEST = 96
# OpenCV's steps of detectMultiScale by default.
SCALE_FACTOR, MIN_NEIGHBORS = 1.1, 3
NLEP_CONFIDENCE_THRESHOLD = 10103
NPT_DOUBLE = 31
NPF_GRAYSCALE = 0x00301001


class DetectedFace(ctypes.Structure):
    _fields_ = [("X", ctypes.c_int32), ("Y", ctypes.c_int32), ("Width", ctypes.c_int32), ("Height", ctypes.c_int32),
                ("Angle1", ctypes.c_int16), ("Angle2", ctypes.c_int16), ("RollAngle", ctypes.c_int16),
                ("Confidence", ctypes.c_double)]


def fail(message):
    sys.exit("face_calibration: " + message)


def read_truth(folder):
    """(file, kind, faces) of every photo."""
    images = []
    with open(os.path.join(folder, "truth.txt"), encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            values = [int(v) for v in parts[2:]]
            images.append((parts[0], parts[1], [tuple(values[i:i + 4]) for i in range(0, len(values), 4)]))
    return images


def matches(box, face):
    """Whether a detected window lies on a face: centres within 0.35 of the
    face's width, widths within a factor of 2."""
    x, y, w, h = box
    fx, fy, fw, fh = face
    dx = (x + w / 2) - (fx + fw / 2)
    dy = (y + h / 2) - (fy + fh / 2)
    return abs(dx) <= 0.35 * fw and abs(dy) <= 0.35 * fw and 0.5 <= w / fw <= 2.0


def findable(face):
    return face[2] >= SMALLEST


def count(images, windows_of):
    """Faces found (of the findable ones) and false detections."""
    found = false = 0
    for name, _, faces in images:
        windows = windows_of(name)
        found += sum(1 for f in faces if findable(f) and any(matches(w, f) for w in windows))
        false += sum(1 for w in windows if not any(matches(w, f) for f in faces))
    return found, false


def window_of_face(x, y, w, h):
    """The scan window around a kit face box (its middle two thirds)."""
    side = w * 1.5
    return (x + w / 2 - side / 2, y + h / 2 - side / 2, side, side)


class Kit:
    def __init__(self, library):
        # Symbols of the libraries it needs are found through it.
        self.core = self.media = self.bio = ctypes.CDLL(library, mode=ctypes.RTLD_GLOBAL)
        if self.core.NCoreInit() < 0:
            fail("core start-up")
        self.extractor = ctypes.c_void_p()
        if self.bio.NLExtractorCreate(ctypes.byref(self.extractor)) < 0:
            fail("extractor")
        zero = ctypes.c_double(0.0)
        if self.core.NObjectSetParameterA(self.extractor, NLEP_CONFIDENCE_THRESHOLD, NPT_DOUBLE, ctypes.byref(zero),
                                          8) < 0:
            fail("threshold")

    def detections(self, path):
        """Every merged detection: its window and its confidence."""
        image = cv2.imread(path, cv2.IMREAD_GRAYSCALE)
        height, width = image.shape
        pixels = image.tobytes()
        buffer = ctypes.create_string_buffer(pixels, len(pixels))
        handle = ctypes.c_void_p()
        if self.media.NImageCreateWrapper(NPF_GRAYSCALE, width, height, ctypes.c_size_t(width), buffer,
                                          ctypes.c_size_t(len(pixels)), 0, 0, ctypes.byref(handle)) < 0:
            fail("image " + path)
        count = ctypes.c_int32()
        faces = ctypes.POINTER(DetectedFace)()
        if self.bio.NLExtractorDetectFaces(self.extractor, handle, ctypes.byref(count), ctypes.byref(faces)) < 0:
            fail("detection " + path)
        out = [(window_of_face(f.X, f.Y, f.Width, f.Height), f.Confidence) for f in faces[:count.value]]
        self.core.NFree(faces)
        self.core.NObjectFree(handle)
        return out


def qualifies(confidence, factor):
    """Whether a confidence reported at the current scale passes the default
    threshold with totals scaled by `factor` instead."""
    units = confidence / 2 + 25
    return units * CURRENT / factor > DEFAULT_THRESHOLD


def opencv_windows(path, cascade):
    image = cv2.imread(path, cv2.IMREAD_GRAYSCALE)
    return [tuple(r) for r in cascade.detectMultiScale(image, SCALE_FACTOR, MIN_NEIGHBORS, 0, (SMALLEST, SMALLEST))]


def run_part(kit, part, folder):
    """The part's photos, every kit detection with its confidence, and
    OpenCV's windows on each photo."""
    os.makedirs(folder, exist_ok=True)
    face_photo_set.write(part, folder)
    images = read_truth(folder)
    haar, lbp = cv2.CascadeClassifier(HAAR), cv2.CascadeClassifier(LBP)
    kit_windows, haar_windows, lbp_windows = {}, {}, {}
    for name, _, _ in images:
        path = os.path.join(folder, name)
        kit_windows[name] = kit.detections(path)
        haar_windows[name] = opencv_windows(path, haar)
        lbp_windows[name] = opencv_windows(path, lbp)
    return images, kit_windows, haar_windows, lbp_windows


def at_factor(kit_windows, factor):
    return lambda n: [w for w, c in kit_windows[n] if qualifies(c, factor)]


def fit(images, kit_windows, haar_windows, lbp_windows):
    faces = sum(1 for _, _, f in images for face in f if findable(face))
    haar_found, haar_false = count(images, haar_windows.get)
    lbp_found, lbp_false = count(images, lbp_windows.get)
    print("fit part: %d images, %d faces; OpenCV Haar %d found, %d false; LBP %d found, %d false"
          % (len(images), faces, haar_found, haar_false, lbp_found, lbp_false))
    results = []
    for step in range(0, 151):
        factor = 1.0 + step * 0.004
        found, false = count(images, at_factor(kit_windows, factor))
        results.append((factor, found, false))
        print("factor %.3f: %d found, %d false" % (factor, found, false))
    allowed = lbp_false + len(images) // 100
    kept = [r for r in results if r[2] <= allowed]
    if not kept:
        fail("no factor keeps the false detections at %d" % allowed)
    factor, found, false = max(kept, key=lambda r: (r[1], -r[2], -r[0]))
    print("within the allowance: %.3f: %d found (Haar %d, LBP %d), %d false (LBP %d)"
          % (factor, found, haar_found, lbp_found, false, lbp_false))
    chosen = max(factor, LOWEST_FACTOR)
    found, false = count(images, at_factor(kit_windows, chosen))
    print("CALIBRATION = %.3f: %d found, %d false" % (chosen, found, false))
    return factor


def held_out(images, kit_windows, haar_windows, lbp_windows, factor):
    """The test part's figures, kind by kind and in all."""
    kinds = sorted({kind for _, kind, _ in images}) + ["all"]
    print("held-out part: found / false (false per 100 photos) at the default threshold")
    print("%-12s %6s %6s  %-16s %-16s %-16s %-16s" % ("kind", "photos", "faces", "kit now", "kit at %.3f" % factor,
                                                    "OpenCV Haar", "OpenCV LBP"))
    for kind in kinds:
        subset = [i for i in images if kind in ("all", i[1])]
        faces = sum(1 for _, _, f in subset for face in f if findable(face))
        cells = []
        for windows_of in (at_factor(kit_windows, CURRENT), at_factor(kit_windows, factor), haar_windows.get,
                           lbp_windows.get):
            found, false = count(subset, windows_of)
            cells.append("%d / %d (%.1f)" % (found, false, 100.0 * false / len(subset)))
        print("%-12s %6d %6d  %-16s %-16s %-16s %-16s" % ((kind, len(subset), faces) + tuple(cells)))


def main():
    if len(sys.argv) not in (2, 3):
        fail("usage: face_calibration.py LIBNBIOMETRICS [FOLDER]")
    kit = Kit(sys.argv[1])
    with tempfile.TemporaryDirectory() as scratch:
        folder = sys.argv[2] if len(sys.argv) > 2 else scratch
        factor = fit(*run_part(kit, "fit", os.path.join(folder, "fit")))
        held_out(*run_part(kit, "test", os.path.join(folder, "test")), factor)


if __name__ == "__main__":
    main()
