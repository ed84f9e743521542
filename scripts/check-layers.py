#!/usr/bin/env python3
"""Fails when a source file includes a header of a later layer.

The libraries stack foundation -> model -> spec -> network -> controls -> the rest, and a
layer includes only its own headers and those of earlier layers. The widget companions
(foundation/widgets, network/widgets) sit beside their headless layer: they may include
it, but no headless layer includes them. Folders not named here are later layers (the
program and its panes) and may include any library; tests and benchmarks are not checked.
"""

import re
import subprocess
import sys
from pathlib import Path

# Rank of each library folder; a file may include folders of the same or a lower rank.
LAYERS = {
    "foundation": 0,
    "foundation/widgets": 0,
    "model": 1,
    "spec": 2,
    "network": 3,
    "network/widgets": 3,
    "controls": 4,
}
WIDGET_COMPANIONS = {"foundation/widgets", "network/widgets"}
HEADLESS = {"foundation", "model", "spec", "network"}
UNCHECKED = {"tests", "bench", "build", "cmake", "scripts", "resources"}
LATER = 100

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path: str):
    """The layer folder a path belongs to: the longest known folder that holds it."""
    parts = path.split("/")
    if len(parts) > 2 and "/".join(parts[:2]) in LAYERS:
        return "/".join(parts[:2])
    if parts[0] in LAYERS:
        return parts[0]
    return None


def rank_of(layer):
    return LATER if layer is None else LAYERS[layer]


def violation(source: str, header: str):
    """Why the include is wrong, or None when it is allowed."""
    target = layer_of(header)
    if target is None:
        return None  # a system, generated or local header
    origin = layer_of(source)
    if origin in HEADLESS and target in WIDGET_COMPANIONS:
        return f"the headless layer {origin}/ includes the widget companion {target}/"
    if rank_of(target) > rank_of(origin):
        return f"{origin}/ includes the later layer {target}/"
    return None


def tracked_sources(root: Path):
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "*.h", "*.cpp"],
                            cwd=root, check=True, capture_output=True, text=True).stdout.split()
    return [p for p in listed if p.split("/")[0] not in UNCHECKED and (root / p).is_file()]


def main() -> int:
    root = Path(__file__).resolve().parent.parent
    faults = []
    for source in tracked_sources(root):
        for number, line in enumerate((root / source).read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if match:
                reason = violation(source, match.group(1))
                if reason:
                    faults.append(f"{source}:{number}: {reason} ({match.group(1)})")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) point the wrong way between layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
