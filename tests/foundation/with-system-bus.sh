#!/bin/sh
# Runs a command beside a private D-Bus system bus of its own, on which anyone may own
# any name: the tests stand in for system services there.
set -eu

work=$(mktemp -d)
bus_pid=
cleanup() {
    if [ -n "$bus_pid" ]; then
        kill "$bus_pid" 2>/dev/null || true
        wait "$bus_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

. "$(dirname "$0")/system-bus-config.sh"
write_system_bus_config "$work"

dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile 2>/dev/null &
bus_pid=$!
for _ in $(seq 100); do [ -S "$work/system_bus_socket" ] && break; sleep 0.05; done
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus_socket"
"$@"
