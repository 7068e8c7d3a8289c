#!/usr/bin/python3
"""A whole run of a profile (qb-host --headless --sync) beside vdirsyncer's syncs of the same
collections, on loopback Radicale, Xandikos and Cyrus in turn: a calendar of 2,000 events, a task
list of 500 tasks and an address book of 1,000 contacts into an empty Outlook store, then a run
with nothing to do; vdirsyncer's first sync of the three collections into empty folders and its
sync with nothing to do. The two clients take turns at going first, round after round. Where
vdirsyncer's sync fails with a server, its error is shown, its figures are those of the rounds
before, and the rest is measured all the same.

For each run: wall time, processor time, peak memory and the requests it sent; after each run
the items on both sides are counted and must be what was seeded. The server's own time for a
qb-host run is measured by replaying the run's requests, read from its Sync log, against the same
server: with the run's parallelism (a request starts once those that had ended before it started
have ended) and one at a time (bench/profile_run/request_replay.py). Wall ÷ replay is how much the
client's own work adds to what the server needs for the same requests.

With --baseline, a second qb-host (an earlier build) runs the same profile into a store of its own
in every round, its runs measured and replayed the same way, and each figure of this build is given
as a ratio to the baseline's: the two builds side by side on one machine under one load.

  bench/profile_run/compare_with_vdirsyncer.py BUILD/apps/qb-host/qb-host BUILD/apps/qbstore/qbstore \
      [--baseline OLD_BUILD/apps/qb-host/qb-host] [--servers radicale xandikos cyrus] [--events 2000] \
      [--tasks 500] [--contacts 1000] [--rounds 3]

The events and contacts are those of the fetch benchmarks (bench/caldav_fetch, bench/vcard_fetch).
Each collection is listed once, untimed, before anything is measured (Radicale builds its item
cache then). Medians over the rounds with the smallest and largest value beside them, each round
on a fresh store and fresh vdirsyncer folders; the clients take turns at going first.
"""

import argparse
import base64
import concurrent.futures
import glob
import http.client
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
sys.path.insert(0, HERE)
import dav_fetch_comparison  # noqa: E402
import request_replay  # noqa: E402
import sync_pass_comparison  # noqa: E402

MKCALENDAR = ('<?xml version="1.0" encoding="utf-8"?><C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">'
              '<D:set><D:prop><D:displayname>%s</D:displayname><C:supported-calendar-component-set>'
              '<C:comp name="VEVENT"/><C:comp name="VTODO"/></C:supported-calendar-component-set></D:prop></D:set>'
              '</C:mkcalendar>')
MKADDRESSBOOK = ('<?xml version="1.0" encoding="utf-8"?><D:mkcol xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav">'
                 '<D:set><D:prop><D:resourcetype><D:collection/><C:addressbook/></D:resourcetype>'
                 '<D:displayname>%s</D:displayname></D:prop></D:set></D:mkcol>')
# Where each server keeps a user's calendars and address books.
HOMES = {"radicale": ("/{user}/", "/{user}/"),
         "xandikos": ("/user/calendars/", "/user/contacts/"),
         "cyrus": ("/dav/calendars/user/{user}/", "/dav/addressbooks/user/{user}/")}
COLLECTIONS = (("calendar", "Calendar", True), ("tasks", "Tasks", True), ("contacts", "Contacts", False))


def task(n):
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Quillbridge//Benchmark//EN", "BEGIN:VTODO",
             "UID:bench-task-%05d" % n, "DTSTAMP:20240101T080000Z", "SUMMARY:Task %d of the project" % n,
             "DUE:2024%02d%02dT160000Z" % (n % 12 + 1, n % 28 + 1), "PRIORITY:%d" % (n % 9 + 1),
             "STATUS:%s" % ("COMPLETED" if n % 5 == 0 else "NEEDS-ACTION"),
             "DESCRIPTION:Details of task %d\\, with a comma." % n, "END:VTODO", "END:VCALENDAR"]
    return "\r\n".join(lines) + "\r\n"


def start_server(kind):
    out = subprocess.run([dav_fetch_comparison.SERVERS, "start", kind] + (["--log-requests"] if kind == "radicale" else []),
                         check=True, capture_output=True, text=True).stdout
    server = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    server["kind"] = kind
    return server


