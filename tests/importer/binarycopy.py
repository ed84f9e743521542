#!/usr/bin/env python3
"""Writes a binary copy of each search item file of one folder into another, with a
writer that is not the program's."""

import plistlib
import sys
from pathlib import Path

source, target = Path(sys.argv[1]), Path(sys.argv[2])
target.mkdir(parents=True, exist_ok=True)
items = sorted(source.glob("*.juvomditem"))
if not items:
    sys.exit(f"no search item files in {source}")
for item in items:
    with item.open("rb") as xml:
        value = plistlib.load(xml)
    with (target / item.name).open("wb") as binary:
        plistlib.dump(value, binary, fmt=plistlib.FMT_BINARY)
