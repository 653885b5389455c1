#!/usr/bin/env python3
"""Measures tallix against its baselines on the generated boards, alternating
the commands round by round, and writes the table.

    bench/measure.py measure --tallix BIN --disk KIND=DIR... --results FILE [--rounds N]
                             [--shapes a,b]
    bench/measure.py compare --board DIR --program NAME=BIN[,ARG...]... [--rounds N]
    bench/measure.py child RESULT SOCKET -- COMMAND...   (inside the tmux pane)
    bench/measure.py watch SOCKET TARGET                 (tmux pipe-pane reader)

Every command is started through /usr/bin/time, which forks it from a small
process: a program started straight from Python inherits Python's resident
size in its peak (the kernel keeps the old image's high-water mark across
exec), which would hide tallix's own few megabytes. The wall time is taken
around the whole start, the same way for every command.
"""

import argparse
import datetime
import json
import os
import platform
import select
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TIME = "/usr/bin/time"


def timed(argv, cwd, env, stdout=subprocess.DEVNULL):
    """Runs argv through /usr/bin/time: (wall seconds, peak RSS in KiB, CPU
    seconds of user and system)."""
    with tempfile.NamedTemporaryFile("r", prefix="bench-rss-") as rss, \
            tempfile.TemporaryFile(prefix="bench-err-") as err:
        start = time.perf_counter()
        code = subprocess.call([TIME, "-f", "%M %U %S", "-o", rss.name, "--"] + argv, cwd=cwd,
                               env=env, stdin=subprocess.DEVNULL, stdout=stdout, stderr=err)
        wall = time.perf_counter() - start
        if code != 0:
            err.seek(0)
            detail = err.read().decode("latin-1")[-2000:]
            sys.exit("failed with exit code %d: %s\n%s" % (code, shlex.join(argv), detail))
        fields = rss.read().split()
        if len(fields) < 3:
            return wall, 0, 0.0
        return wall, int(fields[-3]), float(fields[-2]) + float(fields[-1])


class Shape:
    def __init__(self, name, disk, cache, tallix, tallix186=None, yard=None):
        self.name = name
        self.yard = yard
        self.disk = disk
        self.key = "%s (%s)" % (name, disk)
        self.dir = os.path.join(cache, name)
        self.board = os.path.join(self.dir, "board")
        self.dirs0 = os.path.join(self.dir, "dir-files.0")
        self.hdrs0 = os.path.join(self.dir, "hdr-files.0")
        self.empty_hdrs0 = os.path.join(self.dir, "empty-hdr-files.0")
        self.out = os.path.join(self.dir, "out")
        os.makedirs(self.out, exist_ok=True)
        with open(os.path.join(self.dir, "SHAPE")) as f:
            self.description = f.read().strip()
        with open(self.hdrs0, "rb") as f:
            self.dir_count = f.read().count(b"\0")
        self.tallix = tallix
        self.tallix186 = tallix186
        env = dict(os.environ, TALLIX_DRIVES="C=" + self.board, LC_ALL="C")
        env.pop("TERM", None)  # headless, as from cron
        env.pop("TMUX", None)
        self.env = env

    # The commands, each returning (wall, rss).
    def tallix_headless(self, args=(), program=None):
        # Its console output (none on a good run) goes to a file, as from cron.
        with open(os.path.join(self.out, "tallix.log"), "wb") as log:
            return timed([program or self.tallix] + list(args), self.board, self.env, log)

    def cat_to_file(self):
        # The shell opens (and so empties) the output inside the timed run,
        # and its last close comes when cat ends: the file system's work on
        # the old and the new file counts, as it does for tallix's list.
        return timed(["sh", "-c", 'exec xargs -0 -a "$1" cat -- > "$2"', "sh", self.dirs0,
                      os.path.join(self.out, "cat.out")], self.board, self.env)

    def yardstick(self):
        # The same outputs put in place as durably, without counting
        # (bench/yardstick.c): the honest baseline for a durable run.
        return timed([self.yard, os.path.join(self.board, "PCB", "ALLFILES.LST"), self.dirs0,
                      self.hdrs0], self.board, self.env)

    def yardstick_no_list(self):
        # tallix /NL's work: every DIR file read through, the headers put in
        # place as durably; cat to /dev/null leaves the headers out.
        return timed([self.yard, "-", self.dirs0, self.hdrs0], self.board, self.env)

    def cat_to_null(self):
        with open(os.devnull, "wb") as out:
            return timed(["xargs", "-0", "-a", self.dirs0, "cat", "--"], self.board, self.env, out)

    def empty_hdr_files(self):
        return timed(["xargs", "-0", "-a", self.empty_hdrs0, "truncate", "-s", "0", "--"], self.board,
                     self.env)

    def gawk_counter(self):
        return timed(["sh", "-c", 'exec xargs -0 -a "$1" gawk -f "$2" -- > "$3"', "sh", self.dirs0,
                      os.path.join(HERE, "count-entries.awk"), os.path.join(self.out, "gawk.out")],
                     self.board, self.env)


