#!/usr/bin/env python3
"""list, find and export on a large collection, side by side with what a
user would reach for and with the floor, in one run.

Usage: python3 bench/cli_bench.py [path/to/zentrov] [--files N] [--runs K]

Makes its own collection of N label files (default 100000, 1,349 bytes each)
whose titles, artists and songs come from a vocabulary of 5,000 words drawn
with Zipf's law, and picks a rare and a common word, each checked to give
the same files from `zentrov find` as from `grep -ril`. Then times, on the
same files:
  - find: `grep -ril`, `rg -il` (when installed), the floor (bench/floor.c:
    open, read, close each file and one search of the folded bytes), zentrov
    with --jobs 1 and with all cores;
  - list and list --json against the floor reading the files, one thread
    and all cores;
  - the same cold (the page cache dropped before each run), where the
    machine lets the bench drop it;
  - one label to PDF against a bare cairo program (bench/bare_cairo.c),
    and 100 against 1,000 labels to one PDF.
Each figure is the median of K runs (default 5) after one warm-up run;
the ratio is zentrov's time over the other's. Peak RSS from wait4.
"""
import bisect
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

HEADER = "Vorquelimbandrostezanuphyl Label File - Version 1.00"
HERE = os.path.dirname(os.path.abspath(__file__))


def vocabulary(size, rng):
    """Pronounceable words that never spell a part of the file's header or
    the noise reduction and equalisation texts, so that grep and find see
    the same words."""
    onsets = "b br d dr f fl g gr k kl m n p pr s st sh t tr v z".split()
    vowels = "a e i o u ai ou ei".split()
    codas = ["", "n", "r", "s", "m", "k", "nd", "st"]
    header = HEADER.lower() + " dolby uSec label file version"
    words, seen = [], set()
    while len(words) < size:
        w = "".join(rng.choice(onsets) + rng.choice(vowels) + rng.choice(codas)
                    for _ in range(rng.randint(1, 3)))
        if w in seen or len(w) < 3 or w in header:
            continue
        seen.add(w)
        words.append(w)
    return words


class zipf:
    def __init__(self, words):
        self.words = words
        self.cumulative = []
        total = 0.0
        for rank in range(1, len(words) + 1):
            total += 1.0 / rank
            self.cumulative.append(total)

    def pick(self, rng):
        return self.words[bisect.bisect(self.cumulative, rng.random() * self.cumulative[-1])]


def field(text, width):
    return text[:width].ljust(width)


def label_text(rng, words, n):
    def some(k):
        return " ".join(words.pick(rng) for _ in range(k)).title()
    lines = [HEADER, field("Owner %d" % (n % 97), 30), "%04d" % (n % 10000)]
    for side in range(2):
        lines += [field(some(3), 30), field(some(2), 28), "0%d1588" % (side + 1),
                  field("Dolby B", 10), field("70 uSec", 10)]
        songs = rng.randint(8, 14)
        for k in range(14):
            if k < songs:
                lines += [field(some(rng.randint(1, 4)), 30), "%04d" % (k * 120)]
            else:
                lines += [" " * 30, " " * 4]
    lines.append("EOF")
    return "".join(l + "\r\n" for l in lines).encode("cp437")


def make_collection(folder, count, seed=1):
    rng = random.Random(seed)
    words = zipf(vocabulary(5000, rng))
    os.makedirs(folder, exist_ok=True)
    for n in range(count):
        with open(os.path.join(folder, "T%06d.LBL" % n), "wb") as f:
            f.write(label_text(rng, words, n))
    return words.words


def can_drop_caches():
    try:
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
        return True
    except OSError:
        return False


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


PEAK = None  # bench/peak.c, compiled in main


def run(argv, runs, cold=False):
    """Median wall time of runs runs after one warm-up, and the peak RSS (MB),
    both measured by bench/peak.c around the command."""
    times, rss = [], 0.0
    figures = os.path.join(os.path.dirname(PEAK), "figures")
    for i in range(runs + (0 if cold else 1)):
        if cold:
            drop_caches()
        status = subprocess.run([PEAK, figures] + argv).returncode
        if status not in (0, 1):
            sys.exit("failed: %s" % " ".join(argv))
        with open(figures) as f:
            took, kb = f.read().split()
        if cold or i > 0:
            times.append(float(took))
        rss = max(rss, int(kb) / 1024)
    return statistics.median(times), rss


