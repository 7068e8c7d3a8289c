"""The comparison that the pass benchmarks share (bench/calendar_sync, bench/contact_sync): for
each size, a collection of that many resources written straight into the storage of a loopback
Radicale, then

  1. the first pass from that collection into an empty Outlook folder,
  2. a pass with nothing to do,
  3. vdirsyncer's first sync of the same collection into an empty folder and its sync with
     nothing to do, in the same run,
  4. the first pass from an Outlook folder of the same items (copied in untimed) into an empty
     collection, and vdirsyncer's first sync of a folder of the same files into another empty
     collection; both collections must then hold every item,

each pass in a process of its own (the benchmark program, bench/sync_pass_run.h), with its
time, requests and peak memory. A summary shows the growth from the smallest size to the
largest next to the growth of the size itself.
"""

import base64
import http.client
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
import dav_fetch_comparison  # noqa: E402


def load_script(path, name):
    """Another benchmark's script as a module, for its resource texts."""
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def make_collection(server, name, body, method):
    connection = http.client.HTTPConnection("127.0.0.1", int(server["port"]), timeout=60)
    credentials = base64.b64encode(("%s:%s" % (server["user"], server["password"])).encode()).decode()
    connection.request(method, "/%s/%s/" % (server["user"], name), body=body,
                       headers={"Authorization": "Basic " + credentials, "Content-Type": "application/xml"})
    status = connection.getresponse().status
    connection.close()
    if status // 100 != 2:
        sys.exit("%s of %s answered %d" % (method, name, status))


def listed(server, path):
    """The resources the collection at path holds, by a PROPFIND of depth 1."""
    connection = http.client.HTTPConnection("127.0.0.1", int(server["port"]), timeout=600)
    credentials = base64.b64encode(("%s:%s" % (server["user"], server["password"])).encode()).decode()
    connection.request("PROPFIND", path, body='<?xml version="1.0"?><propfind xmlns="DAV:"><prop><getetag/></prop>'
                       '</propfind>', headers={"Authorization": "Basic " + credentials, "Depth": "1"})
    answer = connection.getresponse().read().decode(errors="replace")
    connection.close()
    return len([h for h in re.findall(r"<(?:\w+:)?href>([^<]*)<", answer) if not h.endswith("/")])


def vdirsyncer_upload(kind, extension, files, path, server, count):
    """The time of vdirsyncer's first sync of a folder holding the resource files into the empty
    collection at path, which must then hold all of them."""
    work = tempfile.mkdtemp(prefix="qb-vdirsyncer-up-")
    try:
        shutil.copytree(files, os.path.join(work, "local"))
        config = dav_fetch_comparison.vdirsyncer_pair(work, kind, extension, server["url"] + path.lstrip("/"), server)
        started = time.monotonic()
        result = subprocess.run(["vdirsyncer", "-c", config, "sync"], capture_output=True, text=True,
                                stdin=subprocess.DEVNULL)
        elapsed = time.monotonic() - started
        uploaded = listed(server, path)
        if result.returncode != 0 or uploaded != count:
            sys.exit("vdirsyncer uploaded %d of %d resources: %s" % (uploaded, count, (result.stdout + result.stderr)[-2000:]))
        return elapsed
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_pass(program, home, *args):
    env = dict(os.environ, QUILLBRIDGE_HOME=home)
    result = subprocess.run([program] + list(args), capture_output=True, text=True, env=env)
    if result.returncode != 0:
        sys.exit("%s %s failed: %s%s" % (os.path.basename(program), args[0], result.stdout, result.stderr))
    return result.stdout.strip()


def seconds(line):
    return float(re.search(r"time ([0-9.]+) s", line).group(1))


def compare(kind, extension, props, make_body, method, texts_for, program, sizes, label):
    """kind: vdirsyncer's storage type; make_body/method: the request that makes an empty
    collection; texts_for(n): file name -> text of n resources."""
    if shutil.which("vdirsyncer") is None:
        sys.exit("vdirsyncer is not installed")
    firsts = {}
    for size in sizes:
        texts = texts_for(size)
        server = dav_fetch_comparison.start_radicale()
        home = tempfile.mkdtemp(prefix="qb-sync-bench-")
        try:
            dav_fetch_comparison.seed(server, props, texts)
            url = "%s%s/%s/" % (server["url"], server["user"], dav_fetch_comparison.COLLECTION)
            dav_fetch_comparison.warm_up(server)
            credentials = [server["user"], server["password"]]
            store, state = os.path.join(home, "down.qbs"), os.path.join(home, "down.state")
            first = run_pass(program, home, "sync", store, state, url, *credentials)
            again = run_pass(program, home, "sync", store, state, url, *credentials)
            theirs = dav_fetch_comparison.run_vdirsyncer(kind, extension, url, server, size, syncs=2)

            files = os.path.join(home, "texts")
            os.makedirs(files)
            for name, text in texts.items():
                with open(os.path.join(files, name), "w", newline="") as f:
                    f.write(text)
            make_collection(server, "upload", make_body, method)
            upload_store = os.path.join(home, "up.qbs")
            run_pass(program, home, "fill", upload_store, files)
            up = run_pass(program, home, "sync", upload_store, os.path.join(home, "up.state"),
                          "%s%s/upload/" % (server["url"], server["user"]), *credentials)
            uploaded = listed(server, "/%s/upload/" % server["user"])
            if uploaded != size:
                sys.exit("the pass uploaded %d of %d resources" % (uploaded, size))
            make_collection(server, "vupload", make_body, method)
            theirs_up = vdirsyncer_upload(kind, extension, files, "/%s/vupload/" % server["user"], server, size)

            print("%d %s:" % (size, label))
            print("  server -> empty folder:  %s" % first)
            print("  nothing to do:           %s" % again)
            print("  vdirsyncer first sync %.3f s, nothing to do %.3f s" % (theirs[0], theirs[1]))
            print("  ratios to vdirsyncer: first %.2f, nothing to do %.2f"
                  % (seconds(first) / theirs[0], seconds(again) / theirs[1]))
            print("  folder -> empty collection: %s" % up)
            print("  vdirsyncer folder -> empty collection %.3f s, ratio %.2f" % (theirs_up, seconds(up) / theirs_up))
            firsts[size] = (seconds(first), seconds(again), seconds(up))
        finally:
            subprocess.run([dav_fetch_comparison.SERVERS, "stop", server["pid"], server["dir"]], capture_output=True)
            shutil.rmtree(home, ignore_errors=True)
    if len(sizes) > 1:
        small, large = min(sizes), max(sizes)
        growth = [b / a if a else float("nan") for a, b in zip(firsts[small], firsts[large])]
        print("growth from %d to %d (x%.0f): first %.1f, nothing to do %.1f, upload %.1f"
              % (small, large, large / small, growth[0], growth[1], growth[2]))
