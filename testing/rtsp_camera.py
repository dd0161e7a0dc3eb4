# A scripted RTSP camera whose sender's clock is not its stamps' clock:
# RTP/JPEG pictures (160x120) sent every PERIOD milliseconds while their
# RTP time stamps step STAMP milliseconds (a 90 kHz clock), to every client
# that plays, each session on a thread of its own.
#
#   rtsp_camera.py ADDRESS PERIOD STAMP [DROP REFUSE]
#
# With DROP, the first session's connection is closed after DROP pictures,
# and the camera refuses connections for REFUSE seconds (its port closed)
# before it serves again as before.  Prints its port once it listens; runs
# until it is ended.
import os
import socket
import struct
import sys
import threading
import time

from PIL import Image, ImageDraw

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rtp_jpeg import jpeg_scan  # noqa: E402

address, period, stamp = sys.argv[1], float(sys.argv[2]) / 1000, int(round(float(sys.argv[3]) * 90))
drop = int(sys.argv[4]) if len(sys.argv) > 4 else 0
refuse = float(sys.argv[5]) if len(sys.argv) > 5 else 0


def scan(n):
    frame = Image.new("RGB", (160, 120), (40, 90, 160))
    ImageDraw.Draw(frame).rectangle([(n * 8) % 160, 30, (n * 8) % 160 + 20, 90], fill=(250, 220, 40))
    return jpeg_scan(frame)


# Made before the first session, so that encoding never delays a picture.
SCANS = [scan(n) for n in range(20)]
dropped = threading.Event()
reopened = threading.Event()


def stream(udp, peer, playing, conn):
    sequence = 0
    start = time.monotonic()
    n = 0
    while playing.is_set():
        if drop and not dropped.is_set() and n == drop:
            dropped.set()
            playing.clear()
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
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


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data


def serve(conn):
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
                             b"Session: 5E55;timeout=60\r\n\r\n" % (client_port, client_port + 1, server_port,
                                                                    server_port + 1))
            elif request.startswith(b"PLAY"):
                conn.sendall(head + b"Session: 5E55\r\n\r\n")
                if not playing.is_set():
                    playing.set()
                    threading.Thread(target=stream, args=(udp, (conn.getpeername()[0], client_port), playing, conn),
                                     daemon=True).start()
            else:
                conn.sendall(head + b"\r\n")
    except OSError:
        pass
    finally:
        playing.clear()
        conn.close()
        udp.close()


def listen(port):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(8)
    return listener


listener = listen(0)
port = listener.getsockname()[1]
print(port, flush=True)
while True:
    listener.settimeout(0.05)
    try:
        conn, _ = listener.accept()
        conn.settimeout(None)
        threading.Thread(target=serve, args=(conn,), daemon=True).start()
    except socket.timeout:
        pass
    if dropped.is_set() and not reopened.is_set():
        # Refused: nothing listens on the port meanwhile.
        listener.close()
        time.sleep(refuse)
        reopened.set()
        listener = listen(port)