def request(server, method, path, body=None, headers=None):
    """Status and body of one request to the server, with its credentials."""
    connection = http.client.HTTPConnection("127.0.0.1", int(server["port"]), timeout=900)
    headers = dict(headers or {})
    if server["user"]:
        credentials = "%s:%s" % (server["user"], server["password"])
        headers["Authorization"] = "Basic " + base64.b64encode(credentials.encode()).decode()
    connection.request(method, path, body=body.encode() if isinstance(body, str) else body, headers=headers)
    response = connection.getresponse()
    answer = response.read()
    connection.close()
    return response.status, answer


def collection_path(server, name, calendar):
    return HOMES[server["kind"]][0 if calendar else 1].format(user=server["user"]) + name + "/"


def seed(server, resources):
    """resources: collection name -> {file name: text}. Radicale's storage is written straight;
    the other servers get a MKCALENDAR or MKCOL and a PUT for each resource."""
    for name, display, calendar in COLLECTIONS:
        texts = resources[name]
        if server["kind"] == "radicale":
            props = {"tag": "VCALENDAR", "C:supported-calendar-component-set": "VEVENT,VTODO"} if calendar \
                else {"tag": "VADDRESSBOOK"}
            dav_fetch_comparison.seed(server, dict(props, **{"D:displayname": display}), texts, name)
            continue
        path = collection_path(server, name, calendar)
        status, answer = request(server, "MKCALENDAR" if calendar else "MKCOL", path,
                                 (MKCALENDAR if calendar else MKADDRESSBOOK) % display,
                                 {"Content-Type": "application/xml; charset=utf-8"})
        if status // 100 != 2:
            sys.exit("making %s answered %d: %s" % (path, status, answer[:300]))
        content_type = "text/calendar; charset=utf-8" if calendar else "text/vcard; charset=utf-8"

        def put(item):
            status, answer = request(server, "PUT", path + item[0], item[1],
                                     {"Content-Type": content_type, "If-None-Match": "*"})
            if status // 100 != 2:
                raise RuntimeError("PUT %s%s answered %d: %s" % (path, item[0], status, answer[:300]))

        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            list(pool.map(put, texts.items()))


def server_counts(server):
    """The resources of each collection, as the server lists them."""
    counts = {}
    for name, _, calendar in COLLECTIONS:
        path = collection_path(server, name, calendar)
        status, answer = request(server, "PROPFIND", path, '<?xml version="1.0"?><propfind xmlns="DAV:"><prop>'
                                 '<getetag/></prop></propfind>', {"Depth": "1", "Content-Type": "application/xml"})
        if status != 207:
            sys.exit("listing %s answered %d" % (path, status))
        hrefs = set(re.findall(r"<(?:\w+:)?href>([^<]*)</(?:\w+:)?href>", answer.decode(errors="replace")))
        counts[name] = len([h for h in hrefs if not h.endswith("/")])
    return counts


def check(label, counts, expected):
    if counts != expected:
        sys.exit("%s: counted %s, expected %s" % (label, counts, expected))


class RunFailed(Exception):
    """A measured process that did not exit with 0; its message ends with the process's last output."""


def run_measured(command, env=None):
    """Wall time, processor time and peak memory (MiB) of one process; RunFailed on its failure."""
    with tempfile.TemporaryFile() as output:
        started = time.monotonic()
        process = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT, env=env, stdin=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.monotonic() - started
        if os.waitstatus_to_exitcode(status) != 0:
            output.seek(0)
            raise RunFailed("%s failed: %s" % (" ".join(command), output.read().decode(errors="replace")[-3000:]))
    return {"time": elapsed, "cpu": usage.ru_utime + usage.ru_stime, "memory": usage.ru_maxrss / 1024}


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


def outlook_counts(store_tool, store):
    folders = subprocess.run([store_tool, "folders", store], check=True, capture_output=True, text=True).stdout
    count = {row.split("\t")[2]: int(row.split("\t")[4]) for row in folders.splitlines()[1:]}
    return {"calendar": count["\\Calendar\\"], "tasks": count["\\Tasks\\"], "contacts": count["\\Contacts\\"]}


def qb_run(host, env, server):
    """One run, its requests replayed afterwards from its Sync log."""
    logs = os.path.join(env["QUILLBRIDGE_HOME"], "Logs")
    before = set(glob.glob(os.path.join(logs, "Sync_*.log")))
    try:
        m = run_measured([host, "--headless", "--sync"], env)
    except RunFailed as failure:
        sys.exit(str(failure))
    new = sorted(set(glob.glob(os.path.join(logs, "Sync_*.log"))) - before)
    if len(new) != 1:
        sys.exit("expected one new Sync log, found %d" % len(new))
    requests = request_replay.read_requests(new[0])
    m["requests"] = len(requests)
    m["replay"] = request_replay.replay_parallel(requests, server)
    m["serial"] = request_replay.replay_serial(requests, server)
    return m