class Terminal:
    """A private tmux server whose one 80 x 25 pane runs tallix per call."""

    def __init__(self):
        self.socket = "tallix-bench-%d" % os.getpid()
        self.count = 0
        self.term = None

    def tmux(self, *args, **kw):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args),
                              check=kw.pop("check", True), capture_output=True, text=True, **kw)

    def run(self, shape):
        self.count += 1
        session = "run%d" % self.count
        result = os.path.join(shape.out, "terminal.json")
        if os.path.exists(result):
            os.remove(result)
        child = [sys.executable, os.path.abspath(__file__), "child", result, self.socket, "--",
                 shape.tallix]
        self.tmux("set-option", "-g", "status", "off", ";",
                  "new-session", "-d", "-s", session, "-x", "80", "-y", "25", "-c", shape.board,
                  "-e", "TALLIX_DRIVES=C=" + shape.board, "-e", "LC_ALL=C", *child)
        size = self.tmux("display-message", "-p", "-t", session,
                         "#{pane_width}x#{pane_height} #{default-terminal}").stdout.split()
        if size[0] != "80x25":
            sys.exit("the tmux pane is %s, not 80x25" % size[0])
        self.term = size[1] if len(size) > 1 else "?"
        watcher = " ".join(shlex.quote(a) for a in [sys.executable, os.path.abspath(__file__),
                                                      "watch", self.socket, session])
        self.tmux("pipe-pane", "-o", "-t", session, "exec " + watcher)
        self.tmux("wait-for", "ready-" + session, timeout=60)  # the watcher is up
        self.tmux("wait-for", "-S", "go-" + session)
        try:
            self.tmux("wait-for", "done-" + session, timeout=3600)
        except subprocess.TimeoutExpired:
            screen = self.tmux("capture-pane", "-p", "-t", session, check=False).stdout
            self.tmux("kill-session", "-t", session, check=False)
            sys.exit("the terminal run did not end within an hour; its screen:\n" + screen)
        with open(result) as f:
            r = json.load(f)
        if r["code"] != 0:
            sys.exit("tallix in the terminal ended with exit code %d" % r["code"])
        return r["wall"], r["rss"]

    def close(self):
        self.tmux("kill-server", check=False)


def child(args):
    """In the pane: wait for the go signal, run the command on the pane's
    terminal through /usr/bin/time, write the result, signal done."""
    session = subprocess.run(["tmux", "-L", args.socket, "display-message", "-p", "#S"],
                             capture_output=True, text=True).stdout.strip()
    subprocess.run(["tmux", "-L", args.socket, "wait-for", "go-" + session])
    env = dict(os.environ)
    env.pop("TMUX", None)
    env.pop("TMUX_PANE", None)
    with tempfile.NamedTemporaryFile("r", prefix="bench-rss-") as rss:
        start = time.perf_counter()
        code = subprocess.call([TIME, "-f", "%M", "-o", rss.name, "--"] + args.command, env=env)
        wall = time.perf_counter() - start
        lines = rss.read().split()
    with open(args.result, "w") as f:
        json.dump({"wall": wall, "rss": int(lines[-1]) if lines else 0, "code": code}, f)
    subprocess.run(["tmux", "-L", args.socket, "wait-for", "-S", "done-" + session])


