#!/usr/bin/env python3
"""Records server streams from Xvnc for the decoder benchmark.

Starts a private Xvnc (loopback only, no authentication) at 1920 x 1080,
connects once per encoding with the client's own pixel format and encoding
list, and shows a fixed series of synthetic desktop pictures (a scrolling
document, a panning photo, a terminal) with xwud while it records every byte
the server sends after ServerInit. Each recording is written gzip-compressed
as tests/data/vnc/streams/<name>.rfb.gz:

    "TDWRFB1\\n", width (u16 BE), height (u16 BE), the server messages.

Usage: record_streams.py [output-dir]   (needs Xvnc and xwud)
"""

import gzip
import math
import os
import select
import socket
import struct
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1920, 1080
FRAMES = 4

# (file name, SetEncodings list) as the client announces them for a forced
# encoding; "tight-jpeg" adds JPEG quality level 8.
RECORDINGS = [
    ("raw", [0, -239, -223, -308, -224, -250]),
    ("hextile", [5, 0, -239, -223, -308, -224, -250]),
    ("zrle", [16, 0, -239, -223, -308, -224, -250]),
    ("tight", [7, 0, -239, -223, -308, -224, -250]),
    ("tight-jpeg", [7, 0, -239, -223, -308, -224, -24, -250]),
]


def fill(img, x, y, w, h, rgb):
    row = bytes((rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF, 0)) * w
    for r in range(y, y + h):
        o = (r * WIDTH + x) * 4
        img[o:o + w * 4] = row


class Lcg:
    def __init__(self, seed):
        self.s = seed

    def next(self, n):
        self.s = (self.s * 1103515245 + 12345) & 0x7FFFFFFF
        return self.s % n


def text_lines(img, x, y, w, h, scroll, ink, seed, line=18):
    """Rows of 'words' (small boxes) scrolled up by `scroll` pixels."""
    first = scroll // line
    for i in range(first, first + h // line + 2):
        top = y + i * line - scroll
        if top < y or top + 9 > y + h:
            continue
        rnd = Lcg(seed + i * 7919)
        cx = x + 8
        limit = x + w - 8 - rnd.next(w // 3)
        while True:
            ww = 12 + rnd.next(60)
            if cx + ww > limit:
                break
            fill(img, cx, top, ww, 9, ink)
            cx += ww + 7


def photo(img, x, y, w, h, t):
    """A smooth, many-coloured picture (in steps of 4) panned by t."""
    sin = math.sin
    for r in range(h):
        o = ((y + r) * WIDTH + x) * 4
        row = bytearray(w * 4)
        fy = (r + 7 * t) / 53.0
        for c in range(w):
            fx = (c + 23 * t) / 71.0
            row[c * 4] = (120 + int(80 * sin(0.4 * fx + 0.9 * fy + 2.0))) & 0xFC
            row[c * 4 + 1] = (110 + int(90 * sin(0.7 * fy - 0.3 * fx + 1.0))) & 0xFC
            row[c * 4 + 2] = (128 + int(100 * sin(fx + 0.5 * fy))) & 0xFC
        img[o:o + w * 4] = row


def frame(t):
    img = bytearray(WIDTH * HEIGHT * 4)
    fill(img, 0, 0, WIDTH, HEIGHT, 0x5E6A78)          # desktop
    fill(img, 0, 0, WIDTH, 32, 0x20242A)              # top bar
    for i in range(12):
        fill(img, 12 + i * 40, 6, 20, 20, (0x3070C0 + i * 0x101010) & 0xFFFFFF)
    fill(img, 40, 80, 900, 920, 0xC8CCD0)             # document window
    fill(img, 42, 110, 896, 888, 0xFFFFFF)
    text_lines(img, 42, 110, 896, 888, t * 54, 0x202020, 11)
    fill(img, 1000, 120, 660, 420, 0x303030)          # photo window
    photo(img, 1010, 130, 640, 400, t)
    fill(img, 1000, 600, 860, 440, 0x101418)          # terminal
    text_lines(img, 1000, 600, 860, 440, t * 36, 0x7CE08A, 97, line=16)
    return bytes(img)


def xwd(pixels, name=b"frame"):
    """An XWD file (ZPixmap, 24 bits in 32, LSB first) of a full frame."""
    header_size = 100 + len(name) + 1
    fields = [header_size, 7, 2, 24, WIDTH, HEIGHT, 0, 0, 32, 0, 32, 32,
              WIDTH * 4, 4, 0xFF0000, 0x00FF00, 0x0000FF, 8, 256, 0,
              WIDTH, HEIGHT, 0, 0, 0]
    return struct.pack(">25I", *fields) + name + b"\0" + pixels


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def free_display():
    for n in range(40, 100):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return n
    raise SystemExit("no free X display number")


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        more = sock.recv(n - len(data))
        if not more:
            raise SystemExit("server closed the connection")
        data += more
    return data


def connect(port, encodings):
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    version = read_exact(sock, 12)
    assert version.startswith(b"RFB "), version
    sock.sendall(b"RFB 003.008\n")
    count = read_exact(sock, 1)[0]
    types = read_exact(sock, count)
    assert 1 in types, types
    sock.sendall(b"\x01")
    assert struct.unpack(">I", read_exact(sock, 4))[0] == 0
    sock.sendall(b"\x01")                              # shared
    w, h = struct.unpack(">HH", read_exact(sock, 4))
    read_exact(sock, 16)
    read_exact(sock, struct.unpack(">I", read_exact(sock, 4))[0])
    assert (w, h) == (WIDTH, HEIGHT), (w, h)
    pixel_format = bytes([32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0])
    sock.sendall(b"\x00\x00\x00\x00" + pixel_format)
    sock.sendall(struct.pack(">BBH", 2, 0, len(encodings)) +
                 b"".join(struct.pack(">i", e) for e in encodings))
    sock.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, WIDTH, HEIGHT))
    return sock