def vdirsyncer_config(work, server):
    """Two pairs, as a user of both kinds sets it up: the calendars and the address book."""
    config = os.path.join(work, "config")
    with open(config, "w") as f:
        f.write('[general]\nstatus_path = "%s/status/"\n\n' % work)
        for pair, kind, collections, extension in (("calendars", "caldav", ["calendar", "tasks"], ".ics"),
                                                   ("contacts", "carddav", ["contacts"], ".vcf")):
            # The local folders exist already, so that discovery asks nothing of them.
            for collection in collections:
                os.makedirs(os.path.join(work, pair, collection))
            f.write('[pair %s]\na = "%s_remote"\nb = "%s_local"\ncollections = %s\n\n'
                    % (pair, pair, pair, "[%s]" % ", ".join('"%s"' % c for c in collections)))
            f.write('[storage %s_remote]\ntype = "%s"\nurl = "%s"\n' % (pair, kind, server["url"]))
            if server["user"]:
                f.write('username = "%s"\npassword = "%s"\n' % (server["user"], server["password"]))
            f.write('\n[storage %s_local]\ntype = "filesystem"\npath = "%s/%s/"\nfileext = "%s"\n\n'
                    % (pair, work, pair, extension))
    discovery = subprocess.run(["vdirsyncer", "-c", config, "discover"], capture_output=True, text=True,
                               stdin=subprocess.DEVNULL)
    if discovery.returncode != 0:
        raise RunFailed("vdirsyncer discover failed: " + (discovery.stdout + discovery.stderr)[-3000:])
    return config


def vdirsyncer_counts(work):
    return {name: len(os.listdir(os.path.join(work, "calendars" if calendar else "contacts", name)))
            for name, _, calendar in COLLECTIONS}


def spread(values, unit, digits=2):
    return "%.*f%s (%.*f–%.*f)" % (digits, statistics.median(values), unit, digits, min(values), digits, max(values))


def report(label, runs, replayed):
    line = "  %-30s wall %s  cpu %s  memory %s" % (
        label, spread([m["time"] for m in runs], " s"), spread([m["cpu"] for m in runs], " s"),
        spread([m["memory"] for m in runs], " MiB", 0))
    if replayed:
        line += "  requests %d  replay %s  one at a time %s  wall÷replay %s" % (
            statistics.median(m["requests"] for m in runs), spread([m["replay"] for m in runs], " s"),
            spread([m["serial"] for m in runs], " s"), spread([m["time"] / m["replay"] for m in runs], ""))
    print(line, flush=True)


def report_against_baseline(results):
    """Each figure of this build over the baseline's, as medians of the rounds' own ratios (both
    ran in the same round, under the same load)."""
    for key, label in (("first", "first run"), ("again", "nothing to do")):
        ours, theirs = results[key], results["b" + key]

        def ratios(figure):
            return [figure(a) / figure(b) for a, b in zip(ours, theirs)]
        print("  against the baseline, %s: wall %s  cpu %s  wall÷replay %s (baseline %s)"
              % (label, spread(ratios(lambda m: m["time"]), ""), spread(ratios(lambda m: m["cpu"]), ""),
                 spread([m["time"] / m["replay"] for m in ours], ""),
                 spread([m["time"] / m["replay"] for m in theirs], "")), flush=True)


