# Prints the instants at which python3-dateutil puts the occurrences of one event, the
# reference the codec's tests check against. Arguments: the zone, the start of the span
# and its end (UTC, ISO 8601), then the event's lines with every time a wall-clock time
# of that zone (DTSTART, DTEND or DURATION, RRULE, RDATE, EXDATE). Prints a JSON list of
# [start, end] pairs in UTC. A wall-clock time is read as RFC 5545 §3.3.5 reads it: one
# the clocks skip with the offset before the change (dateutil's resolve_imaginary), one
# they show twice as its first (fold 0).
import datetime
import json
import re
import sys

from dateutil import rrule, tz

zone = tz.gettz(sys.argv[1])
span_from = datetime.datetime.fromisoformat(sys.argv[2].replace("Z", "+00:00"))
span_to = datetime.datetime.fromisoformat(sys.argv[3].replace("Z", "+00:00"))
lines = sys.argv[4:]


def wall(text):
    return datetime.datetime.strptime(text, "%Y%m%dT%H%M%S")


def instant(naive):
    return tz.resolve_imaginary(naive.replace(tzinfo=zone, fold=0)).astimezone(datetime.timezone.utc)


def seconds(duration):
    m = re.fullmatch(r"PT(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?", duration)
    return int(m.group(1) or 0) * 3600 + int(m.group(2) or 0) * 60 + int(m.group(3) or 0)


start = end = None
length = 0
rule_lines = []
for line in lines:
    name, value = line.split(":", 1)
    if name == "DTSTART":
        start = wall(value)
        rule_lines.append(line)
    elif name == "DTEND":
        end = wall(value)
    elif name == "DURATION":
        length = seconds(value)
    else:
        rule_lines.append(line)
if end is not None:
    length = int((instant(end) - instant(start)).total_seconds())
occurrences = rrule.rrulestr("\n".join(rule_lines), compatible=True)
out = []
for naive in occurrences:
    at = instant(naive)
    if at >= span_to:
        break
    if at >= span_from:
        out.append([at.strftime("%Y-%m-%dT%H:%M:%SZ"), (at + datetime.timedelta(seconds=length)).strftime("%Y-%m-%dT%H:%M:%SZ")])
print(json.dumps(out))