def watch(args):
    """Reads what the pane shows; once the completion window is up, presses a
    key every 50 ms so its two-second wait ends (keys pressed before the wait
    are dropped, so one key could come too early)."""
    subprocess.run(["tmux", "-L", args.socket, "wait-for", "-S", "ready-" + args.target])
    tail, armed = b"", False
    while True:
        ready, _, _ = select.select([0], [], [], 0.05 if armed else None)
        if ready:
            chunk = os.read(0, 65536)
            if not chunk:
                return
            if not armed:
                seen = tail + chunk
                armed = b"Complete!" in seen
                tail = seen[-16:]  # the text may straddle two reads
        if armed:
            subprocess.run(["tmux", "-L", args.socket, "send-keys", "-t", args.target, "Space"],
                           capture_output=True)


# ---------------------------------------------------------------- the report

DISKS = {
    "native": "this machine's disk (no journal, mounted with discard)",
    "journaled": "a journaled ext4 in a loop-mounted image file on that disk",
}


def disk_of(path):
    mount = subprocess.run(["findmnt", "-n", "-o", "SOURCE,FSTYPE,SIZE,OPTIONS", "--target", path],
                           capture_output=True, text=True).stdout.split()
    disk = ("%s, %s, %s, mounted %s" % tuple(mount[:4])) if len(mount) >= 4 else "?"
    journal = subprocess.run(["sh", "-c", "dumpe2fs -h \"$1\" 2>/dev/null | grep -q has_journal",
                              "sh", mount[0] if mount else "/"]).returncode == 0
    return disk + ("; journal" if journal else "; no journal")


def machine(disks):
    def first(path, key):
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith(key):
                        return line.split(":", 1)[1].strip()
        except OSError:
            pass
        return "?"

    mem_kb = first("/proc/meminfo", "MemTotal").split()[0]
    return [
        ("CPU", "%s, %d logical CPUs (nproc)" % (first("/proc/cpuinfo", "model name"),
                                                  os.cpu_count())),
        ("Memory", "%.1f GiB" % (int(mem_kb) / 1048576)),
        ("Kernel", platform.release()),
    ] + [("Disk %s (%s)" % (kind, DISKS.get(kind, kind)), disk_of(path))
         for kind, path in disks]


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def build_description(tallix):
    root = os.path.dirname(HERE)
    commit = subprocess.run(["git", "-C", root, "describe", "--always", "--dirty"],
                            capture_output=True, text=True).stdout.strip()
    screen_dir = os.path.join(root, "counter", "screen")
    screen_sources = [f for f in os.listdir(screen_dir) if f.endswith(".cpp")]
    screen = ("the full-screen display (%d sources in counter/screen/)" % len(screen_sources)
              if screen_sources else
              "no full-screen display yet (counter/screen/ holds no sources): "
              "tallix draws nothing in a terminal either")
    return "Release build of %s at commit %s; %s" % (tallix, commit, screen)


def median(values):
    return statistics.median(values)


def fmt_time(values):
    return "%.3f s (%.3f–%.3f)" % (median(values), min(values), max(values))


def fmt_ratio(values):
    return "%.2f× (%.2f–%.2f)" % (median(values), min(values), max(values))


def measure(args):
    shapes = [Shape(s, kind, path, args.tallix, args.tallix186, args.yardstick)
              for kind, path in args.disks for s in args.shapes.split(",")]
    terminal = Terminal()
    results = {}
    args.load = [load_average()]
    try:
        for shape in shapes:
            print("shape %s: %s" % (shape.key, shape.description), flush=True)
            # One run of each first: the page cache holds the board, the
            # .HDR files and the outputs exist, as on a board in daily use.
            shape.tallix_headless()
            shape.cat_to_file()
            runs = {k: [] for k in ("tallix", "yard", "cat", "hdr", "nl", "null", "gawk", "term",
                                    "t186", "n186")}
            rss = {k: [] for k in runs}
            commands = [("tallix", shape.tallix_headless),
                        ("yard", shape.yardstick),
                        ("cat", shape.cat_to_file),
                        ("hdr", shape.empty_hdr_files),
                        ("nl", lambda: shape.tallix_headless(["/NL"])),
                        ("null", shape.cat_to_null),
                        ("gawk", shape.gawk_counter),
                        ("term", lambda: terminal.run(shape))]
            if args.tallix186:
                commands.append(("t186", lambda: shape.tallix_headless(program=args.tallix186)))
                commands.append(("n186", lambda: shape.tallix_headless(["/NL"],
                                                                       program=args.tallix186)))
            if args.no_terminal:
                commands = [c for c in commands if c[0] != "term"]
            for r in range(args.rounds):
                for key, call in commands:
                    # Written data goes to disk first, untimed: no command pays
                    # for the one before it, as a nightly run would not.
                    subprocess.run(["sync", "-f", shape.dir], check=False)
                    wall, peak = call()[:2]
                    runs[key].append(wall)
                    rss[key].append(peak)
                print("  round %d: " % (r + 1) + "  ".join(
                    "%s %.2f" % (k, v[-1]) for k, v in runs.items() if v), flush=True)
            results[shape.key] = (shape, runs, rss)
    finally:
        terminal.close()
    args.load.append(load_average())
    report = render(results, args, terminal.term)
    print()
    print(report)
    with open(args.results, "w") as f:
        f.write(report)


