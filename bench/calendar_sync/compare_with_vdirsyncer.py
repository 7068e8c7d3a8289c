#!/usr/bin/python3
"""Calendar passes (SyncCalendar) over 1,000 and 10,000 events on a loopback Radicale beside
vdirsyncer's syncs of the same collection: first pass into an empty folder, a pass with nothing
to do, and the first pass from a folder into an empty collection; time, requests and peak
memory of each (bench/sync_pass_comparison.py runs the comparison).

  bench/calendar_sync/compare_with_vdirsyncer.py BUILD/bench/calendar_sync/bench_calendar_sync \
      [--sizes 1000 10000]

The events are those of the fetch benchmark (bench/caldav_fetch): timed events in a named zone
with its VTIMEZONE, all-day events, weekly series with an exception date, reminders, attendees.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # no cache folder in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import sync_pass_comparison  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the bench_calendar_sync program")
    parser.add_argument("--sizes", type=int, nargs="+", default=[1000, 10000])
    args = parser.parse_args()
    event = sync_pass_comparison.load_script(
        os.path.join(HERE, "..", "caldav_fetch", "compare_with_vdirsyncer.py"), "caldav_fetch_comparison").event
    props = {"tag": "VCALENDAR", "D:displayname": "Bench", "C:supported-calendar-component-set": "VEVENT,VTODO"}
    mkcalendar = ('<?xml version="1.0" encoding="utf-8"?><C:mkcalendar xmlns:D="DAV:" '
                  'xmlns:C="urn:ietf:params:xml:ns:caldav"/>')
    sync_pass_comparison.compare("caldav", ".ics", props, mkcalendar, "MKCALENDAR",
                                 lambda size: {"bench-%05d.ics" % n: event(n) for n in range(size)},
                                 args.program, args.sizes, "events")


if __name__ == "__main__":
    main()
