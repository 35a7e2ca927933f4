#!/usr/bin/python3
"""Lists a compound file as olefile reads it, for the compound-file tests.

  cfbdump.py FILE

Prints "version V difat D", then one line per element in path order:
  "<path> storage <state bits>" or "<path> stream <size> <checksum>"
(the root is "/"; checksum = sum of byte * (index + 1) mod 2**32), then "trees ok" when every
storage's directory tree is a valid red-black tree in the format's name order, else
"trees bad: <first fault>".
Any defect olefile notices is an error."""
import sys

import olefile


def key(name):
    return (len(name.encode('utf-16-le')), name.upper())


def check_tree(ole, sid, lo=None, hi=None):
    """Black height of the subtree at sid; raises on a fault."""
    if sid == olefile.NOSTREAM:
        return 1
    e = ole.direntries[sid]
    k = key(e.name)
    if (lo is not None and not lo < k) or (hi is not None and not k < hi):
        raise ValueError('order broken at %r' % e.name)
    for side in (e.sid_left, e.sid_right):
        if e.color == 0 and side != olefile.NOSTREAM and ole.direntries[side].color == 0:
            raise ValueError('red under red at %r' % e.name)
    left = check_tree(ole, e.sid_left, lo, k)
    right = check_tree(ole, e.sid_right, k, hi)
    if left != right:
        raise ValueError('black heights differ under %r' % e.name)
    return left + (1 if e.color == 1 else 0)


def checksum(data):
    return sum(b * (i + 1) for i, b in enumerate(data)) % (1 << 32)


def main():
    ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
    print('version %d difat %d' % (ole.dll_version, ole.num_difat_sectors))
    root = ole.direntries[0]
    print('/ storage %d' % root.dwUserFlags)
    entries = ole.listdir(streams=True, storages=True)
    for path in sorted(entries):
        name = '/'.join(path)
        if ole.get_type(path) == olefile.STGTY_STORAGE:
            sid = ole._find(path)
            print('%s storage %d' % (name, ole.direntries[sid].dwUserFlags))
        else:
            data = ole.openstream(path).read()
            print('%s stream %d %d' % (name, len(data), checksum(data)))
    storages = [0] + [ole._find(p) for p in entries if ole.get_type(p) == olefile.STGTY_STORAGE]
    try:
        for sid in storages:
            child = ole.direntries[sid].sid_child
            if child != olefile.NOSTREAM and ole.direntries[child].color != 1:
                raise ValueError('red tree root under %r' % ole.direntries[sid].name)
            check_tree(ole, child)
        print('trees ok')
    except ValueError as fault:
        print('trees bad: %s' % fault)


if __name__ == '__main__':
    main()