def compare(args):
    """Builds side by side on one generated board (bench/cache/SHAPE): each
    program (a name, its binary and its arguments) and cat to /dev/null once
    per round, in turn, after one untimed warm-up each; medians of the rounds
    and of each program's ratio to cat, taken round by round."""
    shape = Shape(os.path.basename(os.path.abspath(args.board)), args.disk,
                  os.path.dirname(os.path.abspath(args.board)), None,
                  yard=args.yardstick and os.path.abspath(args.yardstick))
    programs = []
    for given in args.program:
        name, command = given.split("=", 1)
        binary, *extra = command.split(",")
        programs.append((name, os.path.abspath(binary), extra))
    commands = [(name, lambda b=binary, e=extra: shape.tallix_headless(e, program=b))
                for name, binary, extra in programs]
    commands.append(("cat>null", shape.cat_to_null))
    if shape.yard:
        commands.append(("yard-NL", shape.yardstick_no_list))
    runs = {name: [] for name, _ in commands}
    cpu = {name: [] for name, _ in commands}
    print("board %s: %s; load %s" % (shape.dir, shape.description, load_average()), flush=True)
    for _, call in commands:
        call()
    for r in range(args.rounds):
        for name, call in commands:
            subprocess.run(["sync", "-f", shape.dir], check=False)
            wall, _, seconds = call()
            runs[name].append(wall)
            cpu[name].append(seconds)
        print("  round %d: " % (r + 1) + "  ".join("%s %.3f" % (k, v[-1]) for k, v in runs.items()),
              flush=True)
    print("load at the end: %s" % load_average())
    # CPU time (user + system) varies less than wall time on a loaded machine.
    for name, values in runs.items():
        ratio = [v / c for v, c in zip(values, runs["cat>null"])]
        cpu_ratio = [v / c for v, c in zip(cpu[name], cpu["cat>null"])]
        line = ("%-12s wall %s ÷ cat>null %s; CPU %s ÷ cat>null %s"
                % (name, fmt_time(values), fmt_ratio(ratio), fmt_time(cpu[name]),
                   fmt_ratio(cpu_ratio)))
        if shape.yard:
            yard = [v / y for v, y in zip(values, runs["yard-NL"])]
            line += "; wall ÷ yard-NL %s" % fmt_ratio(yard)
        print(line)


