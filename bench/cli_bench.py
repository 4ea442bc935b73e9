#!/usr/bin/env python3
"""list, find and export on a large collection, each case measured on its
own against what a user would reach for and against the floor.

Usage: python3 bench/cli_bench.py [path/to/zentrov] [--files N,N...]
           [--rounds K] [--cores C,C...] [--keep DIR] [--no-cold]

Makes (or, with --keep, makes once and keeps in DIR) collections of N label
files (default 100000 and 1000000; 1,349 bytes each) whose titles, artists
and songs come from a vocabulary of 5,000 words drawn with Zipf's law, and
picks a rare and a common word, each checked to give the same files from
`zentrov find` as from `grep -ril`. Then, for each collection and each set
of cores the process may run on (taskset; default all, 1, 2 and 4; a
million files on all and 2), times:
  - find of each word: zentrov on all the cores it has and with --jobs 1,
    against `grep -ril`, `grep -ri` (which prints every matching line, the
    output work find does), `rg -il` and the floor (bench/floor.c: open,
    read, close each file, one search of the bytes folded to lower case, on
    as many threads as cores);
  - list and list --json against the floor, each to a new regular file
    and through a pipe (bench/peak.c reads the other end);
  - on all cores and on 2, list --sort by each key against `list | sort`
    by the same key (sort(1), stable), both to a file;
  - list as a table on a terminal (a pty made by script(1), 120 columns)
    against cat(1) of the same bytes through the same kind of pty;
  - on a loaded machine (a busy loop for every two cores beside both
    programs, all cores): the floor, rg -il, zentrov list and find;
  - with the page cache dropped before each run (when the machine lets the
    bench drop it; the smaller collections, on all cores and on 2): the
    floor, rg -il and zentrov list and find;
  - one label to PDF against a bare cairo program (bench/bare_cairo.c).
The cases of a group are run in turn, round after round (interleaved, so
that a slow moment of the machine falls on all of them), after one warm-up
round; each figure is the median of K rounds (default 7; 3 for a million
files), with the peak RSS of the command (its largest process) from wait4
over those rounds. Every output goes where a user's would: a file, a
pipe, a pty, never /dev/null alone.
Every goal is checked on the one case it names, never the better of two,
and every row measured is printed.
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
    """The collection's files (kept when they are already there) and its
    vocabulary, most common first."""
    rng = random.Random(seed)
    words = zipf(vocabulary(5000, rng))
    done = os.path.join(folder, ".made")
    if os.path.exists(done):
        return words.words
    os.makedirs(folder, exist_ok=True)
    for n in range(count):
        with open(os.path.join(folder, "T%07d.LBL" % n), "wb") as f:
            f.write(label_text(rng, words, n))
    open(done, "w").close()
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


def once(argv, cold=False, to="file"):
    """Wall time and peak RSS (MB) of one run, measured by bench/peak.c,
    its output sent where `to` says: "file" (a new regular file, as a
    user's `> out` makes), "pipe" (read and dropped at the other end) or
    "null" (/dev/null, for commands whose output is a terminal's)."""
    if cold:
        drop_caches()
    work = os.path.dirname(PEAK)
    figures = os.path.join(work, "figures")
    target = os.path.join(work, "output") if to == "file" else to
    status = subprocess.run([PEAK, figures, "-o", target] + argv).returncode
    if status not in (0, 1):
        sys.exit("failed: %s" % " ".join(argv))
    with open(figures) as f:
        took, kb = f.read().split()
    return float(took), int(kb) / 1024


def measure(cases, rounds, cold=False):
    """Runs the cases (name -> argv, or (argv, where the output goes)) in
    turn, round after round, after a warm-up round (none cold); name ->
    (median seconds, peak MB)."""
    times = {name: [] for name in cases}
    peaks = {name: 0.0 for name in cases}
    for r in range(rounds + (0 if cold else 1)):
        for name, case in cases.items():
            argv, to = case if isinstance(case, tuple) else (case, "file")
            took, mb = once(argv, cold, to)
            if cold or r > 0:  # the warm-up round is no figure
                times[name].append(took)
                peaks[name] = max(peaks[name], mb)
    return {name: (statistics.median(times[name]), peaks[name]) for name in cases}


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


def on_pty(command):
    """command run on a pseudo-terminal of 120 columns (script(1)), whose
    bytes script copies to its own output (/dev/null)."""
    return (["script", "-qec", "stty cols 120 rows 40; " + command, "/dev/null"], "null")


class busy:
    """One busy loop for every two cores, beside whatever is measured: a
    machine loaded with other work."""

    def __init__(self, cores):
        self.count = max(1, cores // 2)

    def __enter__(self):
        self.loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(self.count)]
        return self

    def __exit__(self, *exc):
        for p in self.loops:
            p.kill()
            p.wait()


# Each key of list --sort, and the sort(1) of list's TSV that gives the same
# order (title: side A's, its case folded; a stable sort, as list's is).
SORT_KEYS = {"id": "-k2,2n", "title": "-k4,4f", "name": "-k1,1"}


def main():
    args = sys.argv[1:]
    sizes, rounds, core_sets, keep, want_cold = [100000, 1000000], None, None, None, True
    for opt in ("--files", "--rounds", "--cores", "--keep"):
        if opt in args:
            i = args.index(opt)
            value = args[i + 1]
            del args[i:i + 2]
            if opt == "--files":
                sizes = [int(x) for x in value.split(",")]
            elif opt == "--rounds":
                rounds = int(value)
            elif opt == "--cores":
                core_sets = [int(x) for x in value.split(",")]
            else:
                keep = value
    if "--no-cold" in args:
        args.remove("--no-cold")
        want_cold = False
    zentrov = os.path.abspath(args[0] if args else os.path.join(HERE, "..", "build", "zentrov"))
    cores = len(os.sched_getaffinity(0))
    if core_sets is None:
        core_sets = [cores] + [c for c in (1, 2, 4) if c < cores]
    work = tempfile.mkdtemp(prefix="zentrov-bench-")
    rows, goals = [], []

    def row(what, figure, against=None, anchor=""):
        seconds, mb = figure
        ratio = "" if against is None else "%.2f x %s" % (seconds / against[0], anchor)
        rows.append((what, "%.3f s" % seconds, "%.1f MB" % mb, ratio))

    def goal(what, figure, against, most):
        ratio = figure[0] / against[0]
        goals.append((what, ratio <= most, "%.2f x (goal %.2f)" % (ratio, most)))

    def taskset(k, argv):
        return argv if k == cores else ["taskset", "-c", "0-%d" % (k - 1)] + argv

    try:
        global PEAK
        PEAK = compile_c(work, "peak")
        floor = compile_c(work, "floor", ["-lpthread"])
        cairo_flags = subprocess.run(["pkg-config", "--cflags", "--libs", "cairo"],
                                     stdout=subprocess.PIPE, check=True).stdout.decode().split()
        bare = compile_c(work, "bare_cairo", cairo_flags)
        rg = shutil.which("rg")
        if not rg:
            sys.exit("rg (ripgrep) is not installed: tools/setup installs it")
        cold = want_cold and can_drop_caches()

        for count in sizes:
            many = os.path.join(keep or work, "c%d" % count)
            print("making %d label files in %s ..." % (count, many), flush=True)
            words = make_collection(many, count)
            k_rounds = rounds or (7 if count < 500000 else 3)
            size = "%dk" % (count // 1000) if count < 1000000 else "%dM" % (count // 1000000)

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
                    if files_of([zentrov, "find", w, many], found_by_find=True) == by_grep:
                        picks[kind] = (w, len(by_grep))
                        break
                if kind not in picks:
                    sys.exit("no %s word gives find the files grep gives" % kind)

            # A million files on all cores and on two (the slowest sets
            # would take most of an hour).
            sets = core_sets if count < 500000 else [k for k in core_sets if k in (cores, 2)]
            for k in sets:
                where = "%s, %d core%s" % (size, k, "" if k == 1 else "s")
                print("measuring %s ..." % where, flush=True)
                cases = {"floor": taskset(k, [floor, "-j%d" % k, many])}
                for kind, (w, n) in picks.items():
                    cases["floor " + kind] = taskset(k, [floor, "-j%d" % k, "-s", w, many])
                    cases["grep -ril " + kind] = taskset(k, ["grep", "-ril", w, many])
                    cases["grep -ri " + kind] = taskset(k, ["grep", "-ri", w, many])
                    cases["rg -il " + kind] = taskset(k, [rg, "-il", w, many])
                    cases["find " + kind] = taskset(k, [zentrov, "find", w, many])
                    if k == cores:
                        cases["find --jobs 1 " + kind] = [zentrov, "find", "--jobs", "1", w, many]
                cases["list"] = taskset(k, [zentrov, "list", many])
                cases["list --json"] = taskset(k, [zentrov, "list", "--json", many])
                cases["list, pipe"] = (taskset(k, [zentrov, "list", many]), "pipe")
                cases["list --json, pipe"] = (taskset(k, [zentrov, "list", "--json", many]), "pipe")
                if k in (cores, 2):
                    for key, by in SORT_KEYS.items():
                        cases["list --sort " + key] = taskset(k, [zentrov, "list", "--sort", key, many])
                        cases["list | sort " + key] = taskset(k, [
                            "sh", "-c", "%s list %s | LC_ALL=C sort -s -t \"$(printf '\\t')\" %s" %
                            (zentrov, many, by)])
                if k == cores:
                    # The table's own bytes, then those bytes through the
                    # same pty by cat.
                    table = os.path.join(work, "table.bytes")
                    subprocess.run(["script", "-qec", "stty cols 120 rows 40; %s list %s" % (zentrov, many),
                                    table], stdout=subprocess.DEVNULL, check=False)
                    cases["table on a pty"] = on_pty("%s list %s" % (zentrov, many))
                    cases["cat of the table on the same pty"] = on_pty("cat %s" % table)
                f = measure(cases, k_rounds)

                for kind, (w, n) in picks.items():
                    label = "%s word \"%s\", %d files" % (kind, w, n)
                    row("%s: grep -ril, %s" % (where, label), f["grep -ril " + kind])
                    row("%s: grep -ri (%s)" % (where, kind), f["grep -ri " + kind])
                    row("%s: rg -il (%s)" % (where, kind), f["rg -il " + kind])
                    row("%s: floor, %d threads (%s)" % (where, k, kind), f["floor " + kind])
                    row("%s: zentrov find (%s)" % (where, kind), f["find " + kind],
                        f["rg -il " + kind], "rg -il")
                    goal("%s: find %s at or under rg -il" % (where, kind), f["find " + kind],
                         f["rg -il " + kind], 1.0)
                    if k == cores:
                        row("%s: zentrov find --jobs 1 (%s)" % (where, kind),
                            f["find --jobs 1 " + kind], f["grep -ril " + kind], "grep -ril")
                        goal("%s: find %s, one thread, at or under grep -ril" % (size, kind),
                             f["find --jobs 1 " + kind], f["grep -ril " + kind], 1.0)
                row("%s: floor, %d threads" % (where, k), f["floor"])
                row("%s: zentrov list, to a file" % where, f["list"], f["floor"], "floor")
                row("%s: zentrov list --json, to a file" % where, f["list --json"], f["list"], "list")
                row("%s: zentrov list, through a pipe" % where, f["list, pipe"])
                row("%s: zentrov list --json, through a pipe" % where, f["list --json, pipe"],
                    f["list, pipe"], "list")
                most = 1.1 if k in (cores, 1) else 1.2
                goal("%s: list within %.1f x the floor" % (where, most), f["list"], f["floor"], most)
                goal("%s: list --json within 1.2 x list, to a file" % where, f["list --json"], f["list"], 1.2)
                goal("%s: list --json within 1.5 x list, through a pipe" % where, f["list --json, pipe"],
                     f["list, pipe"], 1.5)
                if k in (cores, 2):
                    for key in SORT_KEYS:
                        row("%s: list | sort (%s), to a file" % (where, key), f["list | sort " + key])
                        row("%s: zentrov list --sort %s, to a file" % (where, key), f["list --sort " + key],
                            f["list | sort " + key], "list | sort")
                        goal("%s: list --sort %s at or under list | sort" % (where, key),
                             f["list --sort " + key], f["list | sort " + key], 1.0)
                        if count >= 1000000:
                            goals.append(("%s: list --sort %s peak memory at most 64 MB" % (where, key),
                                          f["list --sort " + key][1] <= 64,
                                          "%.1f MB" % f["list --sort " + key][1]))
                if k == cores:
                    row("%s: cat of the table's bytes through a pty" % where,
                        f["cat of the table on the same pty"])
                    row("%s: list as a table on the pty" % where, f["table on a pty"],
                        f["cat of the table on the same pty"], "cat")
                    goal("%s: the table within 1.2 x cat of its bytes through the same pty" % where,
                         f["table on a pty"], f["cat of the table on the same pty"], 1.2)
                if count >= 1000000:
                    zentrov_cases = [c for c in f if c.startswith(("find", "list", "table"))
                                     and "sort" not in c]
                    most = max(f[c][1] for c in zentrov_cases)
                    goals.append(("%s: peak memory of every zentrov case under 32 MB" % where,
                                  most <= 32, "%.1f MB" % most))

            def reading_cases(k, rare):
                """The floor, rg, list and find on k cores."""
                return {"floor": taskset(k, [floor, "-j%d" % k, many]),
                        "rg -il": taskset(k, [rg, "-il", rare, many]),
                        "list": taskset(k, [zentrov, "list", many]),
                        "find": taskset(k, [zentrov, "find", rare, many])}

            # A loaded machine: a busy loop for every two cores beside
            # both programs, all cores.
            where = "%s, %d cores, loaded (%d busy loops)" % (size, cores, max(1, cores // 2))
            print("measuring %s ..." % where, flush=True)
            with busy(cores):
                f = measure(reading_cases(cores, picks["rare"][0]), k_rounds)
            row("%s: floor, %d threads" % (where, cores), f["floor"])
            row("%s: rg -il (rare)" % where, f["rg -il"])
            row("%s: zentrov list, to a file" % where, f["list"], f["floor"], "floor")
            row("%s: zentrov find (rare), to a file" % where, f["find"], f["rg -il"], "rg -il")
            goal("%s: list within 1.2 x the floor" % where, f["list"], f["floor"], 1.2)
            goal("%s: find at or under rg -il" % where, f["find"], f["rg -il"], 1.0)

            if cold and count < 500000:
                for k in sorted({cores, 2} & set(core_sets)):
                    where = "%s, %d cores, cold cache" % (size, k)
                    print("measuring %s ..." % where, flush=True)
                    f = measure(reading_cases(k, picks["rare"][0]), 3, cold=True)
                    row("%s: floor, %d threads" % (where, k), f["floor"])
                    row("%s: rg -il (rare)" % where, f["rg -il"])
                    row("%s: zentrov list" % where, f["list"], f["rg -il"], "rg -il")
                    row("%s: zentrov find (rare)" % where, f["find"], f["rg -il"], "rg -il")
                    goal("%s: list at or under rg -il" % where, f["list"], f["rg -il"], 1.0)
                    goal("%s: find at or under rg -il" % where, f["find"], f["rg -il"], 1.0)

        one = os.path.join(work, "ONE.LBL")
        with open(one, "wb") as out:
            out.write(label_text(random.Random(2), zipf(vocabulary(500, random.Random(2))), 1))
        f = measure({"bare": [bare, os.path.join(work, "bare.pdf")],
                     "export": [zentrov, "export", one, "-o", os.path.join(work, "one.pdf")]}, 7)
        row("one label to PDF: bare cairo program", f["bare"])
        row("one label to PDF: zentrov export", f["export"], f["bare"], "bare cairo")
        goal("one label to PDF within 1.5 x bare cairo", f["export"], f["bare"], 1.5)

        print()
        print("%d cores, %s, %s; medians of interleaved rounds%s" %
              (cores, platform.machine(), platform.release(),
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
