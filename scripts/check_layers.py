#!/usr/bin/env python3
"""Checks that the folders under src/ stand in one order: a file includes only its own folder
and the folders below it. Usage: check_layers.py SRC_DIR FOLDER... (bottom to top).
Prints each include that points up the order, naming the file and line, and exits 1."""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z_][A-Za-z0-9_]*)/')
SOURCES = {".cpp", ".hpp", ".h", ".cc", ".l", ".y", ".in"}


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    src = pathlib.Path(argv[1])
    order = argv[2:]
    rank = {name: i for i, name in enumerate(order)}
    faults = []
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in rank:
            faults.append(f"{folder}: folder is missing from the layer order")
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                if target not in rank:
                    continue  # a library's own folder, not one of ours
                if rank[target] > rank[folder.name]:
                    faults.append(f"{path}:{number}: {folder.name} includes {target}, "
                                  f"which stands above it: {line.strip()}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"layer check: {len(faults)} include(s) break the order {' < '.join(order)}")
        return 1
    print(f"layer check: every include follows {' < '.join(order)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