def render(results, args, term):
    names = list(results)

    def per_round(shape, num, den, plus=None):
        runs = results[shape][1]
        return [runs[num][i] / (runs[den][i] + (runs[plus][i] if plus else 0))
                for i in range(len(runs[num]))]

    def ratio_cell(num, den, plus=None):
        def cell(s):
            runs = results[s][1]
            if not runs[num] or not runs[den]:
                return "not measured"
            return fmt_ratio(per_round(s, num, den, plus))
        return cell

    rows = [
        ("tallix ÷ the yardstick (the same outputs put in place as durably)",
         ratio_cell("tallix", "yard"), "≤ 1.25×"),
        ("tallix ÷ cat of every DIR file into one file (for the record)",
         ratio_cell("tallix", "cat"), "—"),
        ("tallix ÷ (that cat + every .HDR file created empty) (for the record)",
         ratio_cell("tallix", "cat", plus="hdr"), "—"),
        ("tallix /NL ÷ cat of every DIR file to /dev/null",
         ratio_cell("nl", "null"), "a, c: ≤ 1.3×"),
        ("tallix186 /NL ÷ cat of every DIR file to /dev/null",
         ratio_cell("n186", "null"), "a, c: ≤ 1.3×"),
        ("gawk counter ÷ tallix",
         ratio_cell("gawk", "tallix"), "a: ≥ 3×"),
        ("tallix in tmux 80×25 ÷ tallix headless",
         ratio_cell("term", "tallix"), "≤ 1.1×"),
        ("tallix186 ÷ tallix (headless, list on)",
         ratio_cell("t186", "tallix"), "—"),
        ("peak RSS of tallix (headless / /NL / tmux / tallix186 / its /NL)",
         lambda s: " / ".join("%.2f MB" % (max(results[s][2][k]) / 1024) if results[s][2][k]
                              else "—" for k in ("tallix", "nl", "term", "t186", "n186")),
         "< 8 MB, a = b"),
    ]
    times = [
        ("tallix (headless, list on)", "tallix"),
        ("yardstick (bench/yardstick.c)", "yard"),
        ("cat of every DIR file > one file", "cat"),
        ("every .HDR file created empty (truncate)", "hdr"),
        ("tallix /NL", "nl"),
        ("cat of every DIR file > /dev/null", "null"),
        ("gawk counter", "gawk"),
        ("tallix in tmux 80×25", "term"),
        ("tallix186 (headless, list on)", "t186"),
        ("tallix186 /NL", "n186"),
    ]
    out = []
    out.append("# Benchmark results\n")
    out.append("## tallix beside what a sysop would use instead\n")
    out.append(side_by_side(results))
    out.append("Written by `bench/run` on %s. Medians of %d alternating rounds (after one "
               "warm-up run; the file system is synced, untimed, before every command), with the "
               "range over the rounds in brackets; each ratio is taken round by round and its "
               "median shown.\n"
               % (datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), args.rounds))
    out.append("## Machine\n")
    for k, v in machine(args.disks):
        out.append("- %s: %s" % (k, v))
    out.append("- Load average (1, 5, 15 min) at the start and the end: %s; %s (the machine "
               "is shared, hence the alternation)" % tuple(args.load))
    out.append("- Build: %s" % build_description(args.tallix))
    out.append("- Terminal runs: a private tmux server, one 80×25 pane, TERM=%s; a key is "
               "sent when the completion window shows, so its 2-second wait does not count."
               % term)
    out.append("")
    out.append("## Boards\n")
    for s in names:
        out.append("- shape %s: %s (%s .HDR files)" % (s, results[s][0].description,
                                                       results[s][0].dir_count))
    out.append("")
    out.append("## Ratios and memory\n")
    out.append("| | " + " | ".join("shape %s" % s for s in names) + " | target |")
    out.append("|---|" + "---|" * len(names) + "---|")
    for label, cell, target in rows:
        out.append("| %s | %s | %s |" % (label, " | ".join(cell(s) for s in names), target))
    out.append("")
    out.append("## Wall times\n")
    out.append("| command | " + " | ".join("shape %s" % s for s in names) + " |")
    out.append("|---|" + "---|" * len(names))
    for label, key in times:
        out.append("| %s | %s |" % (label, " | ".join(
            fmt_time(results[s][1][key]) if results[s][1][key] else "not measured"
            for s in names)))
    out.append("")
    out.append("## Targets\n")
    for label, met in verdicts(results):
        out.append("- %s: %s" % (label, met))
    out.append("")
    analysis = os.path.join(HERE, "analysis.md")
    if os.path.exists(analysis):
        with open(analysis) as f:
            out.append(f.read().rstrip() + "\n")
    out.append("How each is run, what the baselines are and what the profile shows: "
               "bench/README.md.\n")
    return "\n".join(out)


def side_by_side(results):
    """One table: tallix, the durable yardstick, cat of the DIR files and the
    gawk counter, on every shape and disk, with wall time, the ratio to the
    yardstick taken round by round, and peak RSS."""
    commands = [("tallix (list on, headless)", "tallix"),
                ("yardstick: the same outputs put in place as durably, no count", "yard"),
                ("cat of every DIR file > one file", "cat"),
                ("gawk counter (bench/count-entries.awk)", "gawk")]
    names = list(results)
    lines = ["| command | " + " | ".join("%s: wall | ÷ yardstick | peak RSS" % s for s in names)
             + " |",
             "|---|" + "---|---|---|" * len(names)]
    for label, key in commands:
        cells = []
        for s in names:
            runs, rss = results[s][1], results[s][2]
            if not runs[key]:
                cells += ["not measured"] * 3
                continue
            ratio = [v / y for v, y in zip(runs[key], runs["yard"])]
            cells += [fmt_time(runs[key]), fmt_ratio(ratio),
                      "%.1f MB" % (max(rss[key]) / 1024) if rss.get(key) else "—"]
        lines.append("| %s | %s |" % (label, " | ".join(cells)))
    return "\n".join(lines) + "\n"


