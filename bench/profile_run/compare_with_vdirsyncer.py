#!/usr/bin/python3
"""A whole run of a profile (qb-host --headless --sync) on a loopback Radicale beside vdirsyncer's
syncs of the same collections, in the same run: a calendar of 2,000 events, a task list of 500
tasks and an address book of 1,000 contacts into an empty Outlook store, then a run with nothing
to do; vdirsyncer's first sync of the three collections into empty folders and its sync with
nothing to do. For each: wall time, peak memory and the requests the server logged; for qb-host
also the sum of the server's own times for those requests (from Radicale's request log), and
the run's time divided by it: how close the client comes to the server's limit.

  bench/profile_run/compare_with_vdirsyncer.py BUILD/apps/qb-host/qb-host BUILD/apps/qbstore/qbstore \
      [--events 2000] [--tasks 500] [--contacts 1000] [--rounds 3]

The events and contacts are those of the fetch benchmarks (bench/caldav_fetch, bench/vcard_fetch).
Radicale builds its item cache on the first listing of a collection; that listing is made,
untimed, before anything is measured. Medians over the rounds, each round on a fresh store and
fresh vdirsyncer folders.
"""

import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache folder in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import dav_fetch_comparison  # noqa: E402
import sync_pass_comparison  # noqa: E402

REQUEST = re.compile(r"\] (\w+) response status for .* in ([0-9.]+) seconds")
CALENDAR = {"tag": "VCALENDAR", "C:supported-calendar-component-set": "VEVENT,VTODO"}


def task(n):
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Quillbridge//Benchmark//EN", "BEGIN:VTODO",
             "UID:bench-task-%05d" % n, "DTSTAMP:20240101T080000Z", "SUMMARY:Task %d of the project" % n,
             "DUE:2024%02d%02dT160000Z" % (n % 12 + 1, n % 28 + 1), "PRIORITY:%d" % (n % 9 + 1),
             "STATUS:%s" % ("COMPLETED" if n % 5 == 0 else "NEEDS-ACTION"),
             "DESCRIPTION:Details of task %d\\, with a comma." % n, "END:VTODO", "END:VCALENDAR"]
    return "\r\n".join(lines) + "\r\n"


class RequestLog:
    """Radicale's request lines written since the last look."""

    def __init__(self, server):
        self.path = os.path.join(server["dir"], "server.log")
        self.offset = os.path.getsize(self.path)

    def since(self):
        with open(self.path, errors="replace") as f:
            f.seek(self.offset)
            text = f.read()
        self.offset += len(text.encode(errors="replace"))
        return [(m.group(1), float(m.group(2))) for m in REQUEST.finditer(text)]


def run_measured(command, log, env=None):
    """Wall time, peak memory (MiB), requests and the server's time for them; exits on a failure."""
    with tempfile.TemporaryFile() as output:
        started = time.monotonic()
        process = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT, env=env, stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.monotonic() - started
        process.returncode = os.waitstatus_to_exitcode(status)  # reaped here, for its usage
        if process.returncode != 0:
            output.seek(0)
            sys.exit("%s failed: %s" % (" ".join(command), output.read().decode(errors="replace")))
    requests = log.since()
    return {"time": elapsed, "memory": usage.ru_maxrss / 1024, "requests": len(requests),
            "server": sum(t for _, t in requests)}


def qb_profile(home, store_tool, server, store):
    """The profile the wizard would write: the three collections into Calendar, Tasks, Contacts."""
    subprocess.run([store_tool, "create", store], check=True, capture_output=True)
    folders = subprocess.run([store_tool, "folders", store], check=True, capture_output=True, text=True).stdout
    ids = {row.split("\t")[2]: row.split("\t")[0] for row in folders.splitlines()[1:]}
    with open(os.path.join(home, "Bench.ini"), "w", newline="") as f:
        f.write("FileName=%s\r\nURL=%s\r\nLogin=%s\r\nPassword=%s\r\n" % (store, server["url"], server["user"],
                                                                       server["password"]))
        f.write("CalSyncInfo=%s,calendar,Calendar|%s,tasks,Tasks\r\n" % (ids["\\Calendar\\"], ids["\\Tasks\\"]))
        f.write("ABSyncInfo=%s,contacts,Contacts\r\n" % ids["\\Contacts\\"])


