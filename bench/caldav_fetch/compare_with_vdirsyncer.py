#!/usr/bin/python3
"""First fetch of one calendar collection of 2,000 events from a loopback Radicale: the CalDAV
client (bench_caldav_fetch: LoadAllItemsETags, then MultiGetFromAllItemsETags with 10 workers of
50 resources) beside vdirsyncer's first sync of the same collection into an empty folder. The two
run in turn, round after round, on the same server; the script prints each round, the medians
and their ratio. With --scale it runs the client alone at each size and prints its processor
time per event, which should not grow with the collection.

  bench/caldav_fetch/compare_with_vdirsyncer.py BUILD/bench/caldav_fetch/bench_caldav_fetch \
      [--events 2000] [--rounds 5] [--threads 10] [--batch 50] [--scale 500,2000,8000]

The events are written straight into Radicale's storage (bench/dav_fetch_comparison.py runs
the comparison): timed events in a named zone with its VTIMEZONE, all-day events, weekly series
with an exception date, reminders, attendees and descriptions of a few lines.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # no cache folder in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import dav_fetch_comparison  # noqa: E402

BERLIN = """BEGIN:VTIMEZONE
TZID:Europe/Berlin
BEGIN:DAYLIGHT
TZOFFSETFROM:+0100
TZOFFSETTO:+0200
TZNAME:CEST
DTSTART:19700329T020000
RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU
END:DAYLIGHT
BEGIN:STANDARD
TZOFFSETFROM:+0200
TZOFFSETTO:+0100
TZNAME:CET
DTSTART:19701025T030000
RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU
END:STANDARD
END:VTIMEZONE"""


def event(n):
    day = "2024%02d%02d" % (n % 12 + 1, n % 28 + 1)
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Quillbridge//Benchmark//EN"]
    kind = n % 4
    if kind != 1:
        lines.append(BERLIN)
    lines += ["BEGIN:VEVENT", "UID:bench-%05d" % n, "DTSTAMP:20240101T080000Z", "SEQUENCE:%d" % (n % 3),
              "SUMMARY:Meeting %d with the project group" % n]
    if kind == 1:
        lines += ["DTSTART;VALUE=DATE:" + day, "DTEND;VALUE=DATE:" + day[:6] + "%02d" % (n % 28 + 2)]
    else:
        lines += ["DTSTART;TZID=Europe/Berlin:%sT%02d0000" % (day, 8 + n % 9),
                  "DTEND;TZID=Europe/Berlin:%sT%02d3000" % (day, 8 + n % 9)]
    if kind == 2:
        lines += ["RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=20", "EXDATE;TZID=Europe/Berlin:%sT%02d0000" % (day, 8 + n % 9)]
    lines += ["LOCATION:Room %d\\, building B" % (n % 40),
              "DESCRIPTION:Agenda:\\n1. Status\\n2. Open points\\n3. Next steps for item %d" % n,
              "ORGANIZER;CN=Anna Berg:mailto:anna.berg@example.com",
              "ATTENDEE;CN=Ben Cole;PARTSTAT=ACCEPTED:mailto:ben.cole@example.com",
              "ATTENDEE;CN=Carla Dahl;PARTSTAT=NEEDS-ACTION:mailto:carla.dahl@example.com",
              "CLASS:PUBLIC", "X-MICROSOFT-CDO-BUSYSTATUS:BUSY"]
    if n % 2 == 0:
        lines += ["BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:Event reminder", "TRIGGER;RELATED=START:-PT15M",
                  "END:VALARM"]
    lines += ["END:VEVENT", "END:VCALENDAR"]
    return "\r\n".join(lines) + "\r\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the bench_caldav_fetch program")
    parser.add_argument("--events", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--threads", type=int, default=10, help="MaxThreads of the multiget")
    parser.add_argument("--batch", type=int, default=50, help="ItemsInThread of the multiget")
    parser.add_argument("--scale", help="instead of the comparison: the client's processor time per event "
                                        "at these collection sizes, e.g. 500,2000,8000")
    args = parser.parse_args()
    props = {"tag": "VCALENDAR", "D:displayname": "Bench", "C:supported-calendar-component-set": "VEVENT,VTODO"}

    def events(count):
        return {"bench-%05d.ics" % n: event(n) for n in range(count)}

    if args.scale:
        dav_fetch_comparison.scale(props, events, [int(n) for n in args.scale.split(",")], args.program,
                                   [args.threads, args.batch], args.rounds, "TCDCalendar")
        return
    dav_fetch_comparison.compare("caldav", ".ics", props, events(args.events), args.program,
                                 [args.threads, args.batch], args.rounds, "TCDCalendar")


if __name__ == "__main__":
    main()
