#!/usr/bin/env python3
"""Where a window's main thread spent its holds, from a system-wide `perf sched record -g` (the walk's
WALK_SCHED=<step> writes one): for every hold (the thread out of its event loop's poll) of 20 ms or more,
its time running, waiting for a core (and who had that core meanwhile: the process's own threads by name,
other processes by command), blocked on the disk (D) and asleep outside poll (a lock or another thread, with
who woke it).

Run: python3 bench/walk/offcpu.py <walk-LABEL-STEP.sched.data> <pid of the window's process>
"""

import collections
import re
import subprocess
import sys

SCHEDULER = re.compile(r"^(__schedule|schedule|io_schedule|schedule_timeout|schedule_hrtimeout|preempt_schedule"
                       r"|__cond_resched|irqentry_exit|asm_|entry_SYSCALL|do_syscall_64|__x64_sys_|__wait_for_common"
                       r"|wait_for_completion|bit_wait_io|__wait_on_bit|out_of_line_wait_on_bit|futex_|__futex|do_futex"
                       r"|exit_to_user_mode|io_schedule_timeout)")
HEADER = re.compile(r"^\s*(.+?)\s+(\d+)/(\d+)\s+\[(\d+)\]\s+(\d+\.\d+):\s+(\S+):\s*(.*)$")
HOLD_MS = 20


def events(path):
    text = subprocess.run(["perf", "script", "-i", path, "-F", "comm,pid,tid,cpu,time,event,trace,ip,sym"],
                          capture_output=True, text=True).stdout
    for block in text.split("\n\n"):
        lines = block.strip("\n").split("\n")
        match = HEADER.match(lines[0]) if lines and lines[0] else None
        if not match:
            continue
        comm, pid, tid, cpu, t, name, trace = match.groups()
        stack = [line.split()[1].split("+0x")[0] for line in lines[1:] if len(line.split()) > 1]
        fields = dict(re.findall(r"(\w+)=(\S+)", trace))
        yield float(t), int(cpu), name.split(":")[-1], comm, int(pid), int(tid), fields, stack


def where(stack):
    frames = [f for f in stack if not SCHEDULER.match(f) and f != "[unknown]"]
    return " < ".join(frames[:3]) or "?"


def main():
    path, main_pid = sys.argv[1], int(sys.argv[2])
    tgid = {}  # thread -> process
    names = {}  # thread -> command
    running = collections.defaultdict(list)  # cpu -> [(start, thread)]
    timeline = []  # the main thread: (t, what, detail)
    for t, cpu, name, comm, pid, tid, fields, stack in events(path):
        tgid[tid] = pid
        names[tid] = comm
        if name == "sched_switch":
            nxt = int(fields["next_pid"])
            running[cpu].append((t, nxt))
            names.setdefault(nxt, fields.get("next_comm", "?"))
            if tid == main_pid:
                state = fields.get("prev_state", "?")
                polling = any("poll" in f for f in stack)
                timeline.append((t, "out", "poll" if state.startswith("S") and polling else state[0], where(stack)))
            if nxt == main_pid:
                timeline.append((t, "in", cpu, None))
        elif name == "sched_waking" and int(fields.get("pid", -1)) == main_pid:
            timeline.append((t, "woken", ("own " if pid == main_pid else "") + comm, tid))

    def who_ran(cpu, start, end):
        """Threads on `cpu` during [start, end), ms each, by name."""
        spans = running[cpu]
        out = collections.Counter()
        for i, (t, thread) in enumerate(spans):
            t_end = spans[i + 1][0] if i + 1 < len(spans) else end
            overlap = min(end, t_end) - max(start, t)
            if overlap > 0 and thread != main_pid:
                if thread == 0:
                    label = "idle"
                elif tgid.get(thread) == main_pid:
                    label = "own " + names.get(thread, "?")
                else:
                    label = names.get(thread, "?")
                out[label] += overlap * 1000
        return out

    # Walk the main thread's timeline into holds: a hold starts when it is woken out of poll and ends when it
    # sleeps in poll again.
    holds = []
    hold = None
    off = None  # (since, kind, where)
    woken_at = None
    for t, what, a, b in timeline:
        if what == "out":
            if hold is not None and hold["last_in"] is not None:
                hold["run"] += t - hold["last_in"]
                hold["last_in"] = None
            if hold is not None and a == "poll":
                hold["end"] = t
                holds.append(hold)
                hold = None
            off = (t, a, b)
            woken_at = None
        elif what == "woken":
            if off and off[1] == "poll":
                hold = {"start": t, "run": 0.0, "waits": collections.Counter(), "cores": collections.Counter(),
                        "last_in": None, "wakers": collections.Counter()}
            elif hold is not None and off:
                hold["waits"][(off[1], off[2])] += (t - off[0]) * 1000
                hold["wakers"][a] += 1
            woken_at = t
        elif what == "in":
            if hold is not None and off:
                ready = woken_at if woken_at is not None else off[0]
                if off[1] == "R":
                    ready = off[0]
                hold["waits"][("core", "")] += (t - ready) * 1000
                hold["cores"].update(who_ran(a, ready, t))
                hold["last_in"] = t
            off = None
            woken_at = None

    total = collections.Counter()
    for h in holds:
        ms = (h["end"] - h["start"]) * 1000
        if ms < HOLD_MS:
            continue
        waits = h["waits"]
        print(f"hold {ms:7.1f} ms at {h['start']:.3f}: running {h['run'] * 1000:6.1f}, waiting for a core"
              f" {waits[('core', '')]:6.1f}")
        for (kind, place), w in waits.most_common():
            if kind != "core" and w >= 1:
                print(f"    {kind} {w:6.1f} ms  {place}")
        if h["cores"]:
            print("    the core meanwhile: " + ", ".join(f"{k} {v:.1f}" for k, v in h["cores"].most_common(8)))
        if h["wakers"]:
            print("    woken by: " + ", ".join(f"{k} x{v}" for k, v in h["wakers"].most_common(5)))
        total["hold"] += ms
        total["running"] += h["run"] * 1000
        for (kind, _), w in waits.items():
            total[kind] += w
        for k, v in h["cores"].items():
            total["core: " + ("own threads" if k.startswith("own ") else "idle" if k == "idle" else "others")] += v
    print("all holds of 20 ms or more: " + ", ".join(f"{k} {v:.1f}" for k, v in total.items()))


if __name__ == "__main__":
    main()