def vdirsyncer_config(work, server):
    """Two pairs, as a user of both kinds sets it up: the calendars and the address book."""
    config = os.path.join(work, "config")
    with open(config, "w") as f:
        f.write('[general]\nstatus_path = "%s/status/"\n\n' % work)
        for pair, kind, collections, extension in (("calendars", "caldav", ["calendar", "tasks"], ".ics"),
                                                   ("contacts", "carddav", ["contacts"], ".vcf")):
            # The local folders exist already, so that discovery asks nothing.
            for collection in collections:
                os.makedirs(os.path.join(work, pair, collection))
            f.write('[pair %s]\na = "%s_remote"\nb = "%s_local"\ncollections = %s\n\n'
                    % (pair, pair, pair, "[%s]" % ", ".join('"%s"' % c for c in collections)))
            f.write('[storage %s_remote]\ntype = "%s"\nurl = "%s"\nusername = "%s"\npassword = "%s"\n\n'
                    % (pair, kind, server["url"], server["user"], server["password"]))
            f.write('[storage %s_local]\ntype = "filesystem"\npath = "%s/%s/"\nfileext = "%s"\n\n'
                    % (pair, work, pair, extension))
    subprocess.run(["vdirsyncer", "-c", config, "discover"], check=True, capture_output=True, stdin=subprocess.DEVNULL)
    return config


def describe(label, m):
    return ("%-30s %6.2f s  %6.1f MiB  %5d requests  server %6.2f s  ratio to the server %.2f"
            % (label, m["time"], m["memory"], m["requests"], m["server"], m["time"] / m["server"] if m["server"] else 0))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("host", help="the qb-host program")
    parser.add_argument("store_tool", help="the qbstore program")
    parser.add_argument("--events", type=int, default=2000)
    parser.add_argument("--tasks", type=int, default=500)
    parser.add_argument("--contacts", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    if shutil.which("vdirsyncer") is None:
        sys.exit("vdirsyncer is not installed")
    event = sync_pass_comparison.load_script(os.path.join(HERE, "..", "caldav_fetch", "compare_with_vdirsyncer.py"),
                                             "caldav_fetch_comparison").event
    vcard = sync_pass_comparison.load_script(os.path.join(HERE, "..", "vcard_fetch", "compare_with_vdirsyncer.py"),
                                             "vcard_fetch_comparison").vcard
    rng = random.Random(42)
    server = dav_fetch_comparison.start_radicale("--log-requests")
    work = tempfile.mkdtemp(prefix="qb-profile-bench-")
    try:
        dav_fetch_comparison.seed(server, dict(CALENDAR, **{"D:displayname": "Calendar"}),
                                  {"bench-%05d.ics" % n: event(n) for n in range(args.events)}, "calendar")
        dav_fetch_comparison.seed(server, dict(CALENDAR, **{"D:displayname": "Tasks"}),
                                  {"task-%05d.ics" % n: task(n) for n in range(args.tasks)}, "tasks")
        dav_fetch_comparison.seed(server, {"tag": "VADDRESSBOOK", "D:displayname": "Contacts"},
                                  {"bench-%05d.vcf" % n: vcard(n, rng, photo=n % 10 == 0) for n in range(args.contacts)},
                                  "contacts")
        for name in ("calendar", "tasks", "contacts"):
            dav_fetch_comparison.warm_up(server, name)
        log = RequestLog(server)
        results = {key: [] for key in ("first", "again", "vfirst", "vagain")}
        for round_ in range(1, args.rounds + 1):
            home = os.path.join(work, "home-%d" % round_)
            os.makedirs(home)
            qb_profile(home, args.store_tool, server, os.path.join(home, "outlook.qbs"))
            env = dict(os.environ, QUILLBRIDGE_HOME=home, LC_ALL="C")
            log.since()
            first = run_measured([args.host, "--headless", "--sync"], log, env)
            again = run_measured([args.host, "--headless", "--sync"], log, env)
            vwork = os.path.join(work, "vdirsyncer-%d" % round_)
            os.makedirs(vwork)
            config = vdirsyncer_config(vwork, server)
            log.since()
            vfirst = run_measured(["vdirsyncer", "-c", config, "sync"], log)
            vagain = run_measured(["vdirsyncer", "-c", config, "sync"], log)
            for key, m in (("first", first), ("again", again), ("vfirst", vfirst), ("vagain", vagain)):
                results[key].append(m)
            print("round %d:" % round_)
            print("  " + describe("qb-host first run", first))
            print("  " + describe("qb-host with nothing to do", again))
            print("  " + describe("vdirsyncer first sync", vfirst))
            print("  " + describe("vdirsyncer with nothing to do", vagain))
        median = {key: {field: statistics.median(m[field] for m in ms) for field in ("time", "memory", "requests", "server")}
                  for key, ms in results.items()}
        print("medians of %d rounds, %d events, %d tasks, %d contacts:" % (args.rounds, args.events, args.tasks,
                                                                         args.contacts))
        for key, label in (("first", "qb-host first run"), ("again", "qb-host with nothing to do"),
                           ("vfirst", "vdirsyncer first sync"), ("vagain", "vdirsyncer with nothing to do")):
            print("  " + describe(label, median[key]))
        print("ratios to vdirsyncer: first run %.2f (aim at most 0.5), nothing to do %.2f (aim at most 0.33)"
              % (median["first"]["time"] / median["vfirst"]["time"], median["again"]["time"] / median["vagain"]["time"]))
    finally:
        subprocess.run([dav_fetch_comparison.SERVERS, "stop", server["pid"], server["dir"]], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
