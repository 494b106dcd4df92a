#!/usr/bin/env python3
"""Samples the memory of the process whose program (under wine: the first
word of its command line; emulated by qemu-user: any word after qemu's)
contains NAME until
it ends (waiting up to a minute for it to start), then prints its peak
private (anonymous) resident memory and its peak resident set, in MB.

    peak_memory.py NAME
"""
import os
import sys
import time


def find(name):
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                words = f.read().split(b"\0")
            # A 32-bit program under qemu-i386 keeps qemu's command line.
            programs = words if words[0].endswith(b"qemu-i386") else words[:1]
            if any(name.encode() in program for program in programs):
                return pid
        except OSError:
            pass
    return None


def status(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("RssAnon", "VmHWM"):
                values[key] = int(rest.split()[0])  # kB
    return values


def main():
    name = sys.argv[1]
    deadline = time.time() + 60
    pid = None
    while pid is None and time.time() < deadline:
        pid = find(name)
        time.sleep(0.02)
    if pid is None:
        sys.exit(f"peak_memory: no process with {name} appeared")
    anon = hwm = 0
    try:
        while True:
            values = status(pid)
            anon = max(anon, values.get("RssAnon", 0))
            hwm = max(hwm, values.get("VmHWM", 0))
            time.sleep(0.05)
    except OSError:
        pass  # the process ended
    print(f"peak private {anon / 1024:.1f} MB, peak resident {hwm / 1024:.1f} MB")


if __name__ == "__main__":
    main()
