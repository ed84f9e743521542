#!/usr/bin/env bash
# Runs a command in private network and mount namespaces beside its own D-Bus system bus
# and avahi-daemon, both seeing only the loopback interface, so no packet leaves the
# machine. The daemons stop when the command ends.
set -euo pipefail

if [ "${JUVO_AVAHI_SANDBOX:-}" != 1 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    exec env JUVO_AVAHI_SANDBOX=1 unshare --net --mount --propagation private "$0" "$@"
  fi
  # The namespaces and the daemons need root (a user namespace cannot give avahi-daemon
  # its own user): set them up through sudo, and run the command as this user again.
  exec sudo -n --preserve-env env "PATH=$PATH:/usr/sbin:/sbin" JUVO_AVAHI_SANDBOX=1 \
    JUVO_AVAHI_USER="$(id -u):$(id -g)" unshare --net --mount --propagation private "$0" "$@"
fi

work=$(mktemp -d)
# The command reaches the private bus's socket in here, also when it runs as a user.
chmod 755 "$work"
child=
dbus_pid=
avahi_pid=
cleanup() {
  # The status of a killed process must not end the clean-up early.
  set +e
  for pid in $child $avahi_pid $dbus_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
# A time-out's signal still stops the daemons.
trap 'exit 143' TERM INT

ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo

# The daemon's pid file and the host's static services stay out of this namespace.
mkdir -p /run/avahi-daemon "$work/services"
mount -t tmpfs tmpfs /run/avahi-daemon
if [ -d /etc/avahi/services ]; then
  mount --bind "$work/services" /etc/avahi/services
fi

. "$(dirname "$0")/system-bus-config.sh"
write_system_bus_config "$work"

cat > "$work/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-aaaa-on-ipv4=no
[reflector]
enable-reflector=no
CONF

export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus_socket"
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile 2>/dev/null &
dbus_pid=$!
for _ in $(seq 100); do [ -S "$work/system_bus_socket" ] && break; sleep 0.05; done

avahi-daemon -f "$work/avahi.conf" --no-drop-root --no-chroot --no-rlimits &
avahi_pid=$!
for _ in $(seq 200); do
  if dbus-send --system --print-reply --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetState \
      2>/dev/null | grep -q 'int32 2'; then
    break
  fi
  sleep 0.05
done

if [ -n "${JUVO_AVAHI_USER:-}" ]; then
  setpriv --reuid="${JUVO_AVAHI_USER%:*}" --regid="${JUVO_AVAHI_USER#*:}" --init-groups "$@" &
else
  "$@" &
fi
child=$!
wait "$child"
