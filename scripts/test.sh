#!/usr/bin/env bash
# Installs what is needed, checks the sources (includes point one way between layers, the
# committed clang-format style), builds the project once (clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer instrumentation on every target) and the
# headless libraries without Qt Widgets, then runs the whole suite and every fuzz target
# for its bounded time from a fixed seed. Last, it builds the two programs as the run
# command does (the release preset: gcc, optimised, static) and ends them with data in
# every way a user can. Each stage prints how long it took, so that a slow stage shows in
# every log.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

# stage NAME COMMAND...: runs the command and prints its time, also when it fails.
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name =="
  if ! "$@"; then
    echo "stage $name: $((SECONDS - start)) s (failed)"
    return 1
  fi
  echo "stage $name: $((SECONDS - start)) s"
}

checks() {
  scripts/check-layers.py
  scripts/check-format.sh
}

# The headless libraries alone, with Qt Widgets absent: proves they never need it.
headless() {
  cmake --preset headless
  cmake --build --preset headless -j "$jobs"
}

# The programs users build, which no sanitizer build stands in for: static destruction,
# optimisation and the other compiler change what happens at exit.
release() {
  cmake --preset release
  cmake --build --preset release --target juvo juvo-server tst_quitwithdata -j "$jobs"
  ctest --preset release -R '^tst_quitwithdata$'
}

stage setup scripts/setup.sh
stage checks checks
stage configure cmake --preset ci
stage build cmake --build --preset ci -j "$jobs"
stage headless headless
stage suite ctest --preset ci-suite -j "$jobs"
stage fuzz ctest --preset ci-fuzz -j "$jobs"
stage release release
