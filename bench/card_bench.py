#!/usr/bin/env python3
"""One typeset card with a 1,500 x 1,500 JPEG cover to PDF, against a bare
cairo program that decodes the same picture and draws it with as much
text (bench/bare_card.c).

Usage: python3 bench/card_bench.py [path/to/zentrov] [--rounds K]

Makes a label of fourteen songs a side and its cover (a JPEG of 1,500 x
1,500 pixels, written by bench/make_jpeg.c through libjpeg) in a scratch
folder, then runs `zentrov export --style jcard` and the bare program in
turn, round after round after one warm-up round (default 21 rounds), and
prints the medians, their ratio and the goal (at most 1.2 x).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def compile_c(work, name, flags):
    out = os.path.join(work, name)
    subprocess.run(["cc", "-O2", "-o", out, os.path.join(HERE, name + ".c")] + flags, check=True)
    return out


def timed(argv, cwd):
    start = time.perf_counter()
    subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    args = sys.argv[1:]
    rounds = 21
    if "--rounds" in args:
        at = args.index("--rounds")
        rounds = int(args[at + 1])
        del args[at:at + 2]
    zentrov = os.path.abspath(args[0] if args else os.path.join(HERE, "..", "build", "zentrov"))
    work = tempfile.mkdtemp(prefix="zentrov-card-bench-")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "cairo", "libjpeg"],
                           stdout=subprocess.PIPE, check=True).stdout.decode().split()
    bare = compile_c(work, "bare_card", flags)
    make = compile_c(work, "make_jpeg", flags)
    subprocess.run([make, os.path.join(work, "CARD.JPG"), "1500", "1500"], check=True)
    songs = "Side A\n" + "\n".join("A song title %d" % k for k in range(14)) + "\nSide B\n" + \
        "\n".join("Another title %d" % k for k in range(14))
    with open(os.path.join(work, "songs.txt"), "w") as f:
        f.write(songs + "\n")
    subprocess.run([zentrov, "import", "--tracks", "songs.txt", "--set", "side_a.title=Blue Train",
                    "--set", "side_a.artist=The Quartet", "--set", "tape_id=0042", "-o", "CARD.LBL"],
                   cwd=work, check=True, stdout=subprocess.DEVNULL)
    cases = {
        "zentrov export --style jcard": [zentrov, "export", "--style", "jcard", "CARD.LBL", "-o", "z.pdf"],
        "bare cairo (bench/bare_card.c)": [bare, "CARD.JPG", "b.pdf"],
    }
    times = {name: [] for name in cases}
    for r in range(rounds + 1):
        for name, argv in cases.items():
            t = timed(argv, work)
            if r > 0:
                times[name].append(t)
    medians = {name: statistics.median(t) for name, t in times.items()}
    for name, m in medians.items():
        print("%-34s %.1f ms" % (name, m * 1000))
    names = list(cases)
    ratio = medians[names[0]] / medians[names[1]]
    print("ratio %.2f x (goal 1.20): %s" % (ratio, "met" if ratio <= 1.2 else "missed"))
    for pdf in ("z.pdf", "b.pdf"):
        print("%s: %d bytes" % (pdf, os.path.getsize(os.path.join(work, pdf))))


if __name__ == "__main__":
    main()
