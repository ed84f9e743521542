#!/usr/bin/env bash
# Installs what is needed, builds the desktop client in the release preset and starts it:
# the single-user edition, with its data in the default data folder. Arguments go to the
# program (`--network` starts the network client).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target juvo -j "$(nproc)"
exec build/release/app/client/juvo "$@"
