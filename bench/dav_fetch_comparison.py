"""The comparison that the DAV fetch benchmarks share (bench/caldav_fetch for calendars; usable
by an address-book benchmark the same way): one collection written straight into the storage of
a loopback Radicale, then a benchmark program of the client and vdirsyncer's first sync of the
same collection into an empty folder, in turn, round after round on the same server. Prints
each round, the medians and their ratio.

One untimed listing, then one untimed run of each, let Radicale build its item cache first.
vdirsyncer's discovery is not timed, only its sync.
"""

import base64
import http.client
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SERVERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "servers")
COLLECTION = "bench"


def start_radicale(*options):
    out = subprocess.run([SERVERS, "start", "radicale"] + list(options), check=True, capture_output=True,
                         text=True).stdout
    return dict(line.split("=", 1) for line in out.splitlines() if "=" in line)


def seed(server, props, resources, name=COLLECTION):
    """props: the collection's .Radicale.props; resources: file name -> text."""
    folder = os.path.join(server["dir"], "collections", "collection-root", server["user"], name)
    os.makedirs(folder)
    with open(os.path.join(folder, ".Radicale.props"), "w") as f:
        json.dump(props, f)
    for name, text in resources.items():
        with open(os.path.join(folder, name), "w", newline="") as f:
            f.write(text)


def warm_up(server, name=COLLECTION):
    """Radicale reads every item of a collection on its first listing: once, unhurried."""
    connection = http.client.HTTPConnection("127.0.0.1", int(server["port"]), timeout=900)
    credentials = base64.b64encode(("%s:%s" % (server["user"], server["password"])).encode()).decode()
    connection.request("PROPFIND", "/%s/%s/" % (server["user"], name),
                       headers={"Depth": "1", "Authorization": "Basic " + credentials})
    connection.getresponse().read()
    connection.close()


def run_program(command):
    started = time.monotonic()
    result = subprocess.run(command, capture_output=True, text=True)
    elapsed = time.monotonic() - started
    if result.returncode != 0:
        sys.exit("%s failed: %s%s" % (os.path.basename(command[0]), result.stdout, result.stderr))
    return elapsed, result.stdout.strip()


def check_counts(line, count, label):
    """The program's line names what it listed ("resources N" or "contacts N") and what it
    loaded ("loaded N"); both must be what was seeded, or the program's time is not a fetch of
    the whole collection."""
    listed = re.search(r"\b(?:resources|contacts) (\d+)", line)
    loaded = re.search(r"\bloaded (\d+)", line)
    if not listed or not loaded:
        sys.exit("%s did not report its counts: %s" % (label, line))
    if int(listed.group(1)) != count or int(loaded.group(1)) != count:
        sys.exit("%s listed %s and loaded %s of %d seeded resources"
                 % (label, listed.group(1), loaded.group(1), count))


def vdirsyncer_pair(work, kind, extension, url, server):
    """The configuration of one pair between the collection at url and the folder work/local
    (which must exist), discovered; its path."""
    config = os.path.join(work, "config")
    with open(config, "w") as f:
        f.write('[general]\nstatus_path = "%s/status/"\n\n' % work)
        f.write('[pair bench]\na = "remote"\nb = "local"\ncollections = null\n\n')
        f.write('[storage remote]\ntype = "%s"\nurl = "%s"\nusername = "%s"\npassword = "%s"\n\n'
                % (kind, url, server["user"], server["password"]))
        f.write('[storage local]\ntype = "filesystem"\npath = "%s/local/"\nfileext = "%s"\n' % (work, extension))
    subprocess.run(["vdirsyncer", "-c", config, "discover", "bench"], check=True, capture_output=True,
                   stdin=subprocess.DEVNULL)
    return config


def run_vdirsyncer(kind, extension, url, server, count, syncs=1):
    """The time of each of `syncs` syncs in turn of the collection into one folder, empty at
    first: the first sync, then syncs with nothing to do."""
    work = tempfile.mkdtemp(prefix="qb-vdirsyncer-")
    try:
        os.makedirs(os.path.join(work, "local"))
        config = vdirsyncer_pair(work, kind, extension, url, server)
        times = []
        for _ in range(syncs):
            started = time.monotonic()
            subprocess.run(["vdirsyncer", "-c", config, "sync"], check=True, capture_output=True)
            times.append(time.monotonic() - started)
        fetched = len(os.listdir(os.path.join(work, "local")))
        if fetched != count:
            sys.exit("vdirsyncer fetched %d of %d resources" % (fetched, count))
        return times
    finally:
        shutil.rmtree(work, ignore_errors=True)


def compare(kind, extension, props, resources, program, program_args, rounds, label):
    """kind: vdirsyncer's storage type ("caldav", "carddav"); program is called with the
    collection URL, the user, the password and program_args."""
    if shutil.which("vdirsyncer") is None:
        sys.exit("vdirsyncer is not installed")
    server = start_radicale()
    try:
        seed(server, props, resources)
        url = "%s%s/%s/" % (server["url"], server["user"], COLLECTION)
        command = [program, url, server["user"], server["password"]] + [str(a) for a in program_args]
        warm_up(server)
        check_counts(run_program(command)[1], len(resources), label)
        run_vdirsyncer(kind, extension, url, server, len(resources))
        ours, theirs = [], []
        for round_ in range(1, rounds + 1):
            elapsed, line = run_program(command)
            check_counts(line, len(resources), label)
            ours.append(elapsed)
            theirs.append(run_vdirsyncer(kind, extension, url, server, len(resources))[0])
            print("round %d: %s %.2f s (%s), vdirsyncer %.2f s" % (round_, label, ours[-1], line, theirs[-1]))
        a, b = statistics.median(ours), statistics.median(theirs)
        print("%d resources: %s median %.2f s, vdirsyncer median %.2f s, ratio %.2f"
              % (len(resources), label, a, b, a / b))
    finally:
        subprocess.run([SERVERS, "stop", server["pid"], server["dir"]], capture_output=True)


def scale(props, make_resources, sizes, program, program_args, rounds, label):
    """The client alone at each of sizes (resources per collection, each on a fresh server):
    its processor time per resource, the median of rounds, and the growth from the smallest size
    to the largest. A client whose work per resource does not depend on the collection's size
    keeps the growth near 1. make_resources(n): file name -> text of n resources."""
    per_resource = {}
    for size in sizes:
        server = start_radicale()
        try:
            seed(server, props, make_resources(size))
            url = "%s%s/%s/" % (server["url"], server["user"], COLLECTION)
            command = [program, url, server["user"], server["password"]] + [str(a) for a in program_args]
            warm_up(server)
            cpu = []
            for round_ in range(1, rounds + 1):
                line = run_program(command)[1]
                check_counts(line, size, label)
                cpu.append(float(re.search(r"\((\d+\.\d+) ms per resource\)", line).group(1)))
                print("%d resources, round %d: %s" % (size, round_, line), flush=True)
            per_resource[size] = statistics.median(cpu)
            print("%d resources: %s median cpu %.3f ms per resource" % (size, label, per_resource[size]), flush=True)
        finally:
            subprocess.run([SERVERS, "stop", server["pid"], server["dir"]], capture_output=True)
    first, last = min(per_resource), max(per_resource)
    print("cpu per resource from %d to %d resources: %.3f -> %.3f ms, growth %.2f"
          % (first, last, per_resource[first], per_resource[last], per_resource[last] / per_resource[first]))
