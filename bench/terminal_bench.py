#!/usr/bin/env python3
"""Bytes on the wire, start-up time, memory and idle CPU of zentrov in a pty.

Usage: python3 bench/terminal_bench.py [path/to/zentrov]
Prints the same figures for `dialog --form` when dialog is installed
(tools/setup installs it). Memory is the peak RSS and the private memory
(USS: private clean and dirty pages, /proc/PID/smaps_rollup) once idle.
"""
import fcntl
import os
import pty
import select
import statistics
import struct
import sys
import tempfile
import termios
import time

TERM = "xterm-256color"


class Pty:
    def __init__(self, argv, cwd):
        self.start = time.monotonic()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.environ["TERM"] = TERM
            os.environ["LANG"] = "C.UTF-8"
            os.execvp(argv[0], argv)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def read_until_quiet(self, quiet=0.15, limit=5.0):
        out = b""
        end = time.monotonic() + limit
        while time.monotonic() < end:
            r, _, _ = select.select([self.fd], [], [], quiet)
            if not r:
                break
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        return out

    def wait_for(self, needle, limit=5.0):
        out = b""
        end = time.monotonic() + limit
        while needle not in out and time.monotonic() < end:
            r, _, _ = select.select([self.fd], [], [], 0.05)
            if r:
                out += os.read(self.fd, 65536)
        return out, time.monotonic() - self.start

    def send(self, data):
        os.write(self.fd, data)

    def cpu_seconds(self):
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def peak_rss_kb(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return -1

    def private_kb(self):
        """Unique set size: the pages no other process shares."""
        total = 0
        with open(f"/proc/{self.pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith(("Private_Clean:", "Private_Dirty:")):
                    total += int(line.split()[1])
        return total

    def close(self):
        try:
            os.kill(self.pid, 15)
            os.waitpid(self.pid, 0)
        except OSError:
            pass


def typed_bytes(p, count=50):
    sizes = []
    for i in range(count):
        p.send(bytes([ord("a") + i % 26]))
        sizes.append(len(p.read_until_quiet(quiet=0.05)))
    return statistics.median(sizes)


def figures(p, per_char, first, editor, started):
    """The idle CPU and peak memory of a program that has done its work, with
    the byte counts measured before; the program is ended."""
    c0 = p.cpu_seconds()
    time.sleep(5)
    idle = p.cpu_seconds() - c0
    rss = p.peak_rss_kb()
    uss = p.private_kb()
    p.close()
    return {
        "bytes per typed character (median of 50)": per_char,
        "bytes of the first full frame": len(first),
        "bytes of opening the label editor": editor,
        "start to first frame (ms)": round(started * 1000),
        "peak RSS (kB)": rss,
        "private memory, USS (kB)": uss,
        "CPU while idle for 5 s (s)": round(idle, 3),
    }


def bench_zentrov(binary):
    with tempfile.TemporaryDirectory() as d:
        p = Pty([binary], d)
        first, started = p.wait_for(b"VERSION 1.00")
        first += p.read_until_quiet()
        p.send(b"\r")  # past the title screen
        p.read_until_quiet()
        p.send(b"\x1b[C\x1b[B\r")  # File, Save
        p.read_until_quiet()
        per_char = typed_bytes(p)
        p.send(b"\x1b")
        time.sleep(0.1)
        p.send(b"\x1b")
        p.read_until_quiet()
        p.send(b"\x1b[C\r")  # Edit
        editor = p.read_until_quiet()
        return figures(p, per_char, first, len(editor), started)


def bench_dialog():
    with tempfile.TemporaryDirectory() as d:
        p = Pty(["dialog", "--form", "Name", "10", "50", "1", "Name:", "1", "1", "", "1", "7", "30", "0"], d)
        first, started = p.wait_for(b"Name", 5)
        first += p.read_until_quiet()
        per_char = typed_bytes(p)
        return figures(p, per_char, first, "-", started)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "zentrov")
    results = {"zentrov": bench_zentrov(os.path.abspath(binary))}
    if any(os.access(os.path.join(p, "dialog"), os.X_OK) for p in os.environ["PATH"].split(":")):
        results["dialog --form"] = bench_dialog()
    names = list(results)
    print(f"{'':45}" + "".join(f"{n:>16}" for n in names))
    for key in results["zentrov"]:
        print(f"{key:45}" + "".join(f"{str(results[n][key]):>16}" for n in names))


if __name__ == "__main__":
    main()
