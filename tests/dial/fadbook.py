#!/usr/bin/python3
"""Independent reader and writer of address-book files, used by the FaxDial tests.

  fadbook.py dump  BOOK PASSWORD          header, groups and entries as tab-separated lines
  fadbook.py plain BOOK PASSWORD OUT      the decrypted plain body
  fadbook.py key   BOOK PASSWORD          the final key of the file (hex)
  fadbook.py build OUT PASSWORD ROUNDS VERSION   a fixed sample book (AES)
  fadbook.py wrap  OUT PASSWORD ROUNDS VERSION GROUPS ENTRIES BODY   a book around a plain body
"""
import hashlib
import os
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HEADER = struct.Struct("<IIII16s16sII32s32sI")


def final_key(password, master_seed, transform_seed, rounds):
    key = hashlib.sha256(password.encode()).digest()
    enc = Cipher(algorithms.AES(transform_seed), modes.ECB()).encryptor()
    for _ in range(rounds):
        key = enc.update(key)
    return hashlib.sha256(master_seed + hashlib.sha256(key).digest()).digest()


def read_header(data):
    (s1, s2, flags, version, mseed, iv, groups, entries, chash, tseed,
     rounds) = HEADER.unpack_from(data)
    return dict(s1=s1, s2=s2, flags=flags, version=version, mseed=mseed, iv=iv, groups=groups,
                entries=entries, hash=chash, tseed=tseed, rounds=rounds)


def decrypt(path, password):
    data = open(path, "rb").read()
    h = read_header(data)
    if h["s1"] != 0x9AA2D903 or h["s2"] != 0xB54BFB65:
        sys.exit("bad signature")
    if not h["flags"] & 2:
        sys.exit("not an AES book")
    key = final_key(password, h["mseed"], h["tseed"], h["rounds"])
    dec = Cipher(algorithms.AES(key), modes.CBC(h["iv"])).decryptor()
    padded = dec.update(data[HEADER.size:]) + dec.finalize()
    pad = padded[-1]
    if not 1 <= pad <= 16 or padded[-pad:] != bytes([pad]) * pad:
        sys.exit("bad padding")
    plain = padded[:-pad]
    if hashlib.sha256(plain).digest() != h["hash"]:
        sys.exit("hash mismatch")
    return h, plain


def fields(plain, pos):
    while True:
        ftype, size = struct.unpack_from("<HI", plain, pos)
        pos += 6
        yield ftype, plain[pos:pos + size], pos + size
        pos += size


def text(data):
    return data.split(b"\0", 1)[0].decode("utf-8", "replace")


def time_text(b):
    y = b[0] * 64 + (b[1] >> 2)
    mo = (b[1] & 3) * 4 + (b[2] >> 6)
    d = (b[2] >> 1) & 31
    hh = (b[2] & 1) * 16 + (b[3] >> 4)
    mi = (b[3] & 15) * 4 + (b[4] >> 6)
    s = b[4] & 63
    return "%04d-%02d-%02d %02d:%02d:%02d" % (y, mo, d, hh, mi, s)


def dump(path, password):
    h, plain = decrypt(path, password)
    print("H\t%d\t%d\t%08x\t%d\t%d" % (h["groups"], h["entries"], h["version"], h["rounds"],
                                       h["flags"]))
    pos = 0
    it = fields(plain, pos)
    for _ in range(h["groups"]):
        g = {}
        for ftype, data, pos in it:
            if ftype == 0xFFFF:
                break
            g[ftype] = data
        print("G\t%d\t%s\t%s\t%d\t%s" % (struct.unpack("<I", g[1])[0], text(g[2]), text(g[4]),
                                         struct.unpack("<H", g[8])[0], time_text(g[3])))
    for _ in range(h["entries"]):
        e = {}
        for ftype, data, pos in it:
            if ftype == 0xFFFF:
                break
            e[ftype] = data
        if text(e[10]) == "Meta-Info":
            print("M\t%s\t%s" % (text(e[41]), e[20].hex()))
            continue
        n = struct.unpack_from("<I", e[42])[0]
        members = struct.unpack_from("<%dI" % n, e[42], 4)
        print("E\t%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s" % (
            struct.unpack("<I", e[2])[0], text(e[4]), text(e[6]), text(e[34]), text(e[17]),
            text(e[41]), ",".join(map(str, members)), text(e[12]), time_text(e[13])))
    if pos != len(plain):
        sys.exit("trailing bytes in the body")


