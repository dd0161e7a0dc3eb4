# A scripted RTSP camera whose sender's clock is not its stamps' clock:
# RTP/JPEG pictures (160x120) sent every PERIOD milliseconds while their
# RTP time stamps step STAMP milliseconds (a 90 kHz clock), to every client
# that plays, each session on a thread of its own.
#
#   rtsp_camera.py ADDRESS PERIOD STAMP [DROP REFUSE [sendson]]
#
# With DROP, a session's connection is closed after DROP pictures
# (printing "dropped" and the monotonic clock's nanoseconds), and the camera refuses connections for REFUSE
# seconds (its port closed) before it serves again as before (printing
# "serving"); with "sendson" the dropped session's stream goes on without
# its connection.  Prints its port once it listens; runs until it is ended.
import os
import struct
import sys
import time

from PIL import Image, ImageDraw

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rtp_jpeg import jpeg_scan  # noqa: E402
import rtsp_peer  # noqa: E402

address, period, stamp = sys.argv[1], float(sys.argv[2]) / 1000, int(round(float(sys.argv[3]) * 90))
drop = rtsp_peer.Drop(int(sys.argv[4]) if len(sys.argv) > 4 else 0, float(sys.argv[5]) if len(sys.argv) > 5 else 0,
                      len(sys.argv) > 6 and sys.argv[6] == "sendson")


def scan(n):
    frame = Image.new("RGB", (160, 120), (40, 90, 160))
    ImageDraw.Draw(frame).rectangle([(n * 8) % 160, 30, (n * 8) % 160 + 20, 90], fill=(250, 220, 40))
    return jpeg_scan(frame)


# Made before the first session, so that encoding never delays a picture.
SCANS = [scan(n) for n in range(20)]


def stream(udp, peer, playing, conn):
    sequence = 0
    start = time.monotonic()
    n = 0
    while playing.is_set():
        if drop.due(n, conn) and not drop.sends_on:
            playing.clear()
            return
        data = SCANS[n % len(SCANS)]
        for offset in range(0, len(data), 1400):
            last = offset + 1400 >= len(data)
            header = struct.pack(">BBHII", 0x80, (0x80 if last else 0) | 26, sequence & 0xFFFF,
                                 (n * stamp) % 2**32, 0x4B1D)
            try:
                udp.sendto(header + struct.pack(">I", offset) + bytes([1, 50, 20, 15]) + data[offset:offset + 1400],
                           peer)
            except OSError:
                return
            sequence += 1
        n += 1
        # Paced on the sender's own clock: no drift but the one asked for.
        wait = start + n * period - time.monotonic()
        if wait > 0:
            time.sleep(wait)


listener = rtsp_peer.listen(address, 0)
print(listener.getsockname()[1], flush=True)
rtsp_peer.accept_forever(listener, lambda conn: rtsp_peer.serve(conn, address, stream, sends_on=drop.sends_on), drop)
