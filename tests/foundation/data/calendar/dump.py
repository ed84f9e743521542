# Prints what python3-icalendar reads from each iCalendar file named on the command
# line: one JSON object a component, times in UTC, dates as dates.
import datetime
import json
import sys

import icalendar


def value(v):
    v = v.dt if hasattr(v, "dt") else v
    if isinstance(v, datetime.datetime):
        if v.tzinfo is None:
            return "floating " + v.isoformat()
        return v.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    if isinstance(v, datetime.date):
        return v.isoformat()
    return str(v)


out = []
for path in sys.argv[1:]:
    with open(path, "rb") as f:
        cal = icalendar.Calendar.from_ical(f.read())
    for c in cal.walk():
        if c.name not in ("VEVENT", "VTODO"):
            continue
        item = {"file": path.rsplit("/", 1)[-1], "kind": c.name}
        for key in ("UID", "SUMMARY", "DESCRIPTION", "DTSTART", "DTEND", "DUE", "PRIORITY", "STATUS", "X-JUVO-PROJECT"):
            if key in c:
                item[key] = value(c[key])
        out.append(item)
print(json.dumps(out, sort_keys=True))
