#!/ usr / bin / python3
"""Reads the record streams of one storage of a store file with olefile, for the store tests.

  storecheck.py FILE [STORAGE]
  storecheck.py FILE --bits
  storecheck.py FILE --root-bits

STORAGE names a storage below the root, its levels separated by "/". One line per stream of
it, in name order:
  <name> mask=<hex> [server=<text>] [line=<text>] [offline=<size>:<checksum>]
         [extra=<text>] [note=<text>] doc=<size>:<checksum>
Texts are the block's bytes up to the first zero, decoded from GBK; checksum = sum of
byte * (index + 1) mod 2**32.

With --bits: one line per storage below the root, in path order: <path> records=<n> unread=<n>,
the two counters kept in the storage's state bits (low and high 16 bits). With --root-bits:
the same for the root storage alone, "records=<n> unread=<n>"."""
import struct
import sys

import olefile

BLOCKS = [(0x2, 'server', 1024), (0x4, 'line', 4096), (0x8, 'offline', 31192),
          (0x10, 'extra', 512), (0x20, 'note', 1024)]


def checksum(data):
    return sum(b * (i + 1) for i, b in enumerate(data)) % (1 << 32)


def main():
    ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
    if len(sys.argv) > 2 and sys.argv[2] == '--root-bits':
        bits = ole.root.dwUserFlags
        print('records=%d unread=%d' % (bits & 0xFFFF, bits >> 16))
        return
    if len(sys.argv) > 2 and sys.argv[2] == '--bits':
        for path in sorted(ole.listdir(streams=False, storages=True)):
            bits = ole.direntries[ole._find(path)].dwUserFlags
            print('%s records=%d unread=%d' % ('/'.join(path), bits & 0xFFFF, bits >> 16))
        return
    prefix = sys.argv[2].split('/') if len(sys.argv) > 2 and sys.argv[2] else []
    for path in sorted(ole.listdir(streams=True, storages=False)):
        if path[:-1] != prefix:
            continue
        data = ole.openstream(path).read()
        mask = struct.unpack_from('<I', data, 0)[0]
        at = 4
        fields = ['%s mask=0x%x' % (path[-1], mask)]
        for bit, name, size in BLOCKS:
            if mask & bit:
                block = data[at:at + size]
                if name == 'offline':
                    fields.append('offline=%d:%d' % (len(block), checksum(block)))
                else:
                    fields.append('%s=%s' % (name, block.split(b'\0', 1)[0].decode('gbk')))
                at += size
        doc = data[at:]
        fields.append('doc=%d:%d' % (len(doc), checksum(doc)))
        print(' '.join(fields))


if __name__ == '__main__':
    main()
