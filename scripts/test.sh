#!/usr/bin/env bash
# Installs what is needed, checks the sources (includes point one way between layers, the
# committed clang-format style), builds everything and runs the whole suite: the debug
# build, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz
# targets for a bounded time, and the headless libraries without Qt Widgets.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

echo "== source checks =="
scripts/check-layers.py
scripts/check-format.sh

for preset in dev asan fuzz; do
  echo "== $preset =="
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

# The headless libraries alone, with Qt Widgets absent: proves they never need it.
echo "== headless =="
cmake --preset headless
cmake --build --preset headless -j "$jobs"
