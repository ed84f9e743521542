#!/usr/bin/env bash
# Installs what is needed, builds the desktop client in the release preset and starts it:
# the single-user edition, with its data in the default data folder. The desktop search's
# plug-in for the project search items is built beside it and installed where the indexer
# loads it, and the server program beside them. Arguments go to the client (`--network`
# starts the network client).
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target juvo juvo-server juvo_importer -j "$(nproc)"
"${sudo[@]}" cmake --install build/release/importer >/dev/null
exec build/release/app/client/juvo "$@"
