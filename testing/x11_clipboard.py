#!/usr/bin/env python3
"""Prints the text of the X clipboard (the CLIPBOARD selection, as UTF-8),
the way a program pasting it gets it: asks the selection's owner to
convert it onto a window of its own.  Exits 1 when nobody owns the clipboard
or its owner gives no text within 5 seconds.

    x11_clipboard.py
"""
import ctypes
import ctypes.util
import sys
import time


class XSelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xselection", XSelectionEvent), ("pad", ctypes.c_long * 24)]


SELECTION_NOTIFY = 31
ANY_PROPERTY_TYPE = 0


def main():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + \
        [ctypes.c_ulong] * 2
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XConvertSelection.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 5
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                       ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    clipboard = x11.XInternAtom(display, b"CLIPBOARD", 0)
    if not x11.XGetSelectionOwner(display, clipboard):
        sys.exit(1)
    window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    utf8 = x11.XInternAtom(display, b"UTF8_STRING", 0)
    target = x11.XInternAtom(display, b"KIT_CLIPBOARD", 0)
    x11.XConvertSelection(display, clipboard, utf8, target, window, 0)
    x11.XFlush(display)
    event = XEvent()
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        if not x11.XPending(display):
            time.sleep(0.01)
            continue
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type != SELECTION_NOTIFY:
            continue
        if not event.xselection.property:
            break
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        count, remaining, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        x11.XGetWindowProperty(display, window, target, 0, 1 << 24, 1, ANY_PROPERTY_TYPE, ctypes.byref(actual_type),
                               ctypes.byref(actual_format), ctypes.byref(count), ctypes.byref(remaining),
                               ctypes.byref(data))
        text = ctypes.string_at(data, count.value) if data else b""
        if data:
            x11.XFree(data)
        x11.XCloseDisplay(display)
        sys.stdout.write(text.decode("utf-8", "replace"))
        return
    x11.XCloseDisplay(display)
    sys.exit(1)


if __name__ == "__main__":
    main()
