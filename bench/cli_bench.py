#!/usr/bin/env python3
"""The commands on a large collection, against the floors that matter.

Usage: python3 bench/cli_bench.py [path/to/zentrov] [--files N]

Makes its own collection of label files in a temporary folder, then times,
side by side, in one run:
  - `zentrov list` and `zentrov find` over N label files (default 100000)
    against `cat` reading the same files (the I/O floor), with peak RSS;
  - `zentrov export` of 1000 labels to one PDF against the classic route for
    text to PDF, `enscript | ps2pdf`, on the same text blocks (enscript and
    ghostscript are installed when missing and the bench runs as root);
  - export of 100 labels against 1000 (the cost must grow linearly).
Each figure is the best of three warm runs.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HEADER = "Vorquelimbandrostezanuphyl Label File - Version 1.00"
WORDS = ("blue train night songs moment notice locomotion lazy bird old fashioned "
         "river city dream rain summer road heart fire stone light shadow ocean "
         "wind gold silver morning evening dance love time home").split()


def field(text, width):
    return text[:width].ljust(width)


def label_text(rng, n):
    def words(k):
        return " ".join(rng.choice(WORDS) for _ in range(k)).title()
    lines = [HEADER, field("Owner %d" % (n % 97), 30), "%04d" % (n % 10000)]
    for side in range(2):
        lines += [field(words(3), 30), field(words(2), 28), "0%d1588" % (side + 1),
                  field("Dolby B", 10), field("70 uSec", 10)]
        songs = rng.randint(4, 14)
        for k in range(14):
            if k < songs:
                lines += [field(words(rng.randint(1, 4)), 30), "%04d" % (k * 120)]
            else:
                lines += [" " * 30, " " * 4]
    lines.append("EOF")
    return "".join(l + "\r\n" for l in lines).encode("cp437")


def make_collection(folder, count, seed=1):
    rng = random.Random(seed)
    os.makedirs(folder, exist_ok=True)
    for n in range(count):
        with open(os.path.join(folder, "T%06d.LBL" % n), "wb") as f:
            f.write(label_text(rng, n))


def run(argv, stdin=None, shell=False):
    """Best wall time of three warm runs and the peak RSS (MB) of the last."""
    best, rss = None, 0.0
    for _ in range(4):  # the first warms the page cache
        start = time.monotonic()
        proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                shell=shell)
        _, status, usage = os.wait4(proc.pid, 0)
        took = time.monotonic() - start
        if os.waitstatus_to_exitcode(status) not in (0, 1):
            sys.exit("failed: %s" % (argv if not shell else argv))
        best = took if best is None else min(best, took)
        rss = usage.ru_maxrss / 1024
    return best, rss


def need(commands, packages):
    missing = [c for c in commands if not shutil.which(c)]
    if not missing:
        return True
    if os.geteuid() == 0:
        subprocess.run(["apt-get", "install", "-y", "-qq"] + packages,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"),
                       stdout=subprocess.DEVNULL, check=False)
    return all(shutil.which(c) for c in commands)


def main():
    args = sys.argv[1:]
    count = 100000
    if "--files" in args:
        i = args.index("--files")
        count = int(args[i + 1])
        del args[i:i + 2]
    zentrov = os.path.abspath(args[0] if args else os.path.join(
        os.path.dirname(__file__), "..", "build", "zentrov"))
    work = tempfile.mkdtemp(prefix="zentrov-bench-")
    try:
        many = os.path.join(work, "many")
        print("making %d label files ..." % count, flush=True)
        make_collection(many, count)
        cat = run("find %s -name '*.LBL' -print0 | xargs -0 cat" % many, shell=True)
        listing = run([zentrov, "list", many])
        found = run([zentrov, "find", "moment", many])
        print()
        print("| %d label files | wall | peak RSS |" % count)
        print("|---|---|---|")
        print("| cat (find | xargs cat) | %.2f s | – |" % cat[0])
        print("| zentrov list | %.2f s (%.2f x cat) | %.1f MB |" % (listing[0], listing[0] / cat[0], listing[1]))
        print("| zentrov find | %.2f s (%.2f x cat) | %.1f MB |" % (found[0], found[0] / cat[0], found[1]))

        few = os.path.join(work, "few")
        make_collection(few, 1000, seed=2)
        names = sorted(os.path.join(few, n) for n in os.listdir(few))
        pdf1000 = run([zentrov, "export", "-o", os.path.join(work, "a.pdf")] + names)
        pdf100 = run([zentrov, "export", "-o", os.path.join(work, "b.pdf")] + names[:100])
        print()
        print("| export to one PDF | wall |")
        print("|---|---|")
        print("| zentrov, 100 labels | %.2f s |" % pdf100[0])
        print("| zentrov, 1000 labels | %.2f s (%.1f x the 100) |" % (pdf1000[0], pdf1000[0] / pdf100[0]))
        if need(["enscript", "ps2pdf"], ["enscript", "ghostscript"]):
            text = subprocess.run([zentrov, "export", "--format", "text"] + names,
                                  stdout=subprocess.PIPE, check=True).stdout.decode()
            lines = text.split("\n")
            blocks = ["\n".join(lines[i:i + 54]) for i in range(0, len(lines) - 1, 54)]
            src = os.path.join(work, "blocks.txt")
            with open(src, "w", encoding="latin-1", errors="replace") as f:
                f.write("\f".join(blocks))
            classic = run("enscript -q -B -f Courier7 -p - %s | ps2pdf - %s" %
                          (src, os.path.join(work, "c.pdf")), shell=True)
            print("| enscript \\| ps2pdf, 1000 blocks | %.2f s (zentrov %.1f x faster) |" %
                  (classic[0], classic[0] / pdf1000[0]))
        else:
            print("| enscript \\| ps2pdf | not installed |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