def record(port, encodings, frame_files, env):
    sock = connect(port, encodings)
    stream = bytearray()
    viewers = []

    def pump(seconds):
        # Asks for the next incremental update whenever the server has been
        # quiet for a moment, so each change arrives as its own update.
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([sock], [], [], 0.05)
            if ready:
                data = sock.recv(1 << 20)
                if not data:
                    raise SystemExit("server closed the connection")
                stream.extend(data)
            else:
                sock.sendall(struct.pack(">BBHHHH", 3, 1, 0, 0, WIDTH, HEIGHT))

    pump(1.5)
    for path in frame_files:
        # The new picture goes on top before the old one closes, so the
        # desktop below is never exposed.
        viewers.append(subprocess.Popen(["xwud", "-in", path, "-geometry", "+0+0"], env=env))
        pump(1.5)
        if len(viewers) > 1:
            viewers.pop(0).terminate()
    # Stop asking and collect what is still under way.
    end = time.time() + 1.5
    while time.time() < end:
        ready, _, _ = select.select([sock], [], [], 0.1)
        if ready:
            data = sock.recv(1 << 20)
            if not data:
                break
            stream.extend(data)
    sock.close()
    for v in viewers:
        v.terminate()
        v.wait()
    return bytes(stream)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "vnc", "streams")
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        frame_files = []
        for t in range(FRAMES):
            path = os.path.join(tmp, "frame%d.xwd" % t)
            with open(path, "wb") as f:
                f.write(xwd(frame(t)))
            frame_files.append(path)
        display = free_display()
        port = free_port()
        server = subprocess.Popen(
            ["Xvnc", ":%d" % display, "-geometry", "%dx%d" % (WIDTH, HEIGHT), "-depth", "24",
             "-rfbport", str(port), "-interface", "127.0.0.1", "-localhost",
             "-SecurityTypes", "None", "-AlwaysShared", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env = dict(os.environ, DISPLAY=":%d" % display)
        try:
            for _ in range(100):
                try:
                    socket.create_connection(("127.0.0.1", port)).close()
                    break
                except OSError:
                    time.sleep(0.1)
            for name, encodings in RECORDINGS:
                stream = record(port, encodings, frame_files, env)
                path = os.path.join(out_dir, name + ".rfb.gz")
                with gzip.open(path, "wb", compresslevel=9) as f:
                    f.write(b"TDWRFB1\n" + struct.pack(">HH", WIDTH, HEIGHT) + stream)
                print("%-12s %9d bytes, %9d compressed" % (name, len(stream), os.path.getsize(path)))
        finally:
            server.terminate()
            server.wait()


if __name__ == "__main__":
    main()
