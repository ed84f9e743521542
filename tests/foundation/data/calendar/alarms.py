# Prints the alarms python3-icalendar reads from each iCalendar file named on the command
# line: one JSON object an event or to-do with its alarms, relative triggers in seconds,
# absolute ones in UTC.
import datetime
import json
import sys

import icalendar


def trigger(prop):
    v = prop.dt
    if isinstance(v, datetime.timedelta):
        return int(v.total_seconds())
    return v.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


out = []
for path in sys.argv[1:]:
    with open(path, "rb") as f:
        cal = icalendar.Calendar.from_ical(f.read())
    for c in cal.walk():
        if c.name not in ("VEVENT", "VTODO"):
            continue
        item = {"UID": str(c["UID"]), "SUMMARY": str(c.get("SUMMARY", "")), "alarms": []}
        if "DTSTART" in c:
            item["DTSTART"] = c["DTSTART"].dt.isoformat()
        for a in c.subcomponents:
            if a.name != "VALARM":
                continue
            t = a["TRIGGER"]
            alarm = {"ACTION": str(a["ACTION"]), "TRIGGER": trigger(t)}
            for param in ("VALUE", "RELATED"):
                if param in t.params:
                    alarm[param] = str(t.params[param])
            for key in ("SUMMARY", "DESCRIPTION"):
                if key in a:
                    alarm[key] = str(a[key])
            attendees = a.get("ATTENDEE")
            if attendees is not None:
                alarm["ATTENDEE"] = [str(x) for x in (attendees if isinstance(attendees, list) else [attendees])]
            item["alarms"].append(alarm)
        out.append(item)
print(json.dumps(out, sort_keys=True))
