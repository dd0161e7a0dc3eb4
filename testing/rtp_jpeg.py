# What RTP/JPEG (RFC 2435, type 1, Q 50) carries of a picture, for the
# scripted cameras and servers the tests start.
import io
import struct


def jpeg_scan(frame):
    """The entropy-coded scan of a PIL picture as a baseline 4:2:0 JPEG of
    quality 50 (the standard tables, which RTP/JPEG's Q 50 stands for)."""
    out = io.BytesIO()
    frame.save(out, "JPEG", quality=50, subsampling=2)
    data = out.getvalue()
    at = 2
    while data[at + 1] != 0xDA:
        at += 2 + struct.unpack(">H", data[at + 2:at + 4])[0]
    return data[at + 2 + struct.unpack(">H", data[at + 2:at + 4])[0]:data.rindex(b"\xff\xd9")]
