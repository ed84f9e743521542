#!/bin/sh
# Runs a command on a private session bus whose desktop address book service (started by
# D-Bus activation) keeps its sources and books in a home of its own, so that nothing
# touches the user's contacts: with-eds.sh command...
set -eu

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" GSETTINGS_BACKEND=memory
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
# The tests refuse to run on a bus that could be the user's own.
export JUVO_PRIVATE_EDS=1

# The bus and everything it activates inherit the private home; the bus ends with the
# command and takes the services with it.
dbus-run-session -- "$@"
