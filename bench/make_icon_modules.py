#!/usr/bin/env python3
"""Writes the icon files and resource scripts of the benchmark's icon modules.

usage: make_icon_modules.py OUTDIR COUNT... [--scale COUNT...]

OUTDIR receives four icon files (kind0.ico .. kind3.ico) and one resource script
icons_COUNT.rc per COUNT, holding COUNT icon groups (ids 1..COUNT) that cycle through the
four kinds, so that consecutive groups never share a layout. COUNT 0 makes a module with a
string table and no icon at all. For each COUNT after --scale it also writes plain_COUNT.rc,
COUNT groups of kind2 each with images of its own, and shared_COUNT.rc, COUNT groups that
all name the same two images (a 32 and a 16 of kind2), as some modules share one image among
many groups. The output depends on nothing but the arguments.

The kinds:
  kind0  16, 32 at 32 bpp with alpha
  kind1  16, 32, 48 at 8 bpp and at 32 bpp
  kind2  16, 32 at 4 bpp
  kind3  16, 32, 48 at 4, 8 and 32 bpp and a 256 PNG: the layout of each group of Wine's
         own modules
Every image shows a solid square of the kind's colour in its middle (half the size, centred)
on a transparent ring, with a soft alpha edge at 32 bpp.
"""

import os
import struct
import sys
import zlib

# 0xRRGGBB; kind0 is what a first-paint probe looks for in the middle of icon 0.
KIND_COLORS = [0x2080C0, 0xC04020, 0x20A040, 0x8040A0]
# The 16-colour palette of the 4 bpp images: black, the kind colour, white.
PALETTE_SLOTS = 16


def pixel_alpha(x, y, size):
    """Alpha of pixel (x, y): opaque middle square, soft one-pixel edge, transparent ring."""
    lo, hi = size // 4, size - size // 4
    if lo <= x < hi and lo <= y < hi:
        return 255
    if lo - 1 <= x <= hi and lo - 1 <= y <= hi:
        return 128
    return 0


def mask_rows(size):
    """The AND mask, bottom-up, 1 bpp rows padded to 32 bits: 1 where transparent."""
    stride = (size + 31) // 32 * 4
    out = bytearray()
    for row in range(size):
        y = size - 1 - row
        line = bytearray(stride)
        for x in range(size):
            if pixel_alpha(x, y, size) < 128:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def info_header(size, bpp, image_bytes, colors_used):
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, image_bytes, 0, 0,
                       colors_used, 0)


def dib32(size, color):
    r, g, b = (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF
    pixels = bytearray()
    for row in range(size):
        y = size - 1 - row
        for x in range(size):
            a = pixel_alpha(x, y, size)
            pixels += bytes((b, g, r, a)) if a else b"\0\0\0\0"
    mask = mask_rows(size)
    return info_header(size, 32, len(pixels) + len(mask), 0) + bytes(pixels) + mask


def dib_indexed(size, bpp, color):
    r, g, b = (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF
    slots = 1 << bpp
    palette = bytearray(slots * 4)
    palette[4:8] = bytes((b, g, r, 0))
    palette[8:12] = b"\xff\xff\xff\0"
    stride = (size * bpp + 31) // 32 * 4
    pixels = bytearray()
    for row in range(size):
        y = size - 1 - row
        line = bytearray(stride)
        for x in range(size):
            index = 1 if pixel_alpha(x, y, size) >= 128 else 0
            if bpp == 8:
                line[x] = index
            else:
                line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        pixels += line
    mask = mask_rows(size)
    return (info_header(size, bpp, len(pixels) + len(mask), slots) + bytes(palette) +
            bytes(pixels) + mask)


def png(size, color):
    r, g, b = (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        for x in range(size):
            a = pixel_alpha(x, y, size)
            raw += bytes((r, g, b, a)) if a else b"\0\0\0\0"

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def image(size, bpp, color):
    if size == 256:
        return png(size, color)
    if bpp == 32:
        return dib32(size, color)
    return dib_indexed(size, bpp, color)


KIND_LAYOUTS = [
    [(16, 32), (32, 32)],
    [(16, 8), (32, 8), (48, 8), (16, 32), (32, 32), (48, 32)],
    [(16, 4), (32, 4)],
    [(16, 4), (32, 4), (48, 4), (16, 8), (32, 8), (48, 8), (16, 32), (32, 32), (48, 32),
     (256, 32)],
]


def icon_file(layout, color):
    images = [image(size, bpp, color) for size, bpp in layout]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (size, bpp), data in zip(layout, images):
        colors = (1 << bpp) if bpp < 8 else 0
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colors % 256, 0, 1, bpp,
                           len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def group_resource(entries):
    """GRPICONDIR: a header, then per image its directory fields and its RT_ICON id."""
    out = struct.pack("<HHH", 0, 1, len(entries))
    for (size, bpp), data, icon_id in entries:
        out += struct.pack("<BBBBHHIH", size % 256, size % 256, 0, 0, 1, bpp, len(data), icon_id)
    return out


def write_scale_modules(outdir, count):
    lines = ["// Generated by make_icon_modules.py: %d groups of kind2, each its own." % count]
    lines += ['%d ICON "kind2.ico"' % (i + 1) for i in range(count)]
    write_if_changed(os.path.join(outdir, f"plain_{count}.rc"),
                     ("\n".join(lines) + "\n").encode("ascii"))
    entries = [((32, 4), dib_indexed(32, 4, KIND_COLORS[2]), 1),
               ((16, 4), dib_indexed(16, 4, KIND_COLORS[2]), 2)]
    for (_, _), data, icon_id in entries:
        write_if_changed(os.path.join(outdir, f"shared_image{icon_id}.bin"), data)
    write_if_changed(os.path.join(outdir, "shared_group.bin"), group_resource(entries))
    # Resource type 3 is RT_ICON, 14 RT_GROUP_ICON: every group names the same two images.
    lines = ["// Generated by make_icon_modules.py: %d groups sharing two images." % count,
             '1 3 "shared_image1.bin"', '2 3 "shared_image2.bin"']
    lines += ['%d 14 "shared_group.bin"' % (i + 1) for i in range(count)]
    write_if_changed(os.path.join(outdir, f"shared_{count}.rc"),
                     ("\n".join(lines) + "\n").encode("ascii"))


def main():
    outdir = sys.argv[1]
    args = sys.argv[2:]
    scale = []
    if "--scale" in args:
        scale = [int(c) for c in args[args.index("--scale") + 1:]]
        args = args[:args.index("--scale")]
    counts = [int(c) for c in args]
    os.makedirs(outdir, exist_ok=True)
    for count in scale:
        write_scale_modules(outdir, count)
    for kind, layout in enumerate(KIND_LAYOUTS):
        write_if_changed(os.path.join(outdir, f"kind{kind}.ico"),
                         icon_file(layout, KIND_COLORS[kind]))
    for count in counts:
        lines = ["// Generated by make_icon_modules.py: %d icon groups." % count]
        if count == 0:
            lines.append('STRINGTABLE\n{\n  1, "no icons"\n}')
        for i in range(count):
            lines.append('%d ICON "kind%d.ico"' % (i + 1, i % len(KIND_LAYOUTS)))
        write_if_changed(os.path.join(outdir, f"icons_{count}.rc"),
                         ("\n".join(lines) + "\n").encode("ascii"))


if __name__ == "__main__":
    main()
