#!/usr/bin/env bash
# Fails when a tracked C++ source differs from the committed .clang-format style, as
# Debian 12's clang-format 14 applies it. Fix with: clang-format-14 -i <file>
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z --cached --others --exclude-standard '*.h' '*.cpp' | xargs -0 clang-format-14 --dry-run --Werror
