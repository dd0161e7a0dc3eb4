# A scripted Cisco camera on one loopback address: HTTP on port 80 answers
# login and logout as the mode says, RTSP on port 554 plays one RTP/JPEG
# stream to whoever sets it up ("brief": ten pictures, "short": three, then
# packets that end the stream; "silentlogout": the logout is never answered).  Every request is appended, raw, to the log file, each followed
# by a zero byte.  Prints "ready" once both ports listen.
import os
import socket
import struct
import sys
import threading
import time

from PIL import Image, ImageDraw

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing"))
from rtp_jpeg import jpeg_scan  # noqa: E402

address, mode, log = sys.argv[1], sys.argv[2], sys.argv[3]
lock = threading.Lock()


def record(data):
    with lock, open(log, "ab") as f:
        f.write(data + b"\0")


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data


def login_body():
    if mode == "fail":
        return b"<Result>Failure</Result>"
    if mode == "badid":
        return b"<Result>Success</Result>\r\nsessionID: !ab12\r\n"
    return b"<Result>Success</Result>\r\nsessionID:   ab12\r\n"


def serve_http(conn):
    request = read_request(conn)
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


def stream_jpeg(udp, peer, playing):
    """RTP/JPEG (RFC 2435, type 1, Q 50) of a 320x240 picture with a moving
    bar, 25 frames a second, while the session plays."""
    sequence = 0
    pictures = {"brief": 10, "short": 3}.get(mode)
    for n in range(100000):
        if not playing.is_set():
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
        time.sleep(0.04)


def serve_rtsp(conn):
    peer_address = conn.getpeername()[0]
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind((address, 0))
    server_port = udp.getsockname()[1]
    playing = threading.Event()
    client_port = 0
    try:
        while True:
            request = read_request(conn)
            if request is None:
                return
            record(request)
            cseq = b"0"
            for line in request.split(b"\r\n"):
                if line.startswith(b"CSeq: "):
                    cseq = line[6:]
                if line.startswith(b"Transport: ") and b"client_port=" in line:
                    client_port = int(line.split(b"client_port=")[1].split(b"-")[0])
            head = b"RTSP/1.0 200 OK\r\nCSeq: " + cseq + b"\r\n"
            if request.startswith(b"DESCRIBE"):
                body = b"v=0\r\ns=Camera\r\nm=video 0 RTP/AVP 26\r\na=control:trackID=0\r\n"
                conn.sendall(head + b"Content-Type: application/sdp\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
            elif request.startswith(b"SETUP"):
                conn.sendall(head + b"Transport: RTP/AVP;unicast;client_port=%d-%d;server_port=%d-%d\r\n"
                             b"Session: 5E55;timeout=60\r\n\r\n" % (client_port, client_port + 1, server_port, server_port + 1))
            elif request.startswith(b"PLAY"):
                conn.sendall(head + b"Session: 5E55\r\n\r\n")
                if not playing.is_set() and mode != "mute":
                    playing.set()
                    threading.Thread(target=stream_jpeg, args=(udp, (peer_address, client_port), playing),
                                     daemon=True).start()
            else:
                conn.sendall(head + b"\r\n")
    finally:
        playing.clear()


def listen(port, serve):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(8)

    # Each thread serves and closes the connection it was started for: the
    # loop's variable may name the next one by the time the thread runs or
    # its client hangs up.
    def handle(conn):
        try:
            serve(conn)
        finally:
            conn.close()

    def loop():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=handle, args=(conn,), daemon=True).start()
    threading.Thread(target=loop, daemon=True).start()


listen(80, serve_http)
listen(554, serve_rtsp)
print("ready", flush=True)
while True:
    time.sleep(3600)
