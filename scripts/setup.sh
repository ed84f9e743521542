#!/usr/bin/env bash
# Installs every Debian package that building and testing Juvo needs.
# Idempotent: asks apt only for what is missing, and updates the package lists once.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld python3
  # the source checks: include direction between layers and the committed style
  clang-format-14
  # libraries
  qt6-base-dev qt6-base-dev-tools libplist-dev libintelrdfpmath-dev libicu-dev libssl-dev
  libbenchmark-dev
  # another time tracker, whose start the timer benchmark runs beside its own
  timewarrior
  # keychain: QtKeychain on the Secret Service (libsecret is loaded at run time)
  qtkeychain-qt6-dev libsecret-1-0
  # zip and unzip for folder archives
  zip unzip
  # a private WebDAV server for the WebDAV client tests
  apache2
  # service discovery: the Avahi client library, and a private daemon and loopback
  # namespace for the message service tests
  libavahi-client-dev avahi-daemon iproute2 util-linux
  # test helpers; strace kills the data service at a chosen write of a check-in
  xauth dbus fonts-dejavu-core strace
  # a virtual X server for the tests of window placement, and keys typed into its windows
  xvfb xdotool
  # idle time: the X11 screen-saver extension, a window manager for the sheets, and a
  # headless GNOME compositor whose idle monitor the tests ask on a private bus
  libxcb-screensaver0-dev openbox mutter
  # the application monitor: the front window, its process and its title through EWMH,
  # ICCCM and the X-Resource extension, applications launched by gio; xterm is an
  # application of its tests
  libxcb-ewmh-dev libxcb-icccm4-dev libxcb-res0-dev libglib2.0-bin xterm
  # a private keyring daemon for the keychain tests
  dbus-daemon dbus-bin gnome-keyring
  # an independent vCard reader and writer for the address-book tests
  python3-vobject
  # the desktop's address book service (Evolution Data Server): libebook, and the
  # service itself, which the tests start on a private session bus
  libebook1.2-dev evolution-data-server
  # calendars: libical reads and writes the iCalendar files, python3-icalendar checks them,
  # python3-dateutil gives the reference instants of their occurrences,
  # and khal edits a calendar folder as another program
  libical-dev python3-icalendar python3-dateutil khal
  # TIFF images: template thumbnails and the company logo
  qt6-image-formats-plugins
  # the desktop search's extractor plug-in: KFileMetaData (Qt 5 only on Debian 12), the
  # item files' type and a real indexer for its tests
  libkf5filemetadata-dev qtbase5-dev shared-mime-info baloo-kf5
  # the alarm's sounds
  qt6-multimedia-dev sound-theme-freedesktop
  # independent readers of produced documents: PDF, XML and RTF (LibreOffice Writer,
  # run headless with a private profile)
  poppler-utils libxml2-utils libreoffice-writer-nogui
  # PDF stamping (qpdf's library; its command checks what it writes)
  libqpdf-dev qpdf
  # HTML templates laid out and printed in a web page (Qt WebEngine Core; its widgets
  # only in the document windows' preview), PDF documents read back (Qt PDF)
  qt6-webengine-dev qt6-pdf-dev
  # mail of archived documents through the desktop's mail program
  xdg-utils
  # scripts on the session bus: Python's D-Bus binding and gdbus, as the tests' scripts
  python3-dbus libglib2.0-bin
  # spelling checked as the user types in the rich-text template editor
  libhunspell-dev hunspell-en-us
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

# The tests start their own private daemons (Apache, Avahi, D-Bus, the keyring); keep the
# packages from starting system-wide services on real interfaces while they install.
policy=/usr/sbin/policy-rc.d
added_policy=no
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" > /dev/null
  "${sudo[@]}" chmod 755 "$policy"
  added_policy=yes
fi
remove_policy() {
  if [ "$added_policy" = yes ]; then
    "${sudo[@]}" rm -f "$policy"
  fi
}
trap remove_policy EXIT

installed_packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort
}
before=$(installed_packages)

echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"

# Nor may they start at the next boot: the services of every package installed here (the
# ones asked for and what they pulled in) are left disabled. Services of packages the
# machine already had stay as they were. Without systemd or SysV links there is nothing
# to disable.
units=()
scripts=()
while read -r package; do
  while read -r path; do
    case "$path" in
      /lib/systemd/system/*@.*|/usr/lib/systemd/system/*@.*) ;;
      /lib/systemd/system/*.service|/lib/systemd/system/*.socket|/usr/lib/systemd/system/*.service|/usr/lib/systemd/system/*.socket)
        units+=("${path##*/}") ;;
      /etc/init.d/*) scripts+=("${path##*/}") ;;
    esac
  done < <(dpkg-query -L "$package" 2>/dev/null)
done < <(comm -13 <(echo "$before") <(installed_packages))
if command -v systemctl > /dev/null; then
  for unit in "${units[@]}"; do
    "${sudo[@]}" systemctl disable "$unit" 2>/dev/null || true
  done
fi
if command -v update-rc.d > /dev/null; then
  for script in "${scripts[@]}"; do
    "${sudo[@]}" update-rc.d "$script" disable 2>/dev/null || true
  done
fi
