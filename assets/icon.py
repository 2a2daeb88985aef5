#!/usr/bin/env python3
"""Packs palette images into one Windows .ico file.

Each argument is SIZE:BITS:RGB:ALPHA, where RGB holds SIZE*SIZE raw 8-bit RGB
triples (already reduced to at most 2**BITS colours) and ALPHA one byte per
pixel, 0 for transparent. Every image is stored the classic way: a
BITMAPINFOHEADER of doubled height, the palette, the colour rows bottom-up and
the 1-bit AND mask (1 = transparent), rows padded to 32 bits.
"""
import struct
import sys


def pad4(n):
    return (n + 3) & ~3


def image(size, bits, rgb, alpha):
    pixels = [tuple(rgb[i:i + 3]) for i in range(0, len(rgb), 3)]
    assert len(pixels) == size * size and len(alpha) == size * size
    palette = sorted(set(pixels))
    if len(palette) > (1 << bits):
        sys.exit(f"{size}x{size}: {len(palette)} colours do not fit in {bits} bits")
    palette += [(0, 0, 0)] * ((1 << bits) - len(palette))
    index = {c: i for i, c in enumerate(palette)}
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(size)):
        row = [index[pixels[y * size + x]] for x in range(size)]
        if bits == 8:
            line = bytes(row)
        else:
            line = bytes((row[x] << 4) | row[x + 1] for x in range(0, size, 2))
        xor += line + b"\0" * (pad4(len(line)) - len(line))
        m = bytearray((size + 7) // 8)
        for x in range(size):
            if alpha[y * size + x] == 0:
                m[x // 8] |= 0x80 >> (x % 8)
        mask += m + b"\0" * (pad4(len(m)) - len(m))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, len(xor) + len(mask), 0, 0, 1 << bits, 0)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + pal + bytes(xor) + bytes(mask)


def main():
    out = sys.argv[1]
    entries = []
    for arg in sys.argv[2:]:
        size, bits, rgb_path, alpha_path = arg.split(":")
        with open(rgb_path, "rb") as f:
            rgb = f.read()
        with open(alpha_path, "rb") as f:
            alpha = f.read()
        entries.append((int(size), int(bits), image(int(size), int(bits), rgb, alpha)))
    data = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, bits, blob in entries:
        colours = 0 if bits == 8 else 1 << bits
        data += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(blob), offset)
        offset += len(blob)
    for _, _, blob in entries:
        data += blob
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
