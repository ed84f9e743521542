#!/bin/sh
# Runs a test (the arguments) in an emptied private home, as on a clean machine: what an
# earlier run left in its settings must not decide this one.
case "$HOME" in
*/../* | */..) echo "fresh-home: $HOME is no test's home" >&2; exit 2 ;;
*/test-home/*) ;;
*) echo "fresh-home: $HOME is no test's home" >&2; exit 2 ;;
esac
rm -rf "$HOME" && mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR" || exit 2
exec "$@"
