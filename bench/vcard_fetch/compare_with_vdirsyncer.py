#!/usr/bin/python3
"""End-to-end fetch of one address book of 10,000 contacts from a loopback Radicale: the CardDAV
client (bench_vcard_fetch: LoadContactsETags, then MultiGet with 10 workers of 50 contacts)
beside vdirsyncer's first sync of the same address book into an empty folder. The two run in
turn, round after round, on the same server; the script prints each round, the medians and
their ratio (bench/dav_fetch_comparison.py runs the comparison). With --scale it runs the
client alone at each size and prints its processor time per contact, which should not grow
with the address book.

  bench/vcard_fetch/compare_with_vdirsyncer.py BUILD/bench/vcard_fetch/bench_vcard_fetch \
      [--contacts 10000] [--rounds 5] [--threads 10] [--scale 500,2000,8000]

The contacts are vCard 3.0 and 4.0 texts (every tenth with a photo). --threads sets
MultiGet's MaxThreads (the synchronisation uses 10). Radicale accepts at most 8 connections at
once and queues 5 more; the client sends its credentials only when challenged over http, so
every multiget takes two connections, and with 10 workers some of them wait for a refused
connection attempt to be repeated.
"""

import argparse
import base64
import os
import random
import sys

sys.dont_write_bytecode = True  # no cache folder in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import dav_fetch_comparison  # noqa: E402

FIRST = ["Anna", "Ben", "Carla", "Dieter", "Eva", "Farid", "Greta", "Hiro", "Ines", "Jonas", "Kemal", "Lena"]
LAST = ["Berg", "Cole", "Dahl", "Engel", "Fischer", "Graf", "Hahn", "Ito", "Jung", "Krause", "Lindqvist"]
ORGS = ["Example GmbH", "Nordlicht AG", "Acme Corp.", "Müller & Söhne KG", ""]


def vcard(n, rng, photo):
    first, last = rng.choice(FIRST), rng.choice(LAST)
    uid = "bench-%05d" % n
    org = rng.choice(ORGS)
    lines = ["BEGIN:VCARD"]
    if n % 3 == 2:
        lines += ["VERSION:4.0", "UID:urn:uuid:%s" % uid, "FN:%s %s" % (first, last),
                  "N:%s;%s;;;" % (last, first), "TEL;TYPE=cell;VALUE=uri:tel:+49-30-%07d" % n,
                  "EMAIL;TYPE=work:%s.%s%d@example.com" % (first.lower(), last.lower(), n)]
    else:
        lines += ["VERSION:3.0", "UID:%s" % uid, "FN:%s %s" % (first, last), "N:%s;%s;;;" % (last, first),
                  "TEL;TYPE=CELL:+49 30 %07d" % n, "TEL;TYPE=WORK,VOICE:+49 40 %07d" % (n * 7 % 10000000),
                  "item1.EMAIL;TYPE=INTERNET:%s.%s%d@example.com" % (first.lower(), last.lower(), n),
                  "item1.X-ABLABEL:_$!<Other>!$_"]
    if org:
        lines.append("ORG:%s;Sales" % org)
        lines.append("TITLE:Account manager")
    lines.append("ADR;TYPE=WORK:;;Hauptstraße %d;Berlin;;10115;Germany" % (n % 200 + 1))
    lines.append("BDAY:19%02d-%02d-%02d" % (50 + n % 50, n % 12 + 1, n % 28 + 1))
    lines.append("NOTE:Met at the fair\\, stand %d. Prefers e-mail." % n)
    if photo:
        data = base64.b64encode(bytes(rng.randrange(256) for _ in range(3000))).decode()
        lines.append("PHOTO;ENCODING=b;TYPE=JPEG:" + data)
    lines.append("REV:2024-05-01T10:00:00Z")
    lines.append("END:VCARD")
    # Content lines folded at 75 octets, as clients write them.
    out = []
    for line in lines:
        while len(line) > 75:
            out.append(line[:75])
            line = " " + line[75:]
        out.append(line)
    return "\r\n".join(out) + "\r\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the bench_vcard_fetch program")
    parser.add_argument("--contacts", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--threads", type=int, default=10)
    parser.add_argument("--scale", help="instead of the comparison: the client's processor time per contact "
                                        "at these address-book sizes, e.g. 500,2000,8000")
    args = parser.parse_args()
    props = {"tag": "VADDRESSBOOK", "D:displayname": "Bench"}
    label = "TCDAddressbook MultiGet(%d, 50)" % args.threads

    def contacts(count):
        rng = random.Random(42)
        return {"bench-%05d.vcf" % n: vcard(n, rng, photo=n % 10 == 0) for n in range(count)}

    if args.scale:
        dav_fetch_comparison.scale(props, contacts, [int(n) for n in args.scale.split(",")], args.program,
                                   [args.threads, 50], args.rounds, label)
        return
    dav_fetch_comparison.compare("carddav", ".vcf", props, contacts(args.contacts), args.program,
                                 [args.threads, 50], args.rounds, label)


if __name__ == "__main__":
    main()
