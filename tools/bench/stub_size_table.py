#!/usr/bin/env python3
"""The stub's file size by part, from the image and the linker's map.

Usage: stub_size_table.py STUB.exe STUB.map [--json OUT]

Every byte of the file is given to one part: each library, the picture
decoders, the C and C++ runtime, the exception tables, the resources, imports,
relocations, the stub's own code by subsystem, and what is left (headers and
the padding of each section to the file alignment).
"""
import json
import re
import struct
import sys
from collections import Counter

# (part, pattern on the contributing object's path), first match wins.
PARTS = [
    ("libjpeg", r"libjpeg\.a"),
    ("zlib", r"libz\.a|/src/zlib/"),
    ("minizip", r"libminizip\.a"),
    ("giflib", r"libgif\.a"),
    ("libpng", r"libpng[0-9]*\.a"),
    ("C and C++ runtime", r"lib(stdc\+\+|supc\+\+|gcc|gcc_eh|mingw32|mingwex|msvcrt|moldname|pthread)[^/]*\.a|crt[^/]*\.o$"),
    ("picture decoders", r"sfxstub\.dir/__/pictures/"),
    ("plans (install, uninstall record)", r"sfxstub\.dir/__/plans/"),
    ("package and integrity", r"sfxstub\.dir/__/package/"),
    ("archive", r"sfxstub\.dir/__/archive/"),
    ("system (registry, processes, shell)", r"sfxstub\.dir/__/system/"),
    ("utils (texts)", r"sfxstub\.dir/__/utils/"),
    ("window", r"sfxstub\.dir/window/"),
    ("install run", r"sfxstub\.dir/install/"),
    ("uninstall run", r"sfxstub\.dir/uninstall/"),
    ("process and start-up", r"sfxstub\.dir/"),
]
# Sections whose contributions are reported as parts of their own.
SECTION_PARTS = {
    ".eh_frame": "exception tables (.eh_frame)",
    ".idata": "imports (.idata)",
    ".rsrc": "resources (icon, manifest)",
    ".reloc": "relocations (.reloc)",
}


def section_headers(image):
    """Name -> (raw size, virtual size) of each section of a PE image."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    count = struct.unpack_from("<H", image, pe + 6)[0]
    optional = struct.unpack_from("<H", image, pe + 20)[0]
    table = pe + 24 + optional
    sections = {}
    for index in range(count):
        entry = table + 40 * index
        name = image[entry:entry + 8].rstrip(b"\0").decode("ascii", "replace")
        virtual_size, _, raw_size = struct.unpack_from("<III", image, entry + 8)
        sections[name] = (raw_size, virtual_size)
    return sections


def contributions(map_text):
    """(output section, input section, size, object) for every input section the linker placed."""
    out = []
    output = None
    pending = None
    for line in map_text.splitlines():
        top = re.match(r"^(\.[A-Za-z_$.]+)\s+0x[0-9a-f]+", line)
        if top:
            output = top.group(1)
            continue
        whole = re.match(r"^ (\.\S+)\s+0x[0-9a-f]+\s+(0x[0-9a-f]+)\s+(\S.*)$", line)
        if whole:
            out.append((output, whole.group(1), int(whole.group(2), 16), whole.group(3).strip()))
            pending = None
            continue
        alone = re.match(r"^ (\.\S+)$", line)
        if alone:
            pending = alone.group(1)
            continue
        rest = re.match(r"^\s+0x[0-9a-f]+\s+(0x[0-9a-f]+)\s+(\S.*)$", line)
        if pending and rest:
            out.append((output, pending, int(rest.group(1), 16), rest.group(2).strip()))
        pending = None
    return out


def part_of(obj):
    for part, pattern in PARTS:
        if re.search(pattern, obj):
            return part
    return None


def main():
    exe, map_path = sys.argv[1], sys.argv[2]
    json_out = sys.argv[sys.argv.index("--json") + 1] if "--json" in sys.argv else None
    image = open(exe, "rb").read()
    sections = section_headers(image)
    parts = Counter()
    for output, _, size, obj in contributions(open(map_path, encoding="utf-8", errors="replace").read()):
        if output is None or output.startswith(".debug") or output not in sections and output[:8] not in sections:
            continue
        name = output if output in sections else output[:8]
        if sections[name][0] == 0:  # no bytes in the file (.bss)
            continue
        part = SECTION_PARTS.get(output) or part_of(obj) or "other"
        parts[part] += size
    parts["headers and alignment"] = len(image) - sum(parts.values())
    width = max(len(part) for part in parts)
    print(f"  {'part':<{width}}  {'bytes':>9}  share")
    for part, size in parts.most_common():
        print(f"  {part:<{width}}  {size:>9,}  {100 * size / len(image):4.1f} %")
    print(f"  {'total':<{width}}  {len(image):>9,}")
    if json_out:
        json.dump({"total": len(image), "parts": dict(parts)}, open(json_out, "w"), indent=1)


if __name__ == "__main__":
    main()
