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

# The bus activates the desktop's contacts services alone, from a folder of its own: a test
# may take a service's file away, so that a stopped service stays stopped.
services="$home/services"
mkdir -p "$services"
cp /usr/share/dbus-1/services/org.gnome.evolution.dataserver.*.service "$services/"
export JUVO_EDS_SERVICES="$services"
cat >"$home/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$home</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF

# The bus and everything it activates inherit the private home; the bus ends with the
# command and takes the services with it.
dbus-run-session --config-file="$home/bus.conf" -- "$@"
