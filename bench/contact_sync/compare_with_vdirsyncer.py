#!/usr/bin/python3
"""Contact passes (SyncAddrBook) over 5,000 contacts (one in five with a photo) on a loopback
Radicale beside vdirsyncer's syncs of the same address book: first pass into an empty folder, a
pass with nothing to do, and the first pass from a folder into an empty address book; time,
requests and peak memory of each (bench/sync_pass_comparison.py runs the comparison).

  bench/contact_sync/compare_with_vdirsyncer.py BUILD/bench/contact_sync/bench_contact_sync \
      [--sizes 5000]

The contacts are those of the fetch benchmark (bench/vcard_fetch), vCard 3.0 and 4.0.
"""

import argparse
import os
import random
import sys

sys.dont_write_bytecode = True  # no cache folder in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import sync_pass_comparison  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the bench_contact_sync program")
    parser.add_argument("--sizes", type=int, nargs="+", default=[5000])
    args = parser.parse_args()
    vcard = sync_pass_comparison.load_script(
        os.path.join(HERE, "..", "vcard_fetch", "compare_with_vdirsyncer.py"), "vcard_fetch_comparison").vcard

    def contacts(size):
        rng = random.Random(42)
        return {"bench-%05d.vcf" % n: vcard(n, rng, photo=n % 5 == 0) for n in range(size)}

    mkcol = ('<?xml version="1.0" encoding="UTF-8"?><D:mkcol xmlns:D="DAV:" '
             'xmlns:C="urn:ietf:params:xml:ns:carddav"><D:set><D:prop><D:resourcetype><D:collection/>'
             '<C:addressbook/></D:resourcetype></D:prop></D:set></D:mkcol>')
    sync_pass_comparison.compare("carddav", ".vcf", {"tag": "VADDRESSBOOK", "D:displayname": "Bench"}, mkcol,
                                 "MKCOL", contacts, args.program, args.sizes, "contacts")


if __name__ == "__main__":
    main()
