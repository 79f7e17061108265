#!/usr/bin/env python3
"""Writes Tavolin.ico: the program's icon, a framed picture with a magnifying glass.

Two images, 32x32 and 16x16, 16 colours (4 bits per pixel) each, drawn from the
standard VGA palette; the corners and everything outside the frame are transparent
through the AND mask. The drawing is plain arithmetic, so the file is the same byte for
byte on every run:

    python3 resources/make_icon.py [OUTPUT]   (default: Tavolin.ico beside this script)

The same drawing at any size from 16 up, as a PNG with an alpha channel (the Linux desktop
entry's icons at 16, 32 and 48 pixels; at 16 and 32 they are the icon file's own images):

    python3 resources/make_icon.py --png SIZE OUTPUT
"""

import os
import struct
import sys
import zlib

# The standard 16-colour palette, in the order of the classic VGA/Windows table.
PALETTE = [
    (0x00, 0x00, 0x00),  # 0 black
    (0x80, 0x00, 0x00),  # 1 maroon
    (0x00, 0x80, 0x00),  # 2 green
    (0x80, 0x80, 0x00),  # 3 olive
    (0x00, 0x00, 0x80),  # 4 navy
    (0x80, 0x00, 0x80),  # 5 purple
    (0x00, 0x80, 0x80),  # 6 teal
    (0xC0, 0xC0, 0xC0),  # 7 silver
    (0x80, 0x80, 0x80),  # 8 grey
    (0xFF, 0x00, 0x00),  # 9 red
    (0x00, 0xFF, 0x00),  # 10 lime
    (0xFF, 0xFF, 0x00),  # 11 yellow
    (0x00, 0x00, 0xFF),  # 12 blue
    (0xFF, 0x00, 0xFF),  # 13 fuchsia
    (0x00, 0xFF, 0xFF),  # 14 aqua
    (0xFF, 0xFF, 0xFF),  # 15 white
]
BLACK, MAROON, GREEN, OLIVE, GREY = 0, 1, 2, 3, 8
LIME, YELLOW, BLUE, AQUA, WHITE = 10, 11, 12, 14, 15
TRANSPARENT = None


def draw(size):
    """Returns size rows of size palette indices (None = transparent), top row first."""
    s = size / 32.0  # the drawing is laid out on a 32 grid and scaled
    img = [[TRANSPARENT] * size for _ in range(size)]

    def put(x, y, c):
        if 0 <= x < size and 0 <= y < size:
            img[y][x] = c

    # The frame: a black outline with one pixel cut from each corner, and a moulding lit
    # from the upper left (yellow along the top and left, olive along the bottom and right).
    left, top, right, bottom = 1, round(3 * s), size - 2, size - 1 - round(3 * s)
    border = max(1, int(3 * s))
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x in (left, right) and y in (top, bottom):
                continue
            if x in (left, right) or y in (top, bottom):
                put(x, y, BLACK)
                continue
            from_left, from_top = x - left, y - top
            from_right, from_bottom = right - x, bottom - y
            if min(from_left, from_top, from_right, from_bottom) > border:
                continue
            lit = min(from_left, from_top) < min(from_right, from_bottom)
            put(x, y, YELLOW if lit else OLIVE)

    # The picture inside: sky, a sun, a snow-capped mountain and a green hill.
    il, it = left + border + 1, top + border + 1
    ir, ib = right - border - 1, bottom - border - 1
    w, h = ir - il + 1, ib - it + 1
    for y in range(it, ib + 1):
        for x in range(il, ir + 1):
            u, v = (x - il + 0.5) / w, (y - it + 0.5) / h  # 0..1 across the picture
            colour = AQUA
            du, dv = (u - 0.76) * w, (v - 0.28) * h
            if du * du + dv * dv <= (0.15 * w) ** 2:
                colour = YELLOW
            peak_u, peak_v = 0.34, 0.18
            if v >= peak_v + abs(u - peak_u) * 1.2:
                colour = WHITE if v < peak_v + 0.2 and size >= 32 else GREY
            hill = 0.68 + 0.4 * (u - 0.75) ** 2
            if v >= hill:
                colour = GREEN if v > hill + 0.14 else LIME
            put(x, y, colour)

    if size >= 32:
        # A magnifying glass over the lower right corner: that is what a viewer does.
        cx, cy, r = 21.5 * s, 20.5 * s, 5.2 * s
        for y in range(size):
            for x in range(size):
                d2 = (x - cx) ** 2 + (y - cy) ** 2
                if d2 <= (r - 1.2 * s) ** 2:
                    # The glass tints the sky under it blue and catches a white glint.
                    put(x, y, WHITE if (x - cx) + (y - cy) < -3.0 * s else
                        (BLUE if img[y][x] in (AQUA, YELLOW) else img[y][x]))
                elif d2 <= (r + 0.4 * s) ** 2:
                    put(x, y, BLACK)
        # The handle, two pixels wide on the 32 grid, outlined in black, running to the
        # lower right, short of the corner; measured across (d) and along (a) the diagonal.
        for y in range(size):
            for x in range(size):
                u, v = (x + 0.5) / s, (y + 0.5) / s
                d, a = u - v, u + v
                if 0.5 <= d < 2.5 and 49.5 <= a < 59.5:
                    put(x, y, MAROON)
                elif (-0.5 <= d < 0.5 and 50.5 <= a < 59.5) or (2.5 <= d < 3.5 and 49.5 <= a < 58.5):
                    put(x, y, BLACK)
    return img


def image_bytes(img):
    """BITMAPINFOHEADER, palette, XOR bits and AND mask of one icon image."""
    size = len(img)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0,
                         (xor_stride + and_stride) * size, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    xor = bytearray()
    mask = bytearray()
    for row in reversed(img):  # DIBs are stored bottom-up
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, c in enumerate(row):
            index = 0 if c is TRANSPARENT else c
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if c is TRANSPARENT:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    return header + palette + bytes(xor) + bytes(mask)


def icon_file(images):
    count = len(images)
    out = struct.pack('<HHH', 0, 1, count)
    offset = 6 + 16 * count
    blobs = []
    for img in images:
        data = image_bytes(img)
        size = len(img)
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
        blobs.append(data)
    return out + b''.join(blobs)


def png_file(img):
    """An 8-bit RGBA PNG of one drawing; transparent pixels are (0, 0, 0, 0)."""
    size = len(img)
    raw = bytearray()
    for row in img:
        raw.append(0)  # filter type None
        for c in row:
            raw += bytes((0, 0, 0, 0)) if c is TRANSPARENT else bytes(PALETTE[c]) + b'\xff'

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--png':
        size = int(sys.argv[2])
        if size < 16:
            sys.exit('make_icon.py: the drawing needs at least 16 pixels')
        with open(sys.argv[3], 'wb') as f:
            f.write(png_file(draw(size)))
        return
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, 'Tavolin.ico')
    with open(target, 'wb') as f:
        f.write(icon_file([draw(32), draw(16)]))


if __name__ == '__main__':
    main()
