#!/usr/bin/env python3
"""Walks the workbench at 100,000 documents in the real window, as a user would, and times each step
from outside the process, beside sqlite3 answering the same question on the same file.

Needs: Xvfb, xdotool, sqlite3 and imagemagick's `import` (apt-get install xvfb xdotool sqlite3
imagemagick), and the 100,000-document bench database (made by a release build's benches under
build/release/bench-data; the walk copies it and never opens the shared one).

Run:
    python3 bench/walk/walk100k.py <Ambrel binary> <label> [--out DIR] [--data PACKAGE] [--display :N]
e.g. python3 bench/walk/walk100k.py build/release/Source/Ambrel branch --out /tmp/walk
It starts its own Xvfb (1920 x 1080, no window manager), opens a fresh copy of the database with the
window at 1180 x 760 in a fresh home, and writes walk-<label>.txt and Walk-<label>-<step>.png into DIR.
The copy's draft invoice 6872 gets 500 lines (its 10 lines copied 49 times by sqlite3, subject "Walk
five hundred lines"; its kept figures are left, so the open repairs them as after lines added by hand)
and draft 7057 is named "Walk edit".

Steps: open, the Invoice node in the sidebar, "bauer" typed into the search (150 ms a key), the search
cleared, the Number header clicked, the sort pop-up to Total, the filter Overdue, the filter All, search
"Walk edit", its row, an edit (its first line's quantity typed and Return), search "Walk five", its row,
the Preview tab, Ctrl+W (the window closes after the automatic backup), Ctrl+Q.

Figures, per step:
  hold_ms  the longest span in which the window's main thread was out of its event loop (its system call,
           sampled every millisecond from /proc/<pid>/task/<pid>/syscall, was not poll): the window could
           neither redraw nor answer input, whether it ran, waited for a core, a lock or the disk;
  cpu_ms   the main thread's processor time inside that span (/proc/<pid>/task/<pid>/schedstat): hold_ms
           well above cpu_ms means waiting (for a lock, a thread, a core under load);
  [..]     where the thread was during that span: the shares of its samples by system call ("running": in
           none; futex: a lock or another thread; clock_nanosleep: SQLite waiting for another connection's
           lock; fdatasync: its own commit reaching the disk);
  held_ms  every held millisecond of the step together; settled_ms: from the action until the thread has
           rested in its event loop for the settling time;
  shown    of the steps that filter, search or sort: from the action until the list shows its rows in ink
           again, where it was seen greyed (a list fetched in the background is greyed meanwhile; sampled
           every 100 ms); the step lasts until then and the settling time after it, so that taking the rows
           in is the step's own hold. "never greyed": the list took its rows on the main thread;
  over     the step's holds longer than 100 ms, counted, and its holds of 20 ms or more one by one in time
           order, as ms(processor ms): whether a step's work came in one hold or in parts with rests between;
  sqlite_ms the sqlite3 shell's timer (.timer on, real) on the same copy for the same question.
The open's figures run from the launch (the store's open, before any window, included), with the longest
hold after the window showed; the close's until the window is gone (after the automatic backup, 300 s at most),
with the backups found in the walk's home; then Ctrl+Q quits the application (the database chooser stays until then).
With WALK_PASSES=1 the open is also timed by the event loop's passes: every poll the main thread enters and
leaves is recorded (perf's syscall tracepoints, the application launched under perf), and "between passes" is
the longest time after the window showed from leaving one poll of the loop to entering the next, with its
processor time (a poll of the display's connection alone, waiting for an X reply within a turn, is no pass). The
sampler above, reading the thread's system call every millisecond, cannot see a poll that returns at once,
so a run of short turns of the loop with nothing to wait for between them (each answering the input that
came meanwhile) counts there as one hold.
WALK_LAST=<step> ends the walk after that step; WALK_AFTER_OPEN=<s> waits that long after the open; WALK_ONLY_CLOSE=1
closes right after the open (while the open's check and repair run); WALK_PROFILE /
WALK_STACKS / WALK_SCHED (see Walk.watch) find what a step waits on.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

WINDOW = (1180, 760)
SCREEN = "1920x1080x24"
BENCH_DATA = "/work/rel/build/release/bench-data"
DEVICE = "BENCHDEVICE"
# Holds listed one by one (ms, processor ms), and those counted as over the goal.
SPAN_MS = 20
OVER_MS = 100
POLL_CALLS = {7, 271}  # poll, ppoll (x86-64): the event loop waiting
SYSCALL_NAMES = {-1: "running", 0: "read", 1: "write", 17: "pread", 18: "pwrite", 35: "nanosleep", 74: "fsync",
                 75: "fdatasync", 202: "futex", 230: "clock_nanosleep", 72: "fcntl", 257: "openat", 3: "close"}
BIG_INVOICE = 6872
EDITED_INVOICE = 7057

# Where to click, in window coordinates at 1180 x 760 (the window's first size); each can be moved with
# WALK_<NAME>=x,y.
WHERE = {
    "invoice_node": (74, 254),  # the sidebar's Invoice node
    "number_header": (207, 141),  # the list's Number column
    "sort_popup": (280, 117),  # the sort pop-up ("Sent Date")
    "sort_by_total": (293, 226),  # its item "Amount"
    "filter_popup": (210, 117),  # the filter pop-up ("All")
    "filter_overdue": (238, 185),
    "filter_all": (220, 139),
    "first_row": (300, 165),  # the list's first row
    "first_line_qty": (892, 175),  # the quantity of the lines' first row
    "preview_tab": (836, 93),
}
# The list's rows (window coordinates, past the header): greyed while a new filter or order is fetched in the
# background, in ink once it is shown.
LIST_ROWS = (185, 155, 410, 580)  # x, y, width, height
for name in WHERE:
    moved = os.environ.get("WALK_" + name.upper())
    if moved:
        WHERE[name] = tuple(int(v) for v in moved.split(","))


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


class LoopPasses:
    """WALK_PASSES=1: the application launched under perf, which records each poll its main thread enters and
    leaves (attached later, perf missed the open's first passes). Stands for the application's process."""

    EVENTS = "syscalls:sys_enter_poll,syscalls:sys_exit_poll,syscalls:sys_enter_ppoll,syscalls:sys_exit_ppoll"

    def __init__(self, command, path, **popen):
        self.path = path
        self.perf = subprocess.Popen(["perf", "record", "-q", "-k", "CLOCK_MONOTONIC", "-e", self.EVENTS,
                                      "--no-inherit", "-o", path, "--", *command], **popen)
        children = f"/proc/{self.perf.pid}/task/{self.perf.pid}/children"
        self.pid = None
        while self.pid is None and self.perf.poll() is None:
            with open(children) as f:
                found = f.read().split()
            self.pid = int(found[0]) if found else None
            time.sleep(0.001)

    def poll(self):
        return self.perf.poll()

    def wait(self, timeout=None):
        return self.perf.wait(timeout)

    def kill(self):
        if self.pid:
            try:
                os.kill(self.pid, 9)
            except ProcessLookupError:
                pass
        self.perf.wait()

    def events(self):
        """The (time, entered) of each poll of the event loop, in order, once the application has ended. The
        loop polls two descriptors or more (its wake-up and the display's); a wait for the display's reply
        within a turn (a synchronous X call: the cursor's position as a widget shows) polls the display's
        alone and is no pass."""
        script = subprocess.run(["perf", "script", "-i", self.path, "-F", "time,event,trace"], capture_output=True,
                                text=True).stdout
        events = []
        looping = False
        for line in script.splitlines():
            stamp, _, event = line.partition(":")
            if not stamp.strip() or "poll" not in event:
                continue
            if "sys_enter" in event:
                descriptors = re.search(r"nfds: (0x[0-9a-f]+|\d+)", event)
                looping = bool(descriptors) and int(descriptors.group(1), 0) >= 2
                if looping:
                    events.append((float(stamp), True))
            elif looping:
                events.append((float(stamp), False))
        return events

    @staticmethod
    def longest(events, samples, since, until):
        """The longest span in [since, until] from leaving a poll to entering the next, as (ms, processor ms)."""
        longest = (0.0, 0.0)
        left = None
        for stamp, entered in events:
            if entered and left is not None and since <= left and stamp <= until and stamp - left > longest[0]:
                inside = [s for s in samples if left <= s[0] <= stamp]
                cpu = (inside[-1][2] - inside[0][2]) / 1e6 if len(inside) > 1 else 0.0
                longest = (stamp - left, cpu)
            left = None if entered else stamp
        return longest[0] * 1000, longest[1]


class StopWalk(Exception):
    """WALK_LAST=<step>: the walk ends after that step (the window is killed, no sqlite3 pairs)."""


class MainThread:
    """Samples the main thread every millisecond: in its event loop or not, and its processor time."""

    def __init__(self, pid):
        self.pid = pid
        self.samples = []  # (monotonic s, held, processor ns)
        self.stopped = False
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def sample(self):
        base = f"/proc/{self.pid}/task/{self.pid}/"
        try:
            syscall = os.open(base + "syscall", os.O_RDONLY)
            schedstat = os.open(base + "schedstat", os.O_RDONLY)
        except OSError:
            return
        try:
            while not self.stopped:
                call = os.pread(syscall, 64, 0).split(b" ", 1)[0]
                cpu = int(os.pread(schedstat, 64, 0).split(b" ", 1)[0])
                number = int(call) if call.lstrip(b"-").isdigit() else -1  # "running": -1
                held = number not in POLL_CALLS
                self.samples.append((time.monotonic(), held, cpu, number))
                time.sleep(0.001)
        except (OSError, ValueError):
            pass  # the process is gone
        finally:
            os.close(syscall)
            os.close(schedstat)

    def settle(self, since, rest=0.6, timeout=180.0):
        """Waits until the thread has rested `rest` seconds in its event loop after `since`."""
        deadline = since + timeout
        while time.monotonic() < deadline:
            time.sleep(0.05)
            recent = [s for s in self.samples[-int(rest * 1500):] if s[0] >= since]
            if not self.thread.is_alive():
                return time.monotonic()
            if recent and recent[-1][0] - since >= rest:
                tail = [s for s in recent if s[0] >= recent[-1][0] - rest]
                if tail and not any(s[1] for s in tail):
                    return tail[0][0]
        return time.monotonic()

    def figures(self, since, until):
        window = [s for s in self.samples if since <= s[0] <= until]
        longest = (0.0, 0, "")
        held_total = 0.0
        spans = []  # (ms, processor ms) of each hold over SPAN_MS, in time order
        start = None
        for i, (t, held, cpu, _) in enumerate(window):
            if held and start is None:
                start = i
            if start is not None and (not held or i == len(window) - 1):
                first, last = window[start], window[i]
                span = last[0] - first[0]
                held_total += span
                if span * 1000 >= SPAN_MS:
                    spans.append((span * 1000, (last[2] - first[2]) / 1e6))
                if span > longest[0]:
                    longest = (span, last[2] - first[2], self.calls(window[start:i]))
                start = None
        return {"hold_ms": longest[0] * 1000, "cpu_ms": longest[1] / 1e6, "held_ms": held_total * 1000,
                "in": longest[2], "spans": spans, "over": sum(1 for ms, _ in spans if ms > OVER_MS)}

    @staticmethod
    def calls(samples):
        """Where the thread was during a hold: the shares of its samples by system call (running: none)."""
        counts = {}
        for s in samples:
            name = SYSCALL_NAMES.get(s[3], str(s[3]))
            counts[name] = counts.get(name, 0) + 1
        ranked = sorted(counts.items(), key=lambda item: -item[1])[:3]
        return " ".join(f"{name} {100 * n // max(1, len(samples))}%" for name, n in ranked)


class Walk:
    def __init__(self, binary, label, out, package, display):
        self.binary = os.path.abspath(binary)
        self.label = label
        self.out = out
        self.display = display
        self.work = tempfile.mkdtemp(prefix="walk100k-")
        self.package = os.path.join(self.work, "Walk.ambreldb3")
        shutil.copytree(package, self.package)
        self.store = os.path.join(self.package, "Database", DEVICE, "Ambrel.db")
        self.lines = []
        self.process = None
        self.window = None

    # --- The copy and its sqlite3 pairs ------------------------------------------------------------------

    def sql(self, statements):
        """Runs statements in the sqlite3 shell on the copy; returns the timer's real seconds of each."""
        answer = subprocess.run(["sqlite3", self.store], input=".timer on\n" + statements + "\n",
                                capture_output=True, text=True)
        if answer.returncode:
            self.note(f"sqlite3 failed: {statements[:60]}: {answer.stderr.strip()}")
        output = answer.stdout
        return [float(x) * 1000 for x in re.findall(r"Run Time: real ([0-9.]+)", output)], output

    def prepare(self):
        columns = [line.split("|")[1] for line in
                   run(["sqlite3", self.store, "PRAGMA table_info(LineItem)"]).split("\n") if line]
        copied = [c for c in columns if c != "_pk"]
        names = ", ".join(f'"{c}"' for c in copied)
        statements = ["BEGIN;"]
        for copy in range(1, 50):
            # The ten first lines again, after them, each with an identity and a place of its own.
            values = ", ".join(f'"{c}" || \'-walk{copy}\'' if c == "uniqueID" else f'"{c}" + {10 * copy}'
                               if c == "order" else f'"{c}"' for c in copied)
            statements.append(f'INSERT INTO LineItem ("_pk", {names}) SELECT (SELECT next FROM ambrel_sequence)'
                              f' + row_number() OVER (ORDER BY _pk) - 1, {values} FROM LineItem'
                              f" WHERE entry = {BIG_INVOICE} ORDER BY _pk LIMIT 10;")
            statements.append("UPDATE ambrel_sequence SET next = next + 10;")
        statements.append(f"UPDATE Entry SET subject = 'Walk five hundred lines' WHERE _pk = {BIG_INVOICE};")
        statements.append(f"UPDATE Entry SET subject = 'Walk edit' WHERE _pk = {EDITED_INVOICE};")
        statements.append("COMMIT;")
        run(["sqlite3", self.store], input="\n".join(statements))
        count = run(["sqlite3", self.store, f"SELECT count(*) FROM LineItem WHERE entry = {BIG_INVOICE}"]).strip()
        self.note(f"fixture: invoice {BIG_INVOICE} has {count} lines; {EDITED_INVOICE} named 'Walk edit'")

    def pairs(self):
        invoice = "(SELECT _pk FROM EntryType WHERE typeName = 'Invoice')"
        search = ("SELECT count(*) FROM (SELECT e._pk FROM Entry e LEFT JOIN Client c ON c._pk = e.client"
                  f" WHERE e.entryType = {invoice} AND (e.nr LIKE '%{{0}}%' OR e.subject LIKE '%{{0}}%'"
                  " OR c.company LIKE '%{0}%' OR e.client IN (SELECT k.client FROM ClientContact k"
                  " WHERE k.lastName LIKE '%{0}%' OR k.firstName LIKE '%{0}%')) ORDER BY e.sentDate, e._pk);")
        questions = [
            ("open", "SELECT count(*) FROM Entry; SELECT count(*) FROM Client;"),
            ("invoice", f"SELECT count(*) FROM Entry WHERE entryType = {invoice};"
                        f" SELECT * FROM Entry WHERE entryType = {invoice} ORDER BY sentDate, _pk LIMIT 40;"),
            ("search", search.format("bauer")),
            ("number_header", f"SELECT _pk FROM Entry WHERE entryType = {invoice} ORDER BY nr, _pk LIMIT 40;"),
            ("sort_total", f"SELECT _pk FROM Entry WHERE entryType = {invoice}"
                           " ORDER BY CAST(keptGross AS REAL), _pk LIMIT 40;"),
            ("overdue", f"SELECT count(*) FROM Entry e WHERE e.entryType = {invoice} AND e.sentDate IS NOT NULL"
                        " AND e.dueDate < (strftime('%s','now') * 1000) AND CAST(e.keptGross AS REAL) - (SELECT"
                        " total(CAST(p.amount AS REAL)) FROM Payment p WHERE p.entry = e._pk) > 0;"),
            ("search_edit", search.format("Walk edit")),
            ("edit", f"BEGIN; UPDATE LineItem SET quantity1 = '7' WHERE _pk = (SELECT min(_pk) FROM LineItem"
                     f" WHERE entry = {EDITED_INVOICE}); ROLLBACK;"),
            ("search_five", search.format("Walk five")),
            ("preview", f"SELECT * FROM LineItem WHERE entry = {BIG_INVOICE} ORDER BY _pk;"),
        ]
        answers = {}
        for name, statements in questions:
            times, _ = self.sql(statements)
            answers[name] = sum(times)
        return answers

    # --- The window ---------------------------------------------------------------------------------------

    def env(self):
        home = os.path.join(self.work, "home")
        config = os.path.join(home, ".config", "morvanta")
        os.makedirs(config, exist_ok=True)
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        # This machine is the device whose store the package holds, as for a user's own database.
        with open(os.path.join(config, "Ambrel.conf"), "w") as f:
            f.write(f"[General]\nUniqueDeviceID={DEVICE}\n")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=runtime,
                   DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def xdotool(self, *args):
        return run(["xdotool", *map(str, args)], env=dict(os.environ, DISPLAY=self.display))

    def workbench_window(self):
        """The process's widest window shown (the workbench, not a progress window), or None."""
        shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                               env=dict(os.environ, DISPLAY=self.display), capture_output=True, text=True).stdout
        widest = (0, None)
        for window in shown.split():
            geometry = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True, text=True,
                                      env=dict(os.environ, DISPLAY=self.display)).stdout
            size = re.search(r"Geometry: (\d+)x(\d+)", geometry)
            if size and int(size.group(1)) >= 1000 and int(size.group(1)) > widest[0]:
                widest = (int(size.group(1)), window)
        return widest[1]

    def click(self, where, button=1, repeat=1):
        x, y = WHERE[where] if isinstance(where, str) else where
        self.xdotool("mousemove", "--window", self.window, x, y)
        time.sleep(0.05)
        self.xdotool("click", "--repeat", repeat, "--delay", 80, button)

    def keys(self, *names):
        self.xdotool("key", "--delay", 60, *names)

    def type(self, text, delay_ms=150):
        self.xdotool("type", "--delay", delay_ms, text)

    def shot(self, step):
        path = os.path.join(self.out, f"Walk-{self.label}-{step}.png")
        subprocess.run(["import", "-window", str(self.window), path], env=dict(os.environ, DISPLAY=self.display),
                       capture_output=True)

    def list_in_ink(self):
        """Whether the list's rows show dark text (not greyed as while a fetch is under way): of a list whose
        only rows are selected (white on blue) or that is empty, never."""
        x, y, w, h = LIST_ROWS
        grey = subprocess.run(["import", "-window", str(self.window), "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8",
                               "gray:-"], env=dict(os.environ, DISPLAY=self.display), capture_output=True).stdout
        return sum(1 for v in grey if v < 70) >= 40

    def watch_ink(self):
        """Samples whether the list shows its rows in ink, every 100 ms from now on, on a thread of its own;
        stop() ends it and gives the moment the list showed its rows in ink after it was last seen greyed
        (waiting 15 s at most for it), or None where it was never seen greyed (a list ordered or filtered on
        the main thread shows its new rows as the hold ends)."""
        samples = []
        done = threading.Event()

        def sample():
            while not done.is_set():
                samples.append((time.monotonic(), self.list_in_ink()))
                time.sleep(0.1)
        thread = threading.Thread(target=sample, daemon=True)
        thread.start()

        def stop():
            deadline = time.monotonic() + 15
            while samples and not samples[-1][1] and time.monotonic() < deadline:
                time.sleep(0.05)
            done.set()
            thread.join()
            greyed = [i for i, (_, ink) in enumerate(samples) if not ink]
            if not greyed or greyed[-1] + 1 >= len(samples):
                return None
            return samples[greyed[-1] + 1][0]
        return stop

    def note(self, line):
        print(line, flush=True)
        self.lines.append(line)

    def watch(self, name):
        """To find what a step waits on: with WALK_PROFILE=<step>, the main thread's stacks under perf during
        the step; with WALK_SCHED=<step>, every thread's switches (perf sched, system-wide); with WALK_STACKS=<step>, every thread's stacks (gdb; WALK_STACKS=all: in every step) whenever the main thread has been held
        300 ms on end (WALK_STACKS_MS), at most twelve times. WALK_PROFILE=close profiles the close."""
        out = os.path.join(self.out, f"walk-{self.label}-{name}")
        if os.environ.get("WALK_PROFILE") == name:
            # WALK_CALL_GRAPH=dwarf: whole stacks of a build without frame pointers (the release build's).
            graph = ["--call-graph", os.environ["WALK_CALL_GRAPH"]] if os.environ.get("WALK_CALL_GRAPH") else ["-g"]
            # WALK_PROFILE_HZ: the sampling rate (a step of a few tens of milliseconds wants more than 2,000).
            rate = os.environ.get("WALK_PROFILE_HZ", "2000")
            # WALK_PROFILE_THREADS=all: every thread of the process, not the main thread alone.
            who = "-p" if os.environ.get("WALK_PROFILE_THREADS") == "all" else "-t"
            # WALK_PROFILE_EVENT=sched:sched_switch: the stacks where the thread leaves its core (what it waits on).
            event = ["-e", os.environ["WALK_PROFILE_EVENT"]] if os.environ.get("WALK_PROFILE_EVENT") else ["-F", rate]
            perf = subprocess.Popen(["perf", "record", *event, *graph, who, str(self.process.pid), "-o",
                                     out + ".perf.data"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.5)  # perf takes a moment to attach: a step started sooner is not recorded
            return perf
        if os.environ.get("WALK_SCHED") == name:
            # Every switch of every thread of the machine during the step, with its stacks: where the main
            # thread waited while held, and who had the cores meanwhile (bench/walk/offcpu.py reads it).
            perf = subprocess.Popen(["perf", "sched", "record", "-g", "-o", out + ".sched.data"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.5)
            return perf
        if os.environ.get("WALK_STACKS") in (name, "all"):
            done = threading.Event()
            held_ms = int(os.environ.get("WALK_STACKS_MS", "300"))

            def stacks():
                taken = 0
                while not done.is_set() and taken < 12:
                    time.sleep(0.02)
                    recent = self.sampler.samples[-held_ms:]
                    if len(recent) == held_ms and all(s[1] for s in recent) \
                            and recent[-1][0] - recent[0][0] < 2 * held_ms / 1000:
                        taken += 1
                        with open(f"{out}.stacks-{taken}.txt", "w") as f:
                            subprocess.run(["gdb", "-p", str(self.process.pid), "-batch", "-ex",
                                            "thread apply all bt 30"], stdout=f, stderr=subprocess.DEVNULL)
                        time.sleep(1)
            threading.Thread(target=stacks, daemon=True).start()
            return done
        return None

    @staticmethod
    def unwatch(watcher):
        if isinstance(watcher, subprocess.Popen):
            watcher.send_signal(2)
            watcher.wait()
        elif watcher is not None:
            watcher.set()

    def step(self, name, action, rest=0.6, timeout=120.0, shown=False):
        """With `shown`, the step lasts until the list shows its rows in ink as well (a new filter or order
        comes from the background a while after the window rests), and "shown" is when it did."""
        watcher = self.watch(name)
        ink = self.watch_ink() if shown else None
        since = time.monotonic()
        action()
        acted = time.monotonic()
        settled = self.sampler.settle(acted, rest, timeout)
        inked = ink() if ink else None
        if inked:
            settled = max(settled, self.sampler.settle(inked, rest, timeout))
        self.unwatch(watcher)
        f = self.sampler.figures(since, settled)
        f["settled_ms"] = (settled - since) * 1000
        if shown:
            f["shown_ms"] = (inked - since) * 1000 if inked else None
        self.figures[name] = f
        self.shot(name)
        self.note(f"{name:14s} hold {f['hold_ms']:8.1f} ms  cpu {f['cpu_ms']:7.1f} ms  held {f['held_ms']:8.1f} ms"
                  f"  settled {f['settled_ms']:8.0f} ms  [{f['in']}]"
                  + (f"  shown {f['shown_ms']:.0f} ms" if f.get("shown_ms") else "  never greyed" if shown else "")
                  + f"  over {OVER_MS} ms: {f['over']}; holds {self.spans(f)}")
        if os.environ.get("WALK_LAST") == name:
            raise StopWalk()

    @staticmethod
    def spans(f):
        """The step's holds of SPAN_MS or more in time order, as ms(processor ms)."""
        return " ".join(f"{ms:.0f}({cpu:.0f})" for ms, cpu in f["spans"]) or "none"

    def walk(self):
        self.figures = {}
        launched = time.monotonic()
        popen = dict(env=self.env(), stdout=subprocess.DEVNULL,
                     stderr=open(os.path.join(self.out, f"walk-{self.label}-stderr.txt"), "w"))
        if os.environ.get("WALK_PASSES"):
            self.process = LoopPasses([self.binary, self.package],
                                      os.path.join(self.out, f"walk-{self.label}-passes.perf.data"), **popen)
        else:
            self.process = subprocess.Popen([self.binary, self.package], **popen)
        self.sampler = MainThread(self.process.pid)
        watcher = self.watch("open")
        found = None
        while not found and time.monotonic() - launched < 300:
            time.sleep(0.1)
            found = self.workbench_window()
        if not found:
            raise SystemExit("walk: no workbench window within 300 s")
        shown = time.monotonic()
        self.window = found
        settled = self.sampler.settle(shown, 1.5, 300)
        self.unwatch(watcher)
        f = self.sampler.figures(launched, settled)
        f["settled_ms"] = (settled - launched) * 1000
        f["shown_ms"] = (shown - launched) * 1000
        f["window_hold_ms"] = self.sampler.figures(shown, settled)["hold_ms"]
        f["window_cpu_ms"] = self.sampler.figures(shown, settled)["cpu_ms"]
        self.figures["open"] = f
        geometry = self.xdotool("getwindowgeometry", self.window).strip().replace("\n", "; ")
        self.shot("open")
        self.note(f"{'open':14s} hold {f['hold_ms']:8.1f} ms  cpu {f['cpu_ms']:7.1f} ms  held {f['held_ms']:8.1f} ms"
                  f"  settled {f['settled_ms']:8.0f} ms  window shown {f['shown_ms']:.0f} ms ({geometry}),"
                  f" held after it {f['window_hold_ms']:.1f} ms (cpu {f['window_cpu_ms']:.1f}) [{f['in']}]")
        after = self.sampler.figures(shown, settled)
        self.note(f"{'':14s} after the window showed: over {OVER_MS} ms: {after['over']}; holds {self.spans(after)}")
        self.open_span = (shown, settled)
        if os.environ.get("WALK_LAST") == "open":
            raise StopWalk()
        # WALK_AFTER_OPEN=<s>: the steps begin that much later, when the open's work in the background (its
        # full check, then the kept figures' repair) has reached a later phase.
        time.sleep(float(os.environ.get("WALK_AFTER_OPEN", "0")))

        # WALK_ONLY_CLOSE=1: the close right after the open (and WALK_AFTER_OPEN), while the open's work runs.
        if not os.environ.get("WALK_ONLY_CLOSE"):
            self.steps()
        self.close()

    def steps(self):
        self.step("invoice", lambda: self.click("invoice_node"))

        # Ctrl+F puts the focus in the search field with its text selected, which the first key replaces.
        def search(text):
            self.keys("ctrl+f")
            self.type(text)
        self.step("search", lambda: search("bauer"), shown=True)
        self.step("cleared", lambda: self.keys("ctrl+f", "BackSpace"), shown=True)
        self.step("number_header", lambda: self.click("number_header"), shown=True)

        def choose(popup, item):
            self.click(popup)
            time.sleep(0.4)
            self.click(item)
        self.step("sort_total", lambda: choose("sort_popup", "sort_by_total"), shown=True)
        self.step("overdue", lambda: choose("filter_popup", "filter_overdue"), shown=True)
        self.step("all", lambda: choose("filter_popup", "filter_all"), shown=True)
        self.step("search_edit", lambda: search("Walk edit"))
        self.step("row_edit", lambda: self.click("first_row"))

        def edit():
            self.click("first_line_qty", repeat=2)
            time.sleep(0.3)
            self.keys("ctrl+a")
            self.type("7", 30)
            self.keys("Return")
        self.step("edit", edit)
        self.step("search_five", lambda: search("Walk five"))
        self.step("row_five", lambda: self.click("first_row"))
        self.step("preview", lambda: self.click("preview_tab"), rest=1.0)
        time.sleep(2)
        self.shot("preview-pages")

    def close(self):
        # Ctrl+W closes the database: its window goes once the automatic backup is made, and the application
        # stays with the database chooser. The close lasts until the window is gone; Ctrl+Q then quits.
        watcher = self.watch("close")
        closing = time.monotonic()
        self.keys("ctrl+w")
        while self.workbench_window() and time.monotonic() - closing < 300:
            time.sleep(0.1)
        gone = time.monotonic()
        self.unwatch(watcher)
        f = self.sampler.figures(closing, gone)
        f["settled_ms"] = (gone - closing) * 1000
        self.figures["close"] = f
        backups = [os.path.relpath(os.path.join(folder, name), self.work)
                   for folder, _, names in os.walk(os.path.join(self.work, "home")) for name in names
                   if name.lower().endswith("backup")]
        self.note(f"{'close':14s} hold {f['hold_ms']:8.1f} ms  cpu {f['cpu_ms']:7.1f} ms  held {f['held_ms']:8.1f} ms"
                  f"  window gone after {f['settled_ms']:8.0f} ms  [{f['in']}]"
                  + ("" if not self.workbench_window() else "  (window still there after 300 s)")
                  + f"  backups: {', '.join(f'{b} ({os.path.getsize(os.path.join(self.work, b)) >> 20} MB)' for b in backups) or 'none'}")
        quitting = time.monotonic()
        self.keys("ctrl+q")
        try:
            self.process.wait(60)
            self.note(f"quit: the process ended {(time.monotonic() - quitting) * 1000:.0f} ms after Ctrl+Q")
        except subprocess.TimeoutExpired:
            self.note("quit: the process was still there 60 s after Ctrl+Q")
            self.process.kill()
        self.sampler.stopped = True


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary")
    parser.add_argument("label")
    parser.add_argument("--out", default=os.getcwd())
    parser.add_argument("--data", default=None, help="the database package (default: the 100,000-document one)")
    parser.add_argument("--display", default=":57")
    args = parser.parse_args()
    package = args.data or max(glob.glob(os.path.join(BENCH_DATA, "LargeDatabase-100000d-*.ambreldb3")),
                               key=os.path.getmtime)
    os.makedirs(args.out, exist_ok=True)
    server = subprocess.Popen(["Xvfb", args.display, "-screen", "0", SCREEN, "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    walk = Walk(args.binary, args.label, args.out, package, args.display)
    try:
        time.sleep(1)
        walk.note(f"walk {args.label}: {walk.binary} on a copy of {package}; {time.strftime('%H:%M:%S')};"
                  f" load {open('/proc/loadavg').read().split()[:3]}")
        walk.prepare()
        try:
            walk.walk()
            answers = walk.pairs()
            walk.note("sqlite3 (ms): " + ", ".join(f"{k} {v:.1f}" for k, v in answers.items()))
        except StopWalk:
            walk.note(f"stopped after {os.environ.get('WALK_LAST')}")
        walk.note(f"end {time.strftime('%H:%M:%S')}; load {open('/proc/loadavg').read().split()[:3]}")
    finally:
        if walk.process and walk.process.poll() is None:
            walk.process.kill()
        if isinstance(walk.process, LoopPasses) and getattr(walk, "open_span", None):
            # Found by xdotool up to 100 ms after it showed: taken from a pass before.
            shown, settled = walk.open_span
            ms, cpu = LoopPasses.longest(walk.process.events(), walk.sampler.samples, shown - 0.1, settled)
            walk.note(f"{'open':14s} between passes of the event loop after the window showed: longest {ms:.1f} ms"
                      f" (cpu {cpu:.1f})")
        server.terminate()
        server.wait()
        with open(os.path.join(args.out, f"walk-{args.label}.txt"), "w") as f:
            f.write("\n".join(walk.lines) + "\n")
        shutil.rmtree(walk.work, ignore_errors=True)


if __name__ == "__main__":
    main()
