#!/usr/bin/env python3
"""Writes the updater's zip fixtures into the folder given as argv[1].

Archives are made with zipfile and then, where a fault is wanted, edited
byte by byte at offsets read from their own headers."""
import os
import struct
import sys
import warnings
import zipfile
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
only_big = sys.argv[2:] == ["big"]  # just big.zip, for the one test that needs it


def info(name, date=(2020, 1, 2, 3, 4, 6), system=0, mode=None, extra=b""):
    zi = zipfile.ZipInfo(name, date_time=date)
    zi.create_system = system
    zi.compress_type = zipfile.ZIP_DEFLATED
    if mode is not None:
        zi.external_attr = mode << 16
    zi.extra = extra
    return zi


def write(path, entries):
    with zipfile.ZipFile(path, "w") as z:
        for zi, data in entries:
            z.writestr(zi, data)


def entry_offsets(path):
    """(local header offset, central header offset, data offset, compressed size) per entry."""
    data = open(path, "rb").read()
    eocd = data.rfind(b"PK\x05\x06")
    count, cd_size, cd_off = struct.unpack("<HII", data[eocd + 10:eocd + 20])
    result = []
    at = cd_off
    for _ in range(count):
        csize = struct.unpack("<I", data[at + 20:at + 24])[0]
        nlen, elen, clen = struct.unpack("<HHH", data[at + 28:at + 34])
        local = struct.unpack("<I", data[at + 42:at + 46])[0]
        lnlen, lelen = struct.unpack("<HH", data[local + 26:local + 30])
        result.append((local, at, local + 30 + lnlen + lelen, csize))
        at += 46 + nlen + elen + clen
    return result


def patch(path, offset, xor):
    data = bytearray(open(path, "rb").read())
    data[offset] ^= xor
    open(path, "wb").write(bytes(data))


def set_sizes(path, index, size, crc=None):
    """Declares `size` (and `crc`) for entry `index` in both its headers."""
    local, central, _, _ = entry_offsets(path)[index]
    data = bytearray(open(path, "rb").read())
    struct.pack_into("<I", data, local + 22, size)
    struct.pack_into("<I", data, central + 24, size)
    if crc is not None:
        struct.pack_into("<I", data, local + 14, crc)
        struct.pack_into("<I", data, central + 16, crc)
    open(path, "wb").write(bytes(data))


if only_big:
    # Entries past what is inflated whole (16 MB): one fine, one whose stream
    # goes on past its declared size, one whose stream ends before it.
    big = bytes(range(256)) * (17 * 4096 + 1)
    path = os.path.join(out, "big.zip")
    write(path, [(info("fine.bin"), big), (info("over.bin"), big), (info("under.bin"), big)])
    set_sizes(path, 1, len(big) - 1, zlib.crc32(big[:-1]))
    set_sizes(path, 2, len(big) + 1)
    sys.exit(0)

# Names, one entry each, in the order of the confinement table.
NAMES = [
    "plain.txt", "dir/sub/file.txt", "../x", "..\\x", "a/../../x", "a\\..\\..\\x", "C:x", "C:\\win\\x",
    "/abs", "\\abs", "//two", "a/./b", "a//b", "./here", "ok/..", "dir/", "a:b", "x/" + "n" * 300,
    "p/" + "q" * 200 + "/" + "r" * 56, "p/" + "q" * 200 + "/" + "s" * 57, "a/../b.txt",
]
write(os.path.join(out, "names.zip"), [(info(n), b"data of " + n.encode()) for n in NAMES])

# Extended timestamps: all three times, only the modification time, a
# block cut short (flag says three times, data holds one), and none.
ut_all = struct.pack("<HHBiii", 0x5455, 13, 7, 1000000000, 1100000000, 1200000000)
ut_mtime = struct.pack("<HHBi", 0x5455, 5, 1, 1300000000)
ut_short = struct.pack("<HHBi", 0x5455, 5, 7, 1400000000)
ut_overlong = struct.pack("<HHB", 0x5455, 40, 1)  # block longer than the field
write(os.path.join(out, "times.zip"), [
    (info("all.txt", extra=ut_all), b"a"),
    (info("mtime.txt", extra=ut_mtime), b"b"),
    (info("short.txt", extra=ut_short), b"c"),
    (info("none.txt"), b"d"),
    (info("overlong.txt", extra=ut_overlong), b"e"),
])

# Attributes and modes.
write(os.path.join(out, "modes.zip"), [
    (info("tool.sh", system=3, mode=0o104777), b"#!/bin/sh\n"),
    (info("ro.txt", system=0), b"r"),
    (info("link", system=3, mode=0o120777), b"/etc/passwd"),
    (info("plain", system=3, mode=0o100600), b"p"),
])
with zipfile.ZipFile(os.path.join(out, "modes.zip"), "a") as z:
    zi = info("readonly-dos.txt", system=0)
    zi.external_attr = 0x01 | 0x02 | 0x04 | 0x20  # read-only, hidden, system, archive
    z.writestr(zi, b"dos")

body = bytes((i * 7) % 251 for i in range(50000))


three = [(info("one.txt"), b"first"), (info("two.bin"), body), (info("three.txt"), b"third")]
write(os.path.join(out, "good.zip"), three)

write(os.path.join(out, "badcrc.zip"), three)
local, central, _, _ = entry_offsets(os.path.join(out, "badcrc.zip"))[1]
patch(os.path.join(out, "badcrc.zip"), local + 14, 0x01)
patch(os.path.join(out, "badcrc.zip"), central + 16, 0x01)

write(os.path.join(out, "baddeflate.zip"), three)
_, _, dataoff, csize = entry_offsets(os.path.join(out, "baddeflate.zip"))[1]
patch(os.path.join(out, "baddeflate.zip"), dataoff + csize // 2, 0xFF)

whole = open(os.path.join(out, "good.zip"), "rb").read()
open(os.path.join(out, "truncated.zip"), "wb").write(whole[: len(whole) // 2])

# Declared sizes that the data does not keep: the first entry's stream gives
# one byte more than declared (its CRC that of the declared bytes), the
# second one byte less.
write(os.path.join(out, "sizes.zip"), [(info("over.bin"), body), (info("under.bin"), body), (info("fine.txt"), b"fine")])
set_sizes(os.path.join(out, "sizes.zip"), 0, len(body) - 1, zlib.crc32(body[:-1]))
set_sizes(os.path.join(out, "sizes.zip"), 1, len(body) + 1)

# For unpacking many entries at once: folders, a name given twice, a stored
# entry, a folder entry and a bad CRC.
batch = [(info("a/one.txt"), b"one"), (info("a/two.bin"), body), (info("b/c/three.txt"), b"three"),
         (info("a/one.txt"), b"one again"), (info("bad.txt"), body), (info("d/"), b""), (info("e.txt"), b"stored")]
batch[6][0].compress_type = zipfile.ZIP_STORED
warnings.filterwarnings("ignore", "Duplicate name")
write(os.path.join(out, "batch.zip"), batch)
local, central, _, _ = entry_offsets(os.path.join(out, "batch.zip"))[4]
patch(os.path.join(out, "batch.zip"), local + 14, 0x01)
patch(os.path.join(out, "batch.zip"), central + 16, 0x01)
