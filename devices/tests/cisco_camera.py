# A scripted Cisco camera on one loopback address: HTTP on port 80 answers
# login and logout as the mode says, RTSP on port 554 plays one RTP/JPEG
# stream to whoever sets it up ("brief": ten pictures, "short": three, then
# packets that end the stream; "silentlogout": the logout is never
# answered; "drop": a stream's connection is closed after 75
# pictures, printing "dropped" and the
# monotonic clock's nanoseconds, and port 554 refuses connections for 4 s,
# then serves again, printing "serving"; "dropsendson": 2.5 pictures a second,
# the connection closed after 3 and the port refusing for no time, but the
# stream goes on without its connection).  Every request is appended, raw,
# to the log file, each followed by a zero byte.  Prints "ready" once both
# ports listen.
import os
import struct
import sys
import threading
import time

from PIL import Image, ImageDraw

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing"))
from rtp_jpeg import jpeg_scan  # noqa: E402
import rtsp_peer  # noqa: E402

address, mode, log = sys.argv[1], sys.argv[2], sys.argv[3]
lock = threading.Lock()
drop = rtsp_peer.Drop(75, 4.0) if mode == "drop" else rtsp_peer.Drop(3, 0, True) if mode == "dropsendson" else None


def record(data):
    with lock, open(log, "ab") as f:
        f.write(data + b"\0")


def login_body():
    if mode == "fail":
        return b"<Result>Failure</Result>"
    if mode == "badid":
        return b"<Result>Success</Result>\r\nsessionID: !ab12\r\n"
    return b"<Result>Success</Result>\r\nsessionID:   ab12\r\n"


def serve_http(conn):
    request = rtsp_peer.read_request(conn)
    if request is None:
        return
    record(request)
    if mode == "silent" or (mode == "silentlogout" and b"action=logout" in request):
        time.sleep(3600)
    body = login_body() if b"action=login" in request else b"<Result>Success</Result>"
    if mode == "nolength":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n" + body)
    elif mode == "long":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n")
        try:
            conn.sendall(b"x" * 300000)
        except OSError:
            pass
    elif mode == "upper":
        # The header in capitals, the body in small pieces and bytes after
        # the stated length that must not be read.
        head = b"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: %d\r\n\r\n" % len(body)
        conn.sendall(head)
        for i in range(0, len(body), 7):
            conn.sendall(body[i:i + 7])
            time.sleep(0.01)
        time.sleep(0.2)
        conn.sendall(b"trailing")
    else:
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
    time.sleep(0.5)


def stream_jpeg(udp, peer, playing, conn):
    """RTP/JPEG (RFC 2435, type 1, Q 50) of a 320x240 picture with a moving
    bar, 25 frames a second, while the session plays."""
    sequence = 0
    pictures = {"brief": 10, "short": 3}.get(mode)
    for n in range(100000):
        if not playing.is_set():
            return
        if drop and drop.due(n, conn) and not drop.sends_on:
            playing.clear()
            return
        if n == pictures:
            # More packets of a type the session did not set up than a
            # stream takes in a row.
            for i in range(2100):
                try:
                    udp.sendto(struct.pack(">BBHII", 0x80, 96, sequence & 0xFFFF, 0, 0x4B1D) + bytes(8), peer)
                except OSError:
                    return
                sequence += 1
                time.sleep(0.0005)
            return
        frame = Image.new("RGB", (320, 240), (40, 90, 160))
        ImageDraw.Draw(frame).rectangle([(n * 8) % 320, 60, (n * 8) % 320 + 40, 180], fill=(250, 220, 40))
        scan = jpeg_scan(frame)
        for offset in range(0, len(scan), 1400):
            last = offset + 1400 >= len(scan)
            rtp = struct.pack(">BBHII", 0x80, (0x80 if last else 0) | 26, sequence & 0xFFFF, n * 3600, 0x4B1D)
            jpeg = struct.pack(">I", offset) + bytes([1, 50, 320 // 8, 240 // 8])
            try:
                udp.sendto(rtp + jpeg + scan[offset:offset + 1400], peer)
            except OSError:
                return
            sequence += 1
        time.sleep(0.4 if mode == "dropsendson" else 0.04)


def serve_rtsp(conn):
    rtsp_peer.serve(conn, address, None if mode == "mute" else stream_jpeg, record, drop is not None and drop.sends_on)


def listen(port, serve, drop=None):
    listener = rtsp_peer.listen(address, port)
    threading.Thread(target=rtsp_peer.accept_forever, args=(listener, serve, drop), daemon=True).start()


listen(80, serve_http)
listen(554, serve_rtsp, drop)
print("ready", flush=True)
while True:
    time.sleep(3600)
