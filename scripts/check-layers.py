#!/usr/bin/env python3
"""Fails when a source file includes a header of a later layer, or of a part of its own
layer that it may not use.

The libraries stack foundation -> model -> transfer -> network -> controls -> the rest, and a
layer includes only its own headers and those of earlier layers. The widget companions
(foundation/widgets, network/widgets, calendar/widgets) sit beside their headless layer:
they may include it, but no headless layer includes them, nor a widget layer (controls,
shell): the document layer ranks after them and stays headless, and keeps away from the network layer.
Folders not named here are later layers (the program and its panes) and may include any
library, except the standalone ones, which include none; tests and benchmarks are not
checked.

Inside a layer, each subfolder is a part, and PARTS ranks the parts in tiers: a part
includes only parts of earlier tiers, never one of its own tier, unless KNOTS names that
tier as one knot of parts that refer to each other. The files at the top of a layer (its
logging category and what every part uses) may be included by any part and may include
any part. A subfolder missing from the table fails, so that a new part is placed on
purpose.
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
    "transfer": 2,
    "network": 3,
    "network/widgets": 3,
    "controls": 4,
    "shell": 5,
    "panes": 6,
    # Later than the interface layers, yet headless: it never includes them (below).
    "documents": 7,
    # Calendar synchronisation: headless, after the documents; its windows beside it.
    "calendar": 8,
    "calendar/widgets": 8,
    # The widget layers after them: time tracking aids.
    "timing": 9,
    # The document windows' widgets: after the panes, which reach them only through the
    # shell's registries.
    "documents/widgets": 10,
    # Reports and their charts, after the document windows' widgets.
    "reports": 11,
    # Scripting over the session bus: its edits go through the panes' own.
    "scripting": 12,
    # The programs come after every library.
    "app": 90,
}
WIDGET_COMPANIONS = {"foundation/widgets", "network/widgets", "calendar/widgets"}
WIDGET_LAYERS = WIDGET_COMPANIONS | {"controls", "shell", "panes", "timing", "documents/widgets", "reports", "scripting"}
# Later layers that are programs of their own and include nothing of the libraries: the
# desktop search's extractor plug-in runs inside the indexer on Qt 5.
STANDALONE = {"importer"}
HEADLESS = {"foundation", "model", "transfer", "network", "documents", "calendar"}
# Layers a later layer keeps away from although it ranks above them.
AVOIDS = {"documents": {"network"}}
UNCHECKED = {"tests", "bench", "build", "cmake", "scripts", "resources"}
LATER = 100

PARTS = {
    "foundation": [
        ("text",),
        ("numbers", "dates"),
        ("plist", "objects"),
        ("security", "richtext", "io"),
        ("interface", "settings"),
        ("net", "contacts", "calendar"),
    ],
    # The business objects refer to one another: a project to its client and job events,
    # a client to its projects and account, an invoice to its project's events.
    "model": [
        ("store",),
        ("hooks", "jobevents", "projects", "clients", "accounts"),
        ("templates", "former"),
    ],
    # Their copies do the same.
    "transfer": [
        ("calendar",),
        ("jobevents", "projects", "clients", "reports"),
    ],
    # The single-user client hosts the service in its own process, so the client sits above
    # the service; the service never reaches a client's code, and both meet in the wire.
    "network": [
        ("wire",),
        ("maintenance",),
        ("rules",),
        ("service",),
        ("client",),
        ("checkout",),
    ],
    "controls": [
        ("drawing",),
        ("shared",),
        ("windows", "buttons", "tables", "views"),
        ("pickers", "boxes", "lists"),
        ("cells", "tabs"),
        ("editors",),
    ],
    # The shell reaches the panes and the later subsystems only through its registries.
    "shell": [
        ("registry",),
        ("hooks", "panels", "cabinet", "tray", "exchange", "sheets"),
        ("preferences",),
        ("setup",),
        ("main",),
    ],
    # The panes of the main window.
    "panes": [
        ("clients",),
        ("projects",),
        ("jobevents",),
        ("billing", "workday", "todos"),
    ],
    # The template language, the engine that fills it, then what fills it.
    "documents": [
        ("tags", "pdf", "web"),
        ("layout",),
        ("statements", "classic", "delivery"),
    ],
    # The links come first: the journal takes an entry's calendar from its project's link.
    "calendar": [
        ("links",),
        ("journal",),
        ("import",),
        ("sync",),
        ("changes",),
    ],
    # The desktop session's sources and server, then quick timers, then the registry of
    # running timers that lists both kinds, then the application monitor.
    "timing": [
        ("desktop",),
        ("quick",),
        ("idle",),
        ("monitor",),
    ],
    # The charts know nothing of reports; the report builder draws with them.
    "reports": [
        ("charts",),
        ("builder",),
    ],
    # The template library's window and editors, and the classic invoice window.
    "documents/widgets": [
        ("templates", "classic"),
    ],
    "app": [
        ("client",),
        # The server program starts as the client does.
        ("server",),
    ],
}
KNOTS = {("model", 1), ("transfer", 1)}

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


def part_of(path: str, layer):
    """The part (subfolder) of its layer a file lies in, or None for the layer's top folder."""
    if layer is None or layer not in PARTS:
        return None
    rest = path[len(layer) + 1:].split("/")
    return rest[0] if len(rest) > 1 else None


