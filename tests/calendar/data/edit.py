# Changes the event or to-do of the iCalendar file named first as another calendar program
# does: the JSON object named second gives each property's new value, times in UTC.
import datetime
import json
import sys

import icalendar

path, edits = sys.argv[1], json.loads(sys.argv[2])
with open(path, "rb") as f:
    cal = icalendar.Calendar.from_ical(f.read())
changed = 0
for c in cal.walk():
    if c.name not in ("VEVENT", "VTODO"):
        continue
    for key, v in edits.items():
        if key in c:
            del c[key]
        if key in ("DTSTART", "DTEND", "DUE"):
            v = datetime.datetime.strptime(v, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
        elif key == "PRIORITY":
            v = int(v)
        c.add(key, v)
    changed += 1
if changed != 1:
    sys.exit("expected one event or to-do in " + path)
with open(path, "wb") as f:
    f.write(cal.to_ical())
