#!/usr/bin/env python3
"""PSS of a process as it would be with no other process mapping the GL driver but the ones named.

    bench/window_pss_alone.py PID [PEER_PID...]

PSS shares each resident page among every process that maps it, so the window's PSS falls while
any other program using the software GL driver (libLLVM, swrast_dri) runs. This reads the page
frames of PID's driver mappings (/proc/PID/pagemap; root only) and counts each driver page as
shared only with the PEER_PIDs that map the same frame (the benchmark's own X server), every other
page as /proc/PID/smaps has it. Prints KB: measured PSS, PSS with the driver counted so.
"""
import re
import struct
import sys

DRIVER = re.compile(r"libLLVM|swrast_dri")
PAGE = 4096


def _driver_maps(pid):
    maps = []
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 6 and DRIVER.search(parts[5]):
                lo, hi = (int(x, 16) for x in parts[0].split("-"))
                maps.append((lo, hi))
    return maps


def _frames(pid, maps):
    frames = []
    with open(f"/proc/{pid}/pagemap", "rb") as f:
        for lo, hi in maps:
            f.seek(lo // PAGE * 8)
            data = f.read((hi - lo) // PAGE * 8)
            for (entry,) in struct.iter_unpack("<Q", data):
                if entry >> 63 & 1:  # present
                    frames.append(entry & ((1 << 55) - 1))
    return frames


def _smaps_pss(pid):
    total = driver = 0
    name = ""
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                parts = line.split()
                name = parts[5] if len(parts) >= 6 else ""
            elif line.startswith("Pss:"):
                kb = int(line.split()[1])
                total += kb
                if DRIVER.search(name):
                    driver += kb
    return total, driver


def main():
    pid = int(sys.argv[1])
    peers = [int(p) for p in sys.argv[2:]]
    frames = _frames(pid, _driver_maps(pid))
    if frames and not any(frames):
        sys.exit("page frames are hidden (not root)")
    peer_frames = [set(_frames(p, _driver_maps(p))) for p in peers]
    own = 0.0
    for fr in frames:
        own += PAGE / (1 + sum(fr in s for s in peer_frames))
    total, driver = _smaps_pss(pid)
    print(total, int(total - driver + own / 1024))


if __name__ == "__main__":
    main()