def tier_of(layer: str, part: str):
    for number, tier in enumerate(PARTS[layer]):
        if part in tier:
            return number
    return None


def part_violation(layer: str, origin, target):
    """Why a part may not include another part of its layer, or None."""
    if origin is None or target is None or origin == target:
        return None
    origin_tier, target_tier = tier_of(layer, origin), tier_of(layer, target)
    for part, tier in ((origin, origin_tier), (target, target_tier)):
        if tier is None:
            return f"{layer}/{part}/ is not a part listed in scripts/check-layers.py"
    if target_tier > origin_tier:
        return f"{layer}/{origin}/ includes the later part {layer}/{target}/"
    if target_tier == origin_tier and (layer, origin_tier) not in KNOTS:
        return f"{layer}/{origin}/ includes {layer}/{target}/ of its own tier"
    return None


def violation(source: str, header: str):
    """Why the include is wrong, or None when it is allowed."""
    target = layer_of(header)
    if target is None:
        return None  # a system, generated or local header
    if source.split("/")[0] in STANDALONE:
        return f"{source.split('/')[0]}/ is a program of its own and includes nothing of {target}/"
    origin = layer_of(source)
    if origin in HEADLESS and target in WIDGET_LAYERS:
        return f"the headless layer {origin}/ includes the widget layer {target}/"
    if target in AVOIDS.get(origin, ()):
        return f"{origin}/ includes {target}/, which it never needs"
    if rank_of(target) > rank_of(origin):
        return f"{origin}/ includes the later layer {target}/"
    if target == origin:
        return part_violation(origin, part_of(source, origin), part_of(header, target))
    return None


def tracked_sources(root: Path):
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "*.h", "*.cpp"],
                            cwd=root, check=True, capture_output=True, text=True).stdout.split()
    return [p for p in listed if p.split("/")[0] not in UNCHECKED and (root / p).is_file()]


def main() -> int:
    root = Path(__file__).resolve().parent.parent
    faults = []
    for source in tracked_sources(root):
        layer = layer_of(source)
        part = part_of(source, layer)
        if part is not None and tier_of(layer, part) is None:
            faults.append(f"{source}: {layer}/{part}/ is not a part listed in scripts/check-layers.py")
        for number, line in enumerate((root / source).read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if match:
                reason = violation(source, match.group(1))
                if reason:
                    faults.append(f"{source}:{number}: {reason} ({match.group(1)})")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) point the wrong way between layers or their parts", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
