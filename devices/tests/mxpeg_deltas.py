# Turns a clip of 4:2:0 baseline JPEG pictures (ffmpeg's -f mjpeg) into an
# MxPEG stream: each picture becomes a key frame followed by delta frames
# that recode a changing third of the 16x16 blocks.  A delta frame has no
# frame header: its comment segment "MXM" carries the block counts and a
# bit per block (raster order, most significant bit first); blocks whose bit
# is clear keep the previous picture's pixels.  Its scan holds only the
# marked blocks, with Huffman tables of its own.
#
#   python3 mxpeg_deltas.py <clip.mjpeg> <stream.mxg> [deltas per key frame]
import struct
import sys


def segments(picture):
    """The marker segments of one JPEG picture as (marker, payload)."""
    at = 2
    while at < len(picture):
        marker = picture[at + 1]
        if marker == 0xD9:
            return
        length = struct.unpack(">H", picture[at + 2:at + 4])[0]
        yield marker, picture[at + 4:at + 2 + length]
        at += 2 + length
        if marker == 0xDA:
            while not (picture[at] == 0xFF and picture[at + 1] not in (0x00, *range(0xD0, 0xD8))):
                at += 1


def pictures(clip):
    """The pictures of a clip of concatenated JPEG pictures."""
    at = clip.find(b"\xFF\xD8")
    while at >= 0:
        end = at + 2
        for marker, payload in segments(clip[at:]):
            end += 4 + len(payload)
            if marker == 0xDA:
                while not (clip[end] == 0xFF and clip[end + 1] not in (0x00, *range(0xD0, 0xD8))):
                    end += 1
        yield clip[at:end + 2]
        at = clip.find(b"\xFF\xD8", end + 2)


def frame_header(picture):
    """Width, height and the component ids of a 4:2:0 picture."""
    for marker, payload in segments(picture):
        if marker == 0xC0:
            height, width, count = struct.unpack(">HHB", payload[1:6])
            components = [payload[6 + 3 * i:9 + 3 * i] for i in range(count)]
            if count != 3 or [c[1] for c in components] != [0x22, 0x11, 0x11]:
                sys.exit("the clip must be 4:2:0 with three components")
            return width, height, [c[0] for c in components]
    sys.exit("a picture without a baseline frame header")


# One code length for every symbol keeps the tables canonical and short:
# DC categories 0-11 with 4 bits; AC end of block, runs of 16 zeros, and
# runs of up to 5 zeros before values of 1-10 bits, with 6 bits.
DC_SYMBOLS = list(range(12))
AC_SYMBOLS = [0x00, 0xF0] + [run << 4 | size for run in range(6) for size in range(1, 11)]


def canonical(symbols, length):
    return {symbol: (code, length) for code, symbol in enumerate(symbols)}


DC_CODES = canonical(DC_SYMBOLS, 4)
AC_CODES = canonical(AC_SYMBOLS, 6)


def huffman_segment(table_class, symbols, length):
    counts = [0] * 16
    counts[length - 1] = len(symbols)
    return bytes([table_class << 4]) + bytes(counts) + bytes(symbols)


class BitWriter:
    def __init__(self):
        self.bytes = bytearray()
        self.value = 0
        self.count = 0

    def put(self, code, length):
        self.value = self.value << length | code
        self.count += length
        while self.count >= 8:
            self.count -= 8
            byte = self.value >> self.count & 0xFF
            self.bytes.append(byte)
            if byte == 0xFF:
                self.bytes.append(0)
        self.value &= (1 << self.count) - 1

    def finish(self):
        if self.count:
            self.put((1 << (8 - self.count)) - 1, 8 - self.count)
        return bytes(self.bytes)


def category(value):
    return abs(value).bit_length()


def put_value(writer, value):
    size = category(value)
    if size:
        writer.put(value if value > 0 else value + (1 << size) - 1, size)


def put_block(writer, coefficients, predictor):
    """One block of quantised coefficients in zigzag order."""
    diff = coefficients[0] - predictor
    writer.put(*DC_CODES[category(diff)])
    put_value(writer, diff)
    run = 0
    last = max([i for i in range(1, 64) if coefficients[i]], default=0)
    for value in coefficients[1:last + 1]:
        if value == 0:
            run += 1
            continue
        while run >= 16:
            writer.put(*AC_CODES[0xF0])
            run -= 16
        if run > 5:
            sys.exit("runs longer than 5 are not in the table")
        writer.put(*AC_CODES[run << 4 | category(value)])
        put_value(writer, value)
        run = 0
    if last < 63:
        writer.put(*AC_CODES[0x00])
    return coefficients[0]


def block(seed):
    """Quantised coefficients that differ with the seed: a level, two
    gradients and a ripple after a run of zeros."""
    coefficients = [0] * 64
    coefficients[0] = seed * 7 % 61 - 30
    coefficients[1] = seed % 9 - 4
    coefficients[2] = seed * 5 % 7 - 3
    coefficients[5] = 1 + seed % 3
    return coefficients


def delta(width, height, component_ids, key, step):
    across, down = (width + 15) // 16, (height + 15) // 16
    marked = [(x + 2 * y + key + step) % 3 == 0 for y in range(down) for x in range(across)]
    mask = bytearray((len(marked) + 7) // 8)
    for i, on in enumerate(marked):
        if on:
            mask[i // 8] |= 0x80 >> (i % 8)
    writer = BitWriter()
    predictors = [0, 0, 0]
    for i, on in enumerate(marked):
        if not on:
            continue
        seed = i * 13 + key * 29 + step * 17
        # Four luma blocks, then one of each chroma component.
        for b, component in enumerate([0, 0, 0, 0, 1, 2]):
            predictors[component] = put_block(writer, block(seed + b), predictors[component])

    def segment(marker, payload):
        return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload

    mxm = b"MXM\0" + struct.pack("<HH", across, down) + bytes(4) + bytes(mask)
    tables = huffman_segment(0, DC_SYMBOLS, 4) + huffman_segment(1, AC_SYMBOLS, 6)
    scan = bytes([3]) + b"".join(bytes([c, 0x00]) for c in component_ids) + bytes([0, 63, 0])
    return (b"\xFF\xD8" + segment(0xFE, mxm) + segment(0xC4, tables) + segment(0xDA, scan) + writer.finish()
            + b"\xFF\xD9")


def main():
    clip = open(sys.argv[1], "rb").read()
    steps = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    with open(sys.argv[2], "wb") as out:
        for key, picture in enumerate(pictures(clip)):
            width, height, component_ids = frame_header(picture)
            out.write(picture)
            for step in range(1, steps + 1):
                out.write(delta(width, height, component_ids, key, step))


main()