def pack_time(y, mo, d, hh, mi, s):
    return bytes([(y >> 6) & 63, ((y & 63) << 2) | ((mo >> 2) & 3),
                  ((mo & 3) << 6) | ((d & 31) << 1) | ((hh >> 4) & 1),
                  ((hh & 15) << 4) | ((mi >> 2) & 15), ((mi & 3) << 6) | (s & 63)])


def field(ftype, data):
    return struct.pack("<HI", ftype, len(data)) + data


def tfield(ftype, value):
    return field(ftype, value.encode() + b"\0")


def members(ids):
    return struct.pack("<I%dI" % len(ids), len(ids), *ids)


def sample_body(older):
    groups = [
        field(1, struct.pack("<I", 7)) + tfield(2, "客户") + tfield(4, "VIP")
        + field(8, struct.pack("<H", 0)) + field(3, pack_time(2019, 3, 4, 5, 6, 7)),
        # no id: the reader's store gives one
        tfield(2, "Friends") + field(8, struct.pack("<H", 5)),
    ]
    if older:
        entries = [
            field(1, bytes(range(1, 17))) + tfield(4, "张三") + tfield(6, "010-12345678")
            + tfield(0x600, "华为") + tfield(0x4000, "zs@example.com") + tfield(0x6000, "备注")
            + field(2, members([7, 11])),
            # without a member list the entry has no group and is refused
            tfield(4, "NoGroup"),
        ]
    else:
        entries = [
            field(1, bytes(range(1, 17))) + field(2, struct.pack("<I", 7)) + tfield(4, "张三")
            + tfield(6, "010-12345678") + tfield(34, "华为") + tfield(17, "zs@example.com")
            + tfield(41, "备注") + field(42, members([7])) + tfield(12, "secret")
            + field(13, pack_time(2020, 5, 6, 7, 8, 9)),
            # group 0 with a member list: gets the member-list group id
            tfield(4, "Li") + field(2, struct.pack("<I", 0)) + field(42, members([7, 9])),
            # an unknown field does not end the record
            tfield(4, "Wang") + field(43, b"xyz") + field(2, struct.pack("<I", 7)),
            # a meta entry left in the file is dropped by the reader
            tfield(10, "Meta-Info") + tfield(11, "$") + tfield(4, "SYSTEM")
            + field(2, struct.pack("<I", 7)) + tfield(19, "bin-stream") + tfield(41, "Custom KVP")
            + field(20, b"1 0 0 0 @k\0"),
        ]
    end = field(0xFFFF, b"")
    return (b"".join(g + end for g in groups) + b"".join(e + end for e in entries),
            len(groups), len(entries))


def build(out, password, rounds, version):
    body, ngroups, nentries = sample_body(version == 0x00030002)
    wrap(out, password, rounds, version, ngroups, nentries, body)


def wrap(out, password, rounds, version, ngroups, nentries, body):
    mseed, iv, tseed = os.urandom(16), os.urandom(16), os.urandom(32)
    header = HEADER.pack(0x9AA2D903, 0xB54BFB65, 3, version, mseed, iv, ngroups, nentries,
                         hashlib.sha256(body).digest(), tseed, rounds)
    key = final_key(password, mseed, tseed, rounds)
    pad = 16 - len(body) % 16
    enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    with open(out, "wb") as f:
        f.write(header + enc.update(body + bytes([pad]) * pad) + enc.finalize())


def main():
    cmd = sys.argv[1]
    if cmd == "dump":
        dump(sys.argv[2], sys.argv[3])
    elif cmd == "plain":
        open(sys.argv[4], "wb").write(decrypt(sys.argv[2], sys.argv[3])[1])
    elif cmd == "key":
        h = read_header(open(sys.argv[2], "rb").read())
        print(final_key(sys.argv[3], h["mseed"], h["tseed"], h["rounds"]).hex())
    elif cmd == "build":
        build(sys.argv[2], sys.argv[3], int(sys.argv[4], 0), int(sys.argv[5], 0))
    elif cmd == "wrap":
        wrap(sys.argv[2], sys.argv[3], int(sys.argv[4], 0), int(sys.argv[5], 0),
             int(sys.argv[6]), int(sys.argv[7]), open(sys.argv[8], "rb").read())
    else:
        sys.exit("unknown command")


if __name__ == "__main__":
    main()