def verdicts(results):
    def ratio(shape, num, den, plus=None):
        runs = results[shape][1]
        return median([runs[num][i] / (runs[den][i] + (runs[plus][i] if plus else 0))
                       for i in range(len(runs[num]))])

    def said(ok, value):
        return ("met (%s)" if ok else "NOT met (%s)") % value

    out = []
    for s in results:
        r = ratio(s, "tallix", "yard")
        out.append(("shape %s, tallix within 1.25× the yardstick" % s, said(r <= 1.25, "%.2f×" % r)))
        if results[s][0].name in ("a", "c"):
            r = ratio(s, "gawk", "tallix")
            out.append(("shape %s, at least 3× faster than the gawk counter" % s,
                        said(r >= 3, "%.2f×" % r)))
            for key, name in (("nl", "tallix"), ("n186", "tallix186")):
                if results[s][1][key]:
                    r = ratio(s, key, "null")
                    out.append(("shape %s, %s /NL within 1.3× cat to /dev/null" % (s, name),
                                said(r <= 1.3, "%.2f×" % r)))
    for s in results:
        if not results[s][1]["term"]:
            continue
        r = ratio(s, "term", "tallix")
        out.append(("shape %s, terminal run within 1.1× headless" % s, said(r <= 1.1, "%.2f×" % r)))
    peaks = {s: max(max(v) for v in results[s][2].values() if v) / 1024 for s in results}
    for s, mb in peaks.items():
        out.append(("shape %s, peak RSS under 8 MB" % s, said(mb < 8, "%.2f MB" % mb)))
    if len(peaks) >= 2:
        low, high = min(peaks.values()), max(peaks.values())
        out.append(("peak RSS the same on every shape and disk (within 10 %)",
                    said(high <= low * 1.1, " / ".join("%.2f" % v for v in peaks.values()) +
                         " MB")))
    return out


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="cmd", required=True)
    m = sub.add_parser("measure")
    m.add_argument("--tallix", required=True)
    m.add_argument("--yardstick", required=True, help="bench/yardstick.c, built")
    m.add_argument("--disk", action="append", required=True,
                   help="KIND=DIR: the boards of this kind of disk are in DIR/SHAPE")
    m.add_argument("--tallix186", help="the raised-level build, measured beside tallix")
    m.add_argument("--no-terminal", action="store_true", help="leave out the tmux runs")
    m.add_argument("--results", required=True)
    m.add_argument("--rounds", type=int, default=5)
    m.add_argument("--shapes", default="a,b")
    k = sub.add_parser("compare")
    k.add_argument("--board", required=True, help="a generated board's folder (bench/cache/a)")
    k.add_argument("--program", action="append", required=True,
                   help="NAME=BINARY[,ARG...], e.g. before=build-old/tallix,/NL")
    k.add_argument("--rounds", type=int, default=9)
    k.add_argument("--yardstick", help="bench/yardstick.c, built: adds its no-list run (yard-NL)")
    k.add_argument("--disk", default="native", help="the kind of disk the board is on, for the log")
    c = sub.add_parser("child")
    c.add_argument("result")
    c.add_argument("socket")
    c.add_argument("command", nargs=argparse.REMAINDER)
    w = sub.add_parser("watch")
    w.add_argument("socket")
    w.add_argument("target")
    args = parser.parse_args()
    if args.cmd == "child":
        if args.command[:1] == ["--"]:
            args.command = args.command[1:]
        child(args)
    elif args.cmd == "watch":
        watch(args)
    elif args.cmd == "compare":
        compare(args)
    else:
        args.tallix = os.path.abspath(args.tallix)
        if args.tallix186:
            args.tallix186 = os.path.abspath(args.tallix186)
        # tallix runs inside the board
        args.disks = [(d.split("=", 1)[0], os.path.abspath(d.split("=", 1)[1])) for d in args.disk]
        measure(args)


if __name__ == "__main__":
    main()
