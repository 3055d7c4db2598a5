#!/usr/bin/env python3
"""Seeds for the decoder_channel fuzz target (fuzz/DecoderChannelHarness.h):
the answers a decoder of ours gives (a picture library image, a Qt image, a
JPEG the PDF keeps, a header, a refusal) and a decoder that dies or says nothing."""
import struct
import sys
from pathlib import Path

def i(v):
    return struct.pack("<q", v)

def b(data):
    return i(len(data)) + data

# Where the pixels are: 1 the request's pixel file, 2 its spare, 4 to stay
# writable (rows that go round).
def reply(status, meta, pixels, where=None):
    if where is None:
        where = 1 if pixels else 0
    return struct.pack("<IIIIQ", 0x56445250, status, len(meta), where, pixels) + meta

def seed(mode, kind, length, message=b""):
    return bytes([mode, kind]) + struct.pack("<I", length)[:3] + message

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
bitmap = b"".join(i(v) for v in (1, 24, 2, 2, 8, 0xFF0000, 0xFF00, 0xFF, 2835, 2835)) + b(b"") + b(b"") + i(0) + i(0) + b(b"")
palette = b"".join(i(v) for v in (1, 8, 3, 2, 4, 0, 0, 0, 0, 0)) + b(bytes(256 * 4)) + b(bytes([0, 255])) + i(1) + i(1) + b(bytes(4))
qt = b(b"") + b(b"png") + i(2) + i(2) + i(5) + i(1) + i(0) + i(0) + i(0) + i(0) + i(1) + i(5) + i(2) + i(2) + i(8) + b(b"")
indexed = b(b"") + b(b"gif") + i(3) + i(2) + i(3) + i(1) + i(6) + i(0) + i(0) + i(0) + i(1) + i(3) + i(3) + i(2) + i(4) + b(bytes(8))
# A JPEG the PDF keeps as it is: 160 x 8, 8 kept bytes, then (from 16) its
# pixels at an eighth.
kept = (b(b"") + b(b"jpeg") + i(160) + i(8) + i(4) + i(1) + i(0) + i(0) + i(0) + i(0) + i(3) + i(4) + i(20) + i(1)
        + i(80) + b(b"") + i(8))
header = i(1) + i(2) + i(640) + i(480) + i(24) + b(b"")
# Rows that may go round: greys, and blue-green-red large enough for the
# program to keep its file as a spare (1024 x 512).
greys = b"".join(i(v) for v in (1, 8, 3, 2, 4, 0, 0, 0, 0, 0)) + b(bytes(sum(([v, v, v, 0] for v in range(256)), []))) + b(b"") + i(0) + i(0) + b(b"")
large = b"".join(i(v) for v in (1, 24, 1024, 512, 3072, 0xFF0000, 0xFF00, 0xFF, 2835, 2835)) + b(b"") + b(b"") + i(0) + i(0) + b(b"")
seeds = {
    "bitmap": seed(2, 1, 16, reply(0, bitmap, 16)),
    "palette": seed(2, 1, 8, reply(0, palette, 8)),
    "qt": seed(2, 1, 16, reply(0, qt, 16)),
    "indexed": seed(2, 1, 8, reply(0, indexed, 8)),
    "header": seed(2, 0, 0, reply(0, header, 0)),
    "kept": seed(2, 1, 96, reply(0, kept, 96)),
    "refused": seed(2, 0, 0, reply(1, b(b"it is damaged or cut short"), 0)),
    "bitmap-still-mapped": seed(2, 2, 16, reply(0, bitmap, 16)),
    "bitmap-with-a-descriptor": seed(2, 3, 16, reply(0, bitmap, 16)),
    "bitmap-in-spare": seed(2, 4, 16, reply(0, bitmap, 16, 2)),
    "bitmap-shrunk": seed(2, 5, 16, reply(0, bitmap, 16)),
    "greys-changed": seed(2, 6, 8, reply(0, greys, 8, 6)),
    "palette-writable": seed(2, 1, 8, reply(0, palette, 8, 5)),
    "qt-writable": seed(2, 1, 16, reply(0, qt, 16, 5)),
    "kept-going-round": seed(2, 6, 96, reply(0, kept, 96, 6)),
    "large-going-round": seed(2, 1, 3072 * 512, reply(0, large, 3072 * 512, 5)),
    "large-echoed": seed(2, 7, 3072 * 512 + 4096, reply(0, large, 3072 * 512, 6)),
    "crash": seed(0, 0, 0),
    "silent": seed(1, 0, 0),
}
for name, data in seeds.items():
    (out / name).write_bytes(data)
