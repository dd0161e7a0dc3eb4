# A scripted RTSP server on 127.0.0.1 for the client tests.  Prints its port,
# serves one connection as the mode says, then prints every request it got
# (separated by lines of '=') and exits.
import base64
import os
import socket
import struct
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testing"))
from rtp_jpeg import jpeg_scan  # noqa: E402
import rtsp_peer  # noqa: E402

mode = sys.argv[1]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
print(listener.getsockname()[1], flush=True)
conn, _ = listener.accept()
requests = []
rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
rtp.bind(("127.0.0.1", 0))
stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
stranger.bind(("127.0.0.2", 0))

def limit_sps():
    """An SPS of H.264's largest picture: 512 x 272 macroblocks (8192x4352)."""
    bits = "01000010" + "11000000" + "00110100"  # baseline, level 5.2
    def ue(value):
        code = bin(value + 1)[2:]
        return "0" * (len(code) - 1) + code
    bits += ue(0) + ue(0) + ue(2) + ue(1) + "0" + ue(511) + ue(271) + "1" + "1" + "0" + "0" + "1"
    bits += "0" * (-len(bits) % 8)
    return bytes([0x67]) + int(bits, 2).to_bytes(len(bits) // 8, "big")


SDPS = {
    "normal": "v=0\r\ns=Scripted\r\nm=video 0 RTP/AVP 26\r\na=control:trackID=0\r\n",
    "absolute": "v=0\r\nm=video 0 RTP/AVP 26\r\na=control:rtsp://127.0.0.1/other/track\r\n",
    "dynamic": "v=0\r\nm=video 0 RTP/AVP 96\r\na=control:trackID=0\r\n",
    "audiofirst": "v=0\r\nm=audio 0 RTP/AVP 0\r\na=control:trackID=0\r\n"
                  "m=video 0 RTP/AVP 26\r\na=framerate:29.97\r\na=control:trackID=1\r\n",
    "sized": "v=0\r\nm=video 0 RTP/AVP 26\r\na=x-dimensions:640,480\r\na=framerate:0.3\r\na=control:trackID=0\r\n",
    "h264second": "v=0\r\nm=audio 0 RTP/AVP 0\r\na=control:trackID=0\r\nm=video 0 RTP/AVP 96\r\n"
                  "a=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1;"
                  "sprop-parameter-sets=Z0LADdkBQfsBEAAAAwAQAAADAyDxQqSA,aMuDyyA=\r\na=control:trackID=1\r\n",
    "timed": "v=0\r\nm=video 0 RTP/AVP 26\r\na=framerate:50\r\na=control:trackID=0\r\n",
    "hd": "v=0\r\nm=video 0 RTP/AVP 26\r\na=x-dimensions:1920,1080\r\na=control:trackID=0\r\n",
    "huge": "v=0\r\nm=video 0 RTP/AVP 26\r\na=x-dimensions:16000,12000\r\na=control:trackID=0\r\n",
    "h264units": "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1;"
                 "sprop-parameter-sets=Z0LADdkBQfsBEAAAAwAQAAADAyDxQqSA,aMuDyyA=\r\na=control:trackID=0\r\n",
    "h264limit": "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1;"
                 "sprop-parameter-sets=" + base64.b64encode(limit_sps()).decode() + ",aMuDyyA=\r\na=control:trackID=0\r\n",
}
# Modes whose stream plays on while requests are served: real 160x120
# pictures at this many a second.
STREAMING = {"huge": 25, "slowkeepalive": 10}

# "timed": one-packet 160x120 JPEG frames with these RTP time stamps (a
# 90 kHz clock): a wrap past 2^32, a step back, a jump of eleven seconds,
# then steps of 0.1 s and of exactly ten seconds.
BASE = 2**32 - 3600
TIMED = [BASE, BASE + 3600, BASE + 7200, BASE + 3600, BASE + 7200 + 11 * 90000, BASE + 16200, BASE + 916200]


def picture_scan(n):
    """The scan of a 160x120 picture, a bar moving with n."""
    from PIL import Image, ImageDraw
    frame = Image.new("RGB", (160, 120), (40, 90, 160))
    ImageDraw.Draw(frame).rectangle([(n * 8) % 160, 30, (n * 8) % 160 + 20, 90], fill=(250, 220, 40))
    return jpeg_scan(frame)


def stream_pictures(peer, rate, playing):
    """RTP/JPEG pictures (type 1, Q 50) in 1400-byte fragments until the
    client goes."""
    sequence = 0
    n = 0
    while playing.is_set():
        scan = picture_scan(n)
        for offset in range(0, len(scan), 1400):
            last = offset + 1400 >= len(scan)
            header = struct.pack(">BBHII", 0x80, (0x80 if last else 0) | 26, sequence & 0xFFFF, n * (90000 // rate), 0x4B1D)
            try:
                rtp.sendto(header + struct.pack(">I", offset) + bytes([1, 50, 20, 15]) + scan[offset:offset + 1400], peer)
            except OSError:
                return
            sequence += 1
        n += 1
        time.sleep(1 / rate)


def unfinished_packets(peer, playing):
    """One packet of a picture that never ends, every 0.3 s."""
    sequence = 0
    while playing.is_set():
        try:
            rtp.sendto(jpeg_frame(sequence, 0, False), peer)
        except OSError:
            return
        sequence += 1
        time.sleep(0.3)


def trickle(answer):
    """An answer one byte every half second."""
    for i in range(len(answer)):
        conn.sendall(answer[i:i + 1])
        time.sleep(0.5)


def read_request():
    request = rtsp_peer.read_request(conn)
    return None if request is None else request.decode()


def cseq(request):
    return rtsp_peer.cseq(request.encode()).decode()


def rtp_packet(marker_byte):
    return bytes([0x80, 0x80 | 26, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4, marker_byte])


def jpeg_frame(sequence, timestamp, marker=True, offset=0, q=50, payload=None):
    # RFC 2435 header: the offset, type 1 (4:2:0), Q, 20 x 15 blocks of 8.
    jpeg = bytes([0]) + offset.to_bytes(3, "big") + bytes([1, q, 20, 15]) + bytes(16) if payload is None else payload
    return (bytes([0x80, (0x80 if marker else 0) | 26]) + sequence.to_bytes(2, "big")
            + (timestamp % 2**32).to_bytes(4, "big") + bytes([1, 2, 3, 4]) + jpeg)


# "broken": six frames of two packets each, 0.1 s apart on the clock; the
# second packet of frame 1 has a 4-byte payload and the first packet of
# frame 3 asks for tables (Q 200) it does not carry.
def broken_frames():
    packets = []
    for frame in range(6):
        first = jpeg_frame(2 * frame, frame * 9000, False)
        if frame == 3:
            first = jpeg_frame(2 * frame, frame * 9000, False, payload=bytes([0, 0, 0, 0, 1, 200, 20, 15, 0, 0, 0, 0]))
        second = jpeg_frame(2 * frame + 1, frame * 9000, True, offset=16)
        if frame == 1:
            second = jpeg_frame(2 * frame + 1, frame * 9000, True, payload=bytes(4))
        packets += [first, second]
    return packets

playing = threading.Event()


try:
    while True:
        request = read_request()
        if request is None:
            break
        requests.append(request)
        method = request.split(" ")[0]
        if mode == "silence":
            continue
        if mode == "endless":
            conn.sendall(b"RTSP/1.0 200 OK\r\n")
            while True:
                conn.sendall(b"X-Filler: " + b"x" * 1000 + b"\r\n")
        if mode.startswith("length="):
            conn.sendall(("RTSP/1.0 200 OK\r\nContent-Length: " + mode[7:] + "\r\n\r\nv=0\r\n").encode())
            continue
        head = "RTSP/1.0 200 OK\r\nCSeq: " + cseq(request) + "\r\n"
        if mode.startswith("trickle") and (mode == "trickle" or mode[8:] == method):
            trickle((head + "Session: abc123\r\n\r\n").encode())
            continue
        if mode == "slowkeepalive" and method == "OPTIONS" and "Session: " in request:
            continue
        if method == "DESCRIBE":
            body = SDPS.get(mode, SDPS["normal"])
            answer = (head + "Content-Type: application/sdp\r\nContent-Length: %d\r\n\r\n" % len(body) + body).encode()
            # Split across segments: the client must read exactly the length.
            conn.sendall(answer[:30])
            conn.sendall(answer[30:])
        elif method == "SETUP":
            server_port = "" if mode == "noserverport" else ";server_port=%d-%d" % (rtp.getsockname()[1], rtp.getsockname()[1] + 1)
            conn.sendall((head + "Session: abc123;timeout=60\r\nTransport: RTP/AVP;unicast;client_port=1-2%s\r\n\r\n"
                          % server_port).encode())
            client_port = int(request.split("client_port=")[1].split("-")[0])
        elif method == "PLAY":
            conn.sendall((head + "Session: abc123\r\n\r\n").encode())
            if mode == "nomarker":
                for sequence in range(1100):
                    rtp.sendto(jpeg_frame(sequence, 0, False), ("127.0.0.1", client_port))
            elif mode == "hd":
                # Two 1920x1080 frames of 600,000 scan bytes in 1400-byte
                # fragments, paced so that a busy client keeps up.
                sequence = 0
                for frame in range(2):
                    for offset in range(0, 600000, 1400):
                        header = bytes([0x80, (0x80 if offset + 1400 >= 600000 else 0) | 26])
                        header += sequence.to_bytes(2, "big") + (frame * 3600).to_bytes(4, "big") + bytes([1, 2, 3, 4])
                        jpeg = bytes([0]) + offset.to_bytes(3, "big") + bytes([1, 50, 240, 135])
                        rtp.sendto(header + jpeg + bytes(min(1400, 600000 - offset)), ("127.0.0.1", client_port))
                        sequence += 1
                        if sequence % 10 == 0:
                            time.sleep(0.002)
            elif mode == "h264units":
                # Four pictures of one or two single-unit packets each, 50 ms
                # apart (not the pin's 40 ms default); the second picture's
                # marker packet is lost (sent without it).
                pictures = [(0, [b"\x65" + b"a" * 10, b"\x65" + b"b" * 20], True),
                            (4500, [b"\x41" + b"c" * 30, b"\x41" + b"d" * 40], False),
                            (9000, [b"\x41" + b"e" * 50], True),
                            (13500, [b"\x41" + b"f" * 60, b"\x41" + b"g" * 70], True)]
                sequence = 0
                for timestamp, units, marked in pictures:
                    for index, unit in enumerate(units):
                        marker = 0x80 if marked and index == len(units) - 1 else 0
                        header = bytes([0x80, marker | 96]) + sequence.to_bytes(2, "big") + timestamp.to_bytes(4, "big")
                        rtp.sendto(header + bytes([1, 2, 3, 4]) + unit, ("127.0.0.1", client_port))
                        sequence += 1
            elif mode == "h264limit":
                # Three single-unit pictures of 1000 bytes each.
                for sequence in range(3):
                    header = bytes([0x80, 0x80 | 96]) + sequence.to_bytes(2, "big") + (sequence * 3600).to_bytes(4, "big")
                    rtp.sendto(header + bytes([1, 2, 3, 4, 0x65]) + bytes([sequence]) * 999, ("127.0.0.1", client_port))
            elif mode == "timed":
                for sequence, timestamp in enumerate(TIMED):
                    rtp.sendto(jpeg_frame(sequence, timestamp), ("127.0.0.1", client_port))
            elif mode == "broken":
                for packet in broken_frames():
                    rtp.sendto(packet, ("127.0.0.1", client_port))
            elif mode == "noserverport":
                # Enough broken datagrams from another address to end a
                # stream that took them, then the server's one packet.
                for i in range(2100):
                    stranger.sendto(bytes(4), ("127.0.0.1", client_port))
                rtp.sendto(rtp_packet(1), ("127.0.0.1", client_port))
            elif mode in STREAMING and not playing.is_set():
                playing.set()
                threading.Thread(target=stream_pictures, args=(("127.0.0.1", client_port), STREAMING[mode], playing),
                                 daemon=True).start()
            elif mode == "unfinished" and not playing.is_set():
                playing.set()
                threading.Thread(target=unfinished_packets, args=(("127.0.0.1", client_port), playing), daemon=True).start()
            elif mode != "silentplay":
                stranger.sendto(rtp_packet(2), ("127.0.0.1", client_port))
                rtp.sendto(rtp_packet(1), ("127.0.0.1", client_port))
        else:
            conn.sendall((head + "\r\n").encode())
except (BrokenPipeError, ConnectionResetError):
    pass
playing.clear()
try:
    for request in requests:
        print(request)
        print("=" * 10)
except BrokenPipeError:
    # The test did not ask for the requests.
    pass
