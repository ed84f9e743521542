#!/bin/sh
# Writes the calendar folder "work" beside this script again with khal, in a home and
# configuration of its own, so that no setting of the user's reaches it. khal picks new
# UIDs each run: the import test's table of UIDs is to be taken again from the files.
set -eu
here=$(dirname "$(readlink -f "$0")")
# Only ever replace the fixture beside the import test, wherever the script was started from.
if [ ! -f "$here/../../tst_calendarfileimport.cpp" ]; then
    echo "make-work.sh: run it from its place in tests/calendar/data/khal" >&2
    exit 1
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir "$home/work"
# The calendar lives in the private home, so no character of the checkout's path reaches
# khal's configuration.
cat >"$home/khal.conf" <<CONF
[calendars]
[[work]]
path = $home/work
type = calendar
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
default_timezone = Europe/Berlin
local_timezone = Europe/Berlin
CONF
khal() {
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" LANG=C.UTF-8 \
        command khal -c "$home/khal.conf" "$@"
}
# A meeting with notes, in the configured zone.
khal new -a work 2026-03-12 09:00 10:30 "Site meeting" :: "Roof and gutters"
# One in another zone.
khal new -a work 2026-03-18 08:00 09:00 America/New_York "Call with the architect"
# Weekly until after the change to summer time in Berlin (29 March).
khal new -a work 2026-03-16 07:30 08:00 "Standup" --repeat weekly --until 2026-04-06
# Daily, ending inside the project's month across the same change.
khal new -a work 2026-03-27 17:00 17:15 "Site check" --repeat daily --until 2026-03-30
# An all-day event, imported from midnight to midnight, and one outside the project's month.
khal new -a work 2026-03-20 "Holiday"
khal new -a work 2026-05-04 10:00 11:00 "Later visit"
mkdir -p "$here/work"
rm -f "$here"/work/*.ics
cp "$home"/work/*.ics "$here/work/"