def files_of(argv, found_by_find=False):
    out = subprocess.run(argv, stdout=subprocess.PIPE, check=False).stdout.decode("utf-8", "replace")
    if found_by_find:
        return {line.split(": ", 1)[0] for line in out.splitlines() if line}
    return {line for line in out.splitlines() if line}


def compile_c(work, name, flags=()):
    out = os.path.join(work, name)
    subprocess.run(["cc", "-O2", "-o", out, os.path.join(HERE, name + ".c")] + list(flags),
                   check=True)
    return out


def main():
    args = sys.argv[1:]
    count, runs = 100000, 5
    for opt in ("--files", "--runs"):
        if opt in args:
            i = args.index(opt)
            if opt == "--files":
                count = int(args[i + 1])
            else:
                runs = int(args[i + 1])
            del args[i:i + 2]
    zentrov = os.path.abspath(args[0] if args else os.path.join(HERE, "..", "build", "zentrov"))
    cores = os.cpu_count() or 1
    work = tempfile.mkdtemp(prefix="zentrov-bench-")
    rows = []
    goals = []

    def row(what, seconds, rss=None, against=None):
        ratio = "" if against is None else "%.2f" % (seconds / against)
        rows.append((what, "%.3f s" % seconds, "" if rss is None else "%.1f MB" % rss, ratio))

    try:
        many = os.path.join(work, "many")
        print("making %d label files ..." % count, flush=True)
        words = make_collection(many, count)
        floor = compile_c(work, "floor", ["-lpthread"])
        global PEAK
        PEAK = compile_c(work, "peak")
        cairo_flags = subprocess.run(["pkg-config", "--cflags", "--libs", "cairo"],
                                     stdout=subprocess.PIPE, check=True).stdout.decode().split()
        bare = compile_c(work, "bare_cairo", cairo_flags)
        rg = shutil.which("rg")

        # A rare and a common word, each giving find the same files as grep.
        picks = {}
        for kind, candidates in (("rare", words[3000:3100]), ("common", words[:10])):
            for w in candidates:
                by_grep = files_of(["grep", "-ril", w, many])
                share = len(by_grep) / count
                if kind == "rare" and not (0 < share < 0.002):
                    continue
                if kind == "common" and share < 0.5:
                    continue
                by_find = files_of([zentrov, "find", w, many], found_by_find=True)
                if by_find == by_grep:
                    picks[kind] = (w, len(by_grep))
                    break
            if kind not in picks:
                sys.exit("no %s word gives find the files grep gives" % kind)

        for kind, (w, n) in picks.items():
            g = run(["grep", "-ril", w, many], runs)
            row("grep -ril (%s word \"%s\", %d files)" % (kind, w, n), g[0], g[1])
            if rg:
                r = run([rg, "-il", w, many], runs)
                row("rg -il (%s)" % kind, r[0], r[1])
            f1 = run([floor, "-j1", "-s", w, many], runs)
            row("floor, one thread (%s)" % kind, f1[0], f1[1])
            fn = run([floor, "-j%d" % cores, "-s", w, many], runs)
            row("floor, %d threads (%s)" % (cores, kind), fn[0], fn[1])
            z1 = run([zentrov, "find", "--jobs", "1", w, many], runs)
            row("zentrov find --jobs 1 (%s)" % kind, z1[0], z1[1], g[0])
            zn = run([zentrov, "find", w, many], runs)
            row("zentrov find, all cores (%s)" % kind, zn[0], zn[1], r[0] if rg else fn[0])
            if kind == "rare":
                goals.append(("find rare, one thread, no slower than grep -ril", z1[0] <= g[0],
                              "%.2f x grep" % (z1[0] / g[0])))
                if rg:
                    goals.append(("find rare, all cores, within 1.5 x rg -il", zn[0] <= 1.5 * r[0],
                                  "%.2f x rg" % (zn[0] / r[0])))
            else:
                goals.append(("find common within 1.5 x grep -ril", min(z1[0], zn[0]) <= 1.5 * g[0],
                              "%.2f x grep" % (min(z1[0], zn[0]) / g[0])))

        f1 = run([floor, "-j1", many], runs)
        row("floor: open, read, close, one thread", f1[0], f1[1])
        fn = run([floor, "-j%d" % cores, many], runs)
        row("floor: %d threads" % cores, fn[0], fn[1])
        l1 = run([zentrov, "list", "--jobs", "1", many], runs)
        row("zentrov list --jobs 1", l1[0], l1[1], f1[0])
        ln = run([zentrov, "list", many], runs)
        row("zentrov list, all cores", ln[0], ln[1], fn[0])
        lj = run([zentrov, "list", "--json", many], runs)
        row("zentrov list --json, all cores", lj[0], lj[1], ln[0])
        goals.append(("list within 1.5 x the floor", ln[0] <= 1.5 * fn[0] or l1[0] <= 1.5 * f1[0],
                      "%.2f x (one thread), %.2f x (all cores)" % (l1[0] / f1[0], ln[0] / fn[0])))
        goals.append(("list --json within 1.5 x list", lj[0] <= 1.5 * ln[0], "%.2f x" % (lj[0] / ln[0])))
        goals.append(("peak memory under 32 MB", max(ln[1], lj[1], l1[1]) < 32,
                      "%.1f MB" % max(ln[1], lj[1], l1[1])))

        cold = can_drop_caches()
        if cold:
            cruns = max(3, runs // 2)
            fc = run([floor, "-j%d" % cores, many], cruns, cold=True)
            row("cold: floor, %d threads" % cores, fc[0], fc[1])
            if rg:
                rc = run([rg, "-il", picks["rare"][0], many], cruns, cold=True)
                row("cold: rg -il (rare)", rc[0], rc[1])
            lc = run([zentrov, "list", many], cruns, cold=True)
            row("cold: zentrov list", lc[0], lc[1], fc[0])
            zc = run([zentrov, "find", picks["rare"][0], many], cruns, cold=True)
            row("cold: zentrov find (rare)", zc[0], zc[1], fc[0])
            goals.append(("cold within 1.3 x a parallel reader", max(lc[0], zc[0]) <= 1.3 * fc[0],
                          "%.2f x" % (max(lc[0], zc[0]) / fc[0])))

        one = os.path.join(many, "T000000.LBL")
        bc = run([bare, os.path.join(work, "bare.pdf")], runs)
        row("bare cairo program, one page to PDF", bc[0], bc[1])
        zp = run([zentrov, "export", one, "-o", os.path.join(work, "one.pdf")], runs)
        row("zentrov export one label to PDF", zp[0], zp[1], bc[0])
        goals.append(("one label to PDF within 1.5 x bare cairo", zp[0] <= 1.5 * bc[0],
                      "%.2f x" % (zp[0] / bc[0])))
        if cold:
            bcc = run([bare, os.path.join(work, "bare.pdf")], 3, cold=True)
            row("cold: bare cairo program", bcc[0], bcc[1])
            zpc = run([zentrov, "export", one, "-o", os.path.join(work, "one.pdf")], 3, cold=True)
            row("cold: zentrov export one label", zpc[0], zpc[1], bcc[0])

        # A collection to one PDF: the cost must grow with the labels, no faster.
        names = sorted(os.path.join(many, n) for n in os.listdir(many))[:1000]
        e100 = run([zentrov, "export", "-o", os.path.join(work, "a.pdf")] + names[:100], runs)
        row("zentrov export, 100 labels to one PDF", e100[0], e100[1])
        e1000 = run([zentrov, "export", "-o", os.path.join(work, "b.pdf")] + names, runs)
        row("zentrov export, 1,000 labels to one PDF", e1000[0], e1000[1], e100[0])

        print()
        print("%d label files, %d cores, %s, %s; median of %d runs%s" %
              (count, cores, platform.machine(), platform.release(), runs,
               "" if cold else "; cold cache: the page cache cannot be dropped here"))
        print()
        print("| | wall | peak RSS | ratio |")
        print("|---|---|---|---|")
        for r in rows:
            print("| %s | %s | %s | %s |" % r)
        print()
        print("| goal | met | figure |")
        print("|---|---|---|")
        for what, met, figure in goals:
            print("| %s | %s | %s |" % (what, "yes" if met else "NO", figure))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
