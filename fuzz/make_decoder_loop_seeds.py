#!/usr/bin/env python3
"""Seeds for the decoder_loop fuzz target (fuzz/DecoderLoopHarness.h): the
pictures of the picture target's corpus as the program asks a decoder for
them (an artwork, a header and then a thumbnail of the same bytes kept,
a template's frame, a JPEG the PDF keeps, from a file), and requests no
program sends."""
import struct
import sys
from pathlib import Path

def request(op, shape, data):
    return bytes([op, shape]) + struct.pack("<H", len(data)) + data

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
pictures = sorted(p for p in Path(sys.argv[2]).iterdir() if p.is_file() and 0 < p.stat().st_size < 65536)
for n, path in enumerate(pictures):
    data = path.read_bytes()
    # Each picture in one of the ways the program asks, in turn.
    form = n % 6
    if form == 0:
        seed = request(0, 0, data) + request(1, 4, data)
    elif form == 1:
        seed = request(2, 0, data) + request(3, 1, data)
    elif form == 2:
        seed = request(4, 2, data)
    elif form == 3:
        seed = request(5, 0, data) + request(0, 1, b"")
    elif form == 4:
        seed = request(3, 64, data) + request(0, 8, data)
    else:
        seed = request(0, 16, data) + request(3, 32, data)
    (out / path.name).write_bytes(seed)
