#!/usr/bin/env python3
"""Records server streams from Xvnc for the VNC tests and benchmarks.

scripts/record-vnc-streams.sh runs this tool; see there for the whole
recording (the X server, the desktop activity, the files).

  record_streams.py pictures DIR WIDTH HEIGHT COUNT
      Writes COUNT photo-like pictures of WIDTH x HEIGHT as XWD files
      DIR/photo-00.xwd ... for xwud: a smooth, many-coloured picture that
      pans a little from one to the next.

  record_streams.py record PORT OUT_DIR READY_FILE END_FILE
      Connects to the VNC server on 127.0.0.1:PORT once per encoding (Raw,
      Hextile, ZRLE, Tight, Tight with JPEG quality 8), each with the
      client's pixel format and the encoding list it sends when that
      encoding is chosen (the encoding, Raw, the cursor and desktop-size
      pseudo-encodings, LastRect, JPEG quality, compression level 6; no
      CopyRect, so that every change comes in the encoding itself), asks for
      the whole screen, creates READY_FILE and then asks every connection
      for an incremental update ten times a second, as a viewer showing ten
      frames a second would, until END_FILE exists (the screen has come to
      rest by then). Then it asks once more, takes what is still under way
      and writes each stream gzip-compressed as OUT_DIR/<name>.rfb.gz:

          "TDWRFB1\\n", width (u16 BE), height (u16 BE), every byte the
          server sent after ServerInit.

All connections see the same activity at the same moments, so the five
recordings hold the same screen changes in five encodings.
"""

import gzip
import math
import os
import select
import socket
import struct
import sys
import time

# The encoding lists the client sends for a chosen encoding: that encoding,
# then Raw (0), the pseudo-encodings and the levels.
PSEUDO = [-239, -223, -308, -224]          # cursor, desktop size, extended size, LastRect
COMPRESS_LEVEL_6 = -250
JPEG_QUALITY_8 = -24
RECORDINGS = [
    ("raw", [0] + PSEUDO + [COMPRESS_LEVEL_6]),
    ("hextile", [5, 0] + PSEUDO + [COMPRESS_LEVEL_6]),
    ("zrle", [16, 0] + PSEUDO + [COMPRESS_LEVEL_6]),
    ("tight", [7, 0] + PSEUDO + [COMPRESS_LEVEL_6]),
    ("tight-jpeg", [7, 0] + PSEUDO + [JPEG_QUALITY_8, COMPRESS_LEVEL_6]),
]
REQUESTS_PER_SECOND = 10


# ---- pictures

def photo(width, height, t):
    """A smooth, many-coloured picture (in steps of 4), panned by t."""
    sin = math.sin
    rows = []
    for r in range(height):
        row = bytearray(width * 4)
        fy = (r + 7 * t) / 53.0
        for c in range(width):
            fx = (c + 23 * t) / 71.0
            row[c * 4] = (120 + int(80 * sin(0.4 * fx + 0.9 * fy + 2.0))) & 0xFC
            row[c * 4 + 1] = (110 + int(90 * sin(0.7 * fy - 0.3 * fx + 1.0))) & 0xFC
            row[c * 4 + 2] = (128 + int(100 * sin(fx + 0.5 * fy))) & 0xFC
        rows.append(bytes(row))
    return b"".join(rows)


def xwd(width, height, pixels, name=b"photo"):
    """An XWD file (ZPixmap, 24 bits in 32, LSB first)."""
    header_size = 100 + len(name) + 1
    fields = [header_size, 7, 2, 24, width, height, 0, 0, 32, 0, 32, 32,
              width * 4, 4, 0xFF0000, 0x00FF00, 0x0000FF, 8, 256, 0,
              width, height, 0, 0, 0]
    return struct.pack(">25I", *fields) + name + b"\0" + pixels


def pictures(out_dir, width, height, count):
    os.makedirs(out_dir, exist_ok=True)
    for t in range(count):
        with open(os.path.join(out_dir, "photo-%02d.xwd" % t), "wb") as f:
            f.write(xwd(width, height, photo(width, height, t)))


# ---- recording

def read_exact(sock, n):
    data = b""
    while len(data) < n:
        more = sock.recv(n - len(data))
        if not more:
            raise SystemExit("server closed the connection")
        data += more
    return data


def connect(port, encodings):
    """Handshake (3.8, no authentication), pixel format, encodings and the
    first full update request; returns the socket and the screen size."""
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
    width, height = struct.unpack(">HH", read_exact(sock, 4))
    read_exact(sock, 16)
    read_exact(sock, struct.unpack(">I", read_exact(sock, 4))[0])
    pixel_format = bytes([32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0])
    sock.sendall(b"\x00\x00\x00\x00" + pixel_format)
    sock.sendall(struct.pack(">BBH", 2, 0, len(encodings)) +
                 b"".join(struct.pack(">i", e) for e in encodings))
    sock.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, width, height))
    return sock, width, height


def record(port, out_dir, ready_file, end_file):
    conns = []
    for name, encodings in RECORDINGS:
        sock, width, height = connect(port, encodings)
        conns.append({"name": name, "sock": sock, "stream": bytearray(), "w": width, "h": height})
    by_fd = {c["sock"].fileno(): c for c in conns}

    def take(timeout):
        ready, _, _ = select.select(list(by_fd), [], [], timeout)
        for fd in ready:
            c = by_fd[fd]
            data = c["sock"].recv(1 << 20)
            if not data:
                raise SystemExit("server closed the %s connection" % c["name"])
            c["stream"].extend(data)
        return bool(ready)

    # The first full picture, before the activity starts.
    quiet_since = time.time()
    while time.time() - quiet_since < 1.0:
        if take(0.1):
            quiet_since = time.time()
    open(ready_file, "w").close()

    def ask():
        for c in conns:
            c["sock"].sendall(struct.pack(">BBHHHH", 3, 1, 0, 0, c["w"], c["h"]))

    next_request = time.time()
    while not os.path.exists(end_file):
        if time.time() >= next_request:
            ask()
            next_request += 1.0 / REQUESTS_PER_SECOND
        take(max(0.0, next_request - time.time()))

    # The last request, then what is still under way: the streams end after
    # a whole message, all with the screen at rest.
    ask()
    quiet_since = time.time()
    while time.time() - quiet_since < 1.5:
        if take(0.1):
            quiet_since = time.time()
    os.makedirs(out_dir, exist_ok=True)
    for c in conns:
        c["sock"].close()
        path = os.path.join(out_dir, c["name"] + ".rfb.gz")
        with gzip.GzipFile(path, "wb", compresslevel=9, mtime=0) as f:
            f.write(b"TDWRFB1\n" + struct.pack(">HH", c["w"], c["h"]) + bytes(c["stream"]))
        print("%-12s %10d bytes, %9d compressed" % (c["name"], len(c["stream"]), os.path.getsize(path)))


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "pictures":
        pictures(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    elif len(sys.argv) == 6 and sys.argv[1] == "record":
        record(int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
