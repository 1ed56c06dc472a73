#!/usr/bin/env python3
"""Draws the application icon (a presenter with a raised hand on an orange tile) and writes it in the
forms the builds use: icon.png (512), 32x32.png (the window icon), 128x128.png, icon.ico (Windows:
16-256 px) and icon.icns (macOS). Pure Python, no image library: shapes are signed-distance fields,
so every size is drawn directly with smooth edges. Run once after changing the drawing:
    /usr/bin/python3 icons/make_icons.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

ORANGE_TOP = (251, 146, 60)
ORANGE_BOTTOM = (234, 88, 12)
WHITE = (255, 255, 255)


def sd_round_box(x, y, cx, cy, hw, hh, r):
    qx = abs(x - cx) - hw + r
    qy = abs(y - cy) - hh + r
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def sd_circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def sd_capsule(x, y, ax, ay, bx, by, r):
    px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
    h = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - vx * h, py - vy * h) - r


def figure(x, y):
    """Distance to the presenter: head, body, a raised arm and a lowered arm, and the stage line."""
    return min(
        sd_circle(x, y, 0.47, 0.22, 0.08),
        sd_capsule(x, y, 0.47, 0.47, 0.47, 0.68, 0.09),
        sd_capsule(x, y, 0.53, 0.46, 0.72, 0.26, 0.04),
        sd_capsule(x, y, 0.41, 0.47, 0.33, 0.64, 0.04),
    )


def stage(x, y):
    return sd_capsule(x, y, 0.24, 0.82, 0.76, 0.82, 0.03)


def coverage(distance, pixel):
    return max(0.0, min(1.0, 0.5 - distance / pixel))


def blend(dst, src, alpha):
    return tuple(d * (1 - alpha) + s * alpha for d, s in zip(dst, src))


def render(size):
    pixel = 1.0 / size
    rows = []
    for j in range(size):
        row = bytearray()
        y = (j + 0.5) * pixel
        for i in range(size):
            x = (i + 0.5) * pixel
            tile = coverage(sd_round_box(x, y, 0.5, 0.5, 0.45, 0.45, 0.2), pixel)
            if tile <= 0.0:
                row += b"\0\0\0\0"
                continue
            color = blend(ORANGE_TOP, ORANGE_BOTTOM, y)
            color = blend(color, WHITE, coverage(figure(x, y), pixel))
            color = blend(color, WHITE, 0.75 * coverage(stage(x, y), pixel))
            row += bytes(int(round(c)) for c in color) + bytes([int(round(255 * tile))])
        rows.append(bytes(row))
    return rows


def png(rows, size):
    raw = b"".join(b"\0" + r for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, blob in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return header + entries + data


def icns(images):
    body = b"".join(kind + struct.pack(">I", len(blob) + 8) + blob for kind, blob in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    pngs = {size: png(render(size), size) for size in (16, 24, 32, 48, 64, 128, 256, 512)}
    outputs = {
        "icon.png": pngs[512],
        "32x32.png": pngs[32],
        "128x128.png": pngs[128],
        "icon.ico": ico([(s, pngs[s]) for s in (16, 24, 32, 48, 64, 256)]),
        "icon.icns": icns([(b"ic07", pngs[128]), (b"ic08", pngs[256]), (b"ic09", pngs[512])]),
    }
    for name, blob in outputs.items():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(blob)


if __name__ == "__main__":
    main()