def bench_server(kind, args, host, store_tool, resources):
    expected = {name: len(texts) for name, texts in resources.items()}
    server = start_server(kind)
    work = tempfile.mkdtemp(prefix="qb-profile-bench-")
    try:
        seed(server, resources)
        check("%s after seeding" % kind, server_counts(server), expected)  # also the untimed first listing
        results = {key: [] for key in ("first", "again", "vfirst", "vagain", "bfirst", "bagain")}
        vfailure = None  # why vdirsyncer could not sync with this server; it is not run again
        for round_ in range(1, args.rounds + 1):
            vwork = os.path.join(work, "vdirsyncer-%d" % round_)
            os.makedirs(vwork)

            def qb_host(name, program, prefix):
                home = os.path.join(work, "%s-%d" % (name, round_))
                os.makedirs(home)
                store = os.path.join(home, "outlook.qbs")
                qb_profile(home, store_tool, server, store)
                env = dict(os.environ, QUILLBRIDGE_HOME=home, LC_ALL="C")

                def runs():
                    for key in ("first", "again"):
                        results[prefix + key].append(qb_run(program, env, server))
                        check("%s's %s run, Outlook" % (name, key), outlook_counts(store_tool, store), expected)
                        check("%s's %s run, server" % (name, key), server_counts(server), expected)
                return name, runs

            def theirs():
                # A sync of vdirsyncer's that fails leaves out its figures of this round and the
                # later ones; the server's content is checked all the same, as the failed sync
                # must not have changed it.
                nonlocal vfailure
                if vfailure:
                    return
                try:
                    config = vdirsyncer_config(vwork, server)
                    for key in ("vfirst", "vagain"):
                        results[key].append(run_measured(["vdirsyncer", "-c", config, "sync"]))
                        check("vdirsyncer's %s sync, local" % key, vdirsyncer_counts(vwork), expected)
                        check("vdirsyncer's %s sync, server" % key, server_counts(server), expected)
                except RunFailed as failure:
                    vfailure = str(failure)
                    del results["vfirst"][round_ - 1:], results["vagain"][round_ - 1:]
                    check("the server after vdirsyncer failed", server_counts(server), expected)

            clients = [qb_host("qb-host", host, ""), ("vdirsyncer", theirs)]
            if args.baseline:
                clients.insert(1, qb_host("baseline", args.baseline, "b"))
            shift = (round_ - 1) % len(clients)
            clients = clients[shift:] + clients[:shift]
            for _, run in clients:
                run()
            line = "%s round %d (%s first): qb-host %.2f s, %.2f s" % (
                kind, round_, clients[0][0], results["first"][-1]["time"], results["again"][-1]["time"])
            if not vfailure:
                line += "; vdirsyncer %.2f s, %.2f s" % (results["vfirst"][-1]["time"], results["vagain"][-1]["time"])
            if args.baseline:
                line += "; baseline %.2f s, %.2f s" % (results["bfirst"][-1]["time"], results["bagain"][-1]["time"])
            print(line, flush=True)
        print("%s, medians of %d rounds (smallest–largest):" % (kind, args.rounds))
        report("qb-host first run", results["first"], True)
        report("qb-host with nothing to do", results["again"], True)
        if args.baseline:
            report("baseline first run", results["bfirst"], True)
            report("baseline with nothing to do", results["bagain"], True)
        if vfailure:
            errors = [line for line in vfailure.splitlines() if line.startswith("error:")]
            print("  vdirsyncer failed in round %d of %d, and was not run again: %s"
                  % (len(results["vfirst"]) + 1, args.rounds, " / ".join(errors or vfailure.splitlines()[-1:])[:600]),
                  flush=True)
        if results["vfirst"]:
            report("vdirsyncer first sync", results["vfirst"], False)
            report("vdirsyncer with nothing to do", results["vagain"], False)
            median = {key: statistics.median(m["time"] for m in ms) for key, ms in results.items() if ms}
            print("  ratios to vdirsyncer: first run %.2f, nothing to do %.2f"
                  % (median["first"] / median["vfirst"], median["again"] / median["vagain"]), flush=True)
        if args.baseline:
            report_against_baseline(results)
    finally:
        subprocess.run([dav_fetch_comparison.SERVERS, "stop", server["pid"], server["dir"]], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("host", help="the qb-host program")
    parser.add_argument("store_tool", help="the qbstore program")
    parser.add_argument("--baseline", help="an earlier build's qb-host, run beside this one in every round")
    parser.add_argument("--servers", nargs="+", default=["radicale", "xandikos", "cyrus"],
                        choices=["radicale", "xandikos", "cyrus"])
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
    resources = {"calendar": {"bench-%05d.ics" % n: event(n) for n in range(args.events)},
                 "tasks": {"task-%05d.ics" % n: task(n) for n in range(args.tasks)},
                 "contacts": {"bench-%05d.vcf" % n: vcard(n, rng, photo=n % 10 == 0) for n in range(args.contacts)}}
    print("%d events, %d tasks, %d contacts" % (args.events, args.tasks, args.contacts), flush=True)
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
    for kind in args.servers:
        bench_server(kind, args, os.path.abspath(args.host), os.path.abspath(args.store_tool), resources)


if __name__ == "__main__":
    main()
