#!/usr/bin/env python3
"""make_patch.py OUT.zip NAME=TEXT... : a patch archive whose entries hold
the given texts in the given order. NAME@MODE=TEXT gives a Unix mode
(octal); NAME!crc=TEXT stores a wrong CRC for that entry; NAME->TARGET makes
a symbolic-link entry."""
import struct
import sys
import zipfile

out = sys.argv[1]
bad = []
with zipfile.ZipFile(out, "w") as z:
    for spec in sys.argv[2:]:
        if "->" in spec:
            name, target = spec.split("->", 1)
            zi = zipfile.ZipInfo(name, date_time=(2021, 5, 6, 7, 8, 10))
            zi.create_system = 3
            zi.external_attr = 0o120777 << 16
            z.writestr(zi, target)
            continue
        name, text = spec.split("=", 1)
        mode = None
        if "@" in name:
            name, mode = name.split("@", 1)
        if name.endswith("!crc"):
            name = name[:-4]
            bad.append(name)
        zi = zipfile.ZipInfo(name, date_time=(2021, 5, 6, 7, 8, 10))
        zi.compress_type = zipfile.ZIP_DEFLATED
        if mode:
            zi.create_system = 3
            zi.external_attr = (0o100000 | int(mode, 8)) << 16
        z.writestr(zi, text)

if bad:
    data = bytearray(open(out, "rb").read())
    eocd = data.rfind(b"PK\x05\x06")
    count, _, at = struct.unpack("<HII", data[eocd + 10:eocd + 20])
    for _ in range(count):
        nlen, elen, clen = struct.unpack("<HHH", data[at + 28:at + 34])
        name = data[at + 46:at + 46 + nlen].decode()
        local = struct.unpack("<I", data[at + 42:at + 46])[0]
        if name in bad:
            data[at + 16] ^= 1
            data[local + 14] ^= 1
        at += 46 + nlen + elen + clen
    open(out, "wb").write(bytes(data))
