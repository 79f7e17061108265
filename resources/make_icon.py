#!/usr/bin/env python3
"""Writes Tavolin.ico: the program's icon, a framed picture with a magnifying glass.

The icon file holds the drawing at every size Windows asks for at the common DPIs: 16, 20,
24, 32, 40, 48, 64, 128 and 256 pixels. Each size is laid out for its own pixel grid (the
frame's lines fall on whole pixels, the small sizes leave out what would smear), not scaled
from another:

- 32 and 16, first in the file, are the classic images: 16 colours (4 bits per pixel) from
  the standard VGA palette, transparent through the AND mask;
- 20, 24, 40 and 48 are 32-bit images with an alpha channel (and a matching AND mask);
- 64, 128 and 256 are PNG entries, as Windows Vista and later read them.

From 40 pixels up, the edges of the curves are smoothed by sampling each edge pixel 16 times.
The drawing is plain arithmetic, so the file is the same byte for byte on every run:

    python3 resources/make_icon.py [OUTPUT]   (default: Tavolin.ico beside this script)

The same drawing at any size from 16 up, as a PNG with an alpha channel (the Linux desktop
entry's icons; at each of the sizes above it holds exactly the icon file's image):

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
BLACK, MAROON, GREEN, OLIVE, SILVER, GREY, RED = 0, 1, 2, 3, 7, 8, 9
LIME, YELLOW, BLUE, AQUA, WHITE = 10, 11, 12, 14, 15
TRANSPARENT = None


def draw(size):
    """The classic 16-colour images (16 and 32): size rows of size palette indices
    (None = transparent), top row first."""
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




# The sizes the icon file holds, in its order: the classic pair first, as it always was.
CLASSIC_SIZES = (32, 16)
ICON_SIZES = CLASSIC_SIZES + (20, 24, 40, 48, 64, 128, 256)
PNG_FROM = 64  # entries this large are stored as PNG
SMOOTH_FROM = 40  # from this size on, edge pixels are sampled 4 x 4 times


def rounded_rect_depth(px, py, left, top, right, bottom, radius):
    """How far (px, py) lies inside the rectangle with rounded corners; negative outside."""
    cx = min(max(px, left + radius), right - radius)
    cy = min(max(py, top + radius), bottom - radius)
    if (cx, cy) != (px, py) and (px < left + radius or px > right - radius) and \
            (py < top + radius or py > bottom - radius):
        return radius - ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5
    return min(px - left, py - top, right - px, bottom - py)


class Layout:
    """Where the parts of the drawing fall at one size, in pixels; whole pixels for the
    frame, so that its lines stay crisp."""

    def __init__(self, size):
        self.size = size
        s = self.scale = size / 32.0
        self.line = max(1, round(size / 40))  # the black outlines
        self.left, self.right = round(s), size - round(s)
        self.top, self.bottom = round(3 * s), size - round(3 * s)
        # Two pixels of radius take exactly the corner pixel off at the small sizes.
        self.radius = max(2, 2 * self.line)
        self.moulding = max(2, round(3 * s))
        self.inner_line = self.line if size >= 64 else 0
        inset = self.line + self.moulding + self.inner_line
        self.picture = (self.left + inset, self.top + inset,
                        self.right - inset, self.bottom - inset)
        self.snow = size >= 24
        self.glass = size >= 24  # at 20 pixels the glass would only hide the picture
        # From 64 pixels the glass's rim is wide enough to show metal between its outlines.
        self.rim_line = max(1, round(0.3 * s)) if size >= PNG_FROM else 0


def scene(layout, px, py):
    """The palette index at the point (px, py) of the picture inside the frame."""
    il, it, ir, ib = layout.picture
    u, v = (px - il) / (ir - il), (py - it) / (ib - it)
    colour = AQUA
    w, h = ir - il, ib - it
    du, dv = (u - 0.76) * w, (v - 0.28) * h
    if du * du + dv * dv <= (0.15 * w) ** 2:
        colour = YELLOW
    peak_u, peak_v = 0.34, 0.18
    if v >= peak_v + abs(u - peak_u) * 1.2:
        colour = WHITE if v < peak_v + 0.2 and layout.snow else GREY
    hill = 0.68 + 0.4 * (u - 0.75) ** 2
    if v >= hill:
        colour = GREEN if v > hill + 0.14 else LIME
    return colour


def frame_and_picture(layout, px, py):
    """The frame with its moulding lit from the upper left, and the picture in it."""
    depth = rounded_rect_depth(px, py, layout.left, layout.top, layout.right, layout.bottom,
                               layout.radius)
    if depth < 0:
        return TRANSPARENT
    if depth < layout.line:
        return BLACK
    if depth < layout.line + layout.moulding:
        lit = min(px - layout.left, py - layout.top) < min(layout.right - px, layout.bottom - py)
        return YELLOW if lit else OLIVE
    if depth < layout.line + layout.moulding + layout.inner_line:
        return OLIVE
    return scene(layout, px, py)


def colour_at(layout, px, py):
    """The palette index at (px, py), in pixels from the top left corner."""
    colour = frame_and_picture(layout, px, py)
    if not layout.glass:
        return colour
    s = layout.scale
    gx, gy = px / s, py / s  # on the 32 grid
    # A magnifying glass over the lower right corner: that is what a viewer does.
    cx, cy = 22.0, 21.0
    d = ((gx - cx) ** 2 + (gy - cy) ** 2) ** 0.5
    glass, rim = 4.0, 5.6
    if d <= glass:
        # The glass tints the sky under it blue and catches a white glint.
        if (gx - cx) + (gy - cy) < -3.0:
            return WHITE
        return BLUE if colour in (AQUA, YELLOW) else colour
    if d <= rim:
        if not layout.rim_line:
            return BLACK
        edge = layout.rim_line / s
        if d < glass + edge or d > rim - edge:
            return BLACK
        return SILVER if (gx - cx) + (gy - cy) < 0 else GREY
    # The handle, running to the lower right, short of the corner; across the diagonal d,
    # along it a.
    across, along = gx - gy, gx + gy
    if -0.5 <= across < 3.5 and 49.5 <= along < 60.0:
        if 0.5 <= across < 2.5 and along < 59.0:
            if layout.size >= PNG_FROM and 0.9 <= across < 1.4:
                return RED  # the light catching the round handle
            return MAROON
        return BLACK
    return colour


def rgba(index):
    return (0, 0, 0, 0) if index is TRANSPARENT else PALETTE[index] + (255,)


def render(size):
    """size rows of size (red, green, blue, alpha) pixels, top row first."""
    if size in CLASSIC_SIZES:
        return [[rgba(c) for c in row] for row in draw(size)]
    layout = Layout(size)
    smooth = size >= SMOOTH_FROM
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            centre = colour_at(layout, x + 0.5, y + 0.5)
            corners = [colour_at(layout, x + dx, y + dy) for dx in (0.125, 0.875)
                       for dy in (0.125, 0.875)] if smooth else []
            if all(c == centre for c in corners):
                row.append(rgba(centre))
                continue
            # An edge: the mean of 16 samples, colours weighted by their cover.
            samples = [rgba(colour_at(layout, x + (i + 0.5) / 4, y + (j + 0.5) / 4))
                       for i in range(4) for j in range(4)]
            alpha = sum(p[3] for p in samples)
            if alpha == 0:
                row.append((0, 0, 0, 0))
                continue
            mean = [round(sum(p[k] * p[3] for p in samples) / alpha) for k in range(3)]
            row.append(tuple(mean) + (round(alpha / 16),))
        rows.append(row)
    return rows


def classic_image_bytes(img):
    """BITMAPINFOHEADER, palette, XOR bits and AND mask of a 16-colour image."""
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


def alpha_image_bytes(rows):
    """BITMAPINFOHEADER, BGRA pixels and AND mask of a 32-bit image; the mask marks the
    fully transparent pixels, for whatever draws without the alpha channel."""
    size = len(rows)
    and_stride = ((size + 31) // 32) * 4
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0,
                         (size * 4 + and_stride) * size, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(and_stride)
        for x, (r, g, b, a) in enumerate(row):
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def png_file(rows):
    """An 8-bit RGBA PNG; transparent pixels are (0, 0, 0, 0)."""
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter type None
        for pixel in row:
            raw += bytes(pixel)

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def icon_entry(size):
    """(colour count, bits per pixel, bytes) of the icon file's image at size."""
    if size in CLASSIC_SIZES:
        return 16, 4, classic_image_bytes(draw(size))
    if size >= PNG_FROM:
        return 0, 32, png_file(render(size))
    return 0, 32, alpha_image_bytes(render(size))


def icon_file(sizes):
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    blobs = []
    for size in sizes:
        colours, bits, data = icon_entry(size)
        out += struct.pack('<BBBBHHII', size % 256, size % 256, colours, 0, 1, bits, len(data),
                           offset)
        offset += len(data)
        blobs.append(data)
    return out + b''.join(blobs)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--png':
        try:
            size = int(sys.argv[2])
        except ValueError:
            sys.exit(f'make_icon.py: the size must be a number of pixels, not {sys.argv[2]!r}')
        if not 16 <= size <= 1024:
            sys.exit('make_icon.py: the drawing is made for 16 to 1024 pixels')
        with open(sys.argv[3], 'wb') as f:
            f.write(png_file(render(size)))
        return
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1].startswith('-')):
        sys.exit(__doc__.strip())
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, 'Tavolin.ico')
    with open(target, 'wb') as f:
        f.write(icon_file(ICON_SIZES))


if __name__ == '__main__':
    main()
