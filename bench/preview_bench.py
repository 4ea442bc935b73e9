#!/usr/bin/env python3
"""Time from start to the first picture of zentrov preview, against chafa.

Usage: python3 bench/preview_bench.py [path/to/zentrov] [rounds]
Both run in a pty of 100 x 40 with TERM=xterm-256color, as Unicode blocks:
zentrov preview --mode symbols of a label with a 600 x 600 cover, until its
last line is drawn; chafa (Debian's package) of the PNG of the same card
(zentrov export --format png at the preview's 100 dpi), until it ends.
Interleaved rounds; medians.
"""
import os
import pty
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time
import zlib

ROWS, COLS = 40, 100


def run(argv, cwd, until=None):
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.environ["TERM"] = "xterm-256color"
        os.environ["LANG"] = "C.UTF-8"
        os.environ.pop("COLORTERM", None)
        os.execvp(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    out = b""
    seen = None
    while True:
        r, _, _ = select.select([fd], [], [], 5)
        if not r:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
        if until and until in out and seen is None:
            seen = time.monotonic() - start
            os.write(fd, b"q")
    os.waitpid(pid, 0)
    return (seen if until else time.monotonic() - start), len(out)


def cover_png(path, w=600, h=600):
    rows = b"".join(b"\0" + b"".join(bytes(((20 + x // 4) % 256, (40 + (y // 30) * 12) % 256, (150 + (x + y) // 8) % 256))
                                      for x in range(w)) for y in range(h))

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def main():
    zentrov = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/zentrov")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    work = tempfile.mkdtemp()
    os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    with open(os.path.join(work, "songs.txt"), "w") as f:
        f.write("Side A\nMoment's Notice 9:10\nLocomotion 7:14\nI'm Old Fashioned 7:58\nLazy Bird 7:00\n")
    subprocess.run([zentrov, "import", "--tracks", "songs.txt", "-o", "BLUE.LBL", "--set",
                    "side_a.title=Blue Train", "--set", "side_a.artist=The Quartet"], cwd=work,
                   check=True, capture_output=True)
    cover_png(os.path.join(work, "BLUE.PNG"))
    subprocess.run([zentrov, "export", "--style", "jcard", "--format", "png", "--dpi", "100",
                    "-o", "card.png", "BLUE.LBL"], cwd=work, check=True)
    ours, theirs = [], []
    for _ in range(rounds):
        t, _ = run([zentrov, "preview", "--style", "jcard", "--mode", "symbols", "BLUE.LBL"], work,
                   until=b"q, Esc or Enter: leave")
        ours.append(t)
        t, _ = run(["chafa", "--format", "symbols", "--symbols", "block+space", "--size",
                    f"{COLS}x{ROWS - 1}", "card.png"], work)
        theirs.append(t)
    a, b = statistics.median(ours), statistics.median(theirs)
    print(f"zentrov preview to first picture: {a * 1000:.1f} ms (median of {rounds})")
    print(f"chafa of the card's PNG:          {b * 1000:.1f} ms")
    print(f"ratio: {a / b:.2f} x (goal at most 1.2 x)")


if __name__ == "__main__":
    main()
