#!/usr/bin/python3
"""Write the ACR-NEMA 2.0 test files of the acrnema library's tests.

The same content is written in each of the four byte orders, once with
16-bit and once with 8-bit pixel data, with group lengths (gggg,0000) for
every group and the length to end (0008,0001). The bytes are laid out here
directly, independently of the library:

    /usr/bin/python3 acrnema/tools/make_acr_samples.py acrnema/tests/data

Byte-order types (H/L high and low byte of a 16-bit number, B3..B0 the bytes
of a 32-bit number, in file order):
    0: H L, B3 B2 B1 B0     1: L H, B2 B3 B0 B1
    2: L H, B0 B1 B2 B3     3: H L, B1 B0 B3 B2
Pixel data is a run of 16-bit words in every order: 8-bit samples travel in
pairs, so types 0 and 3 hold each pair of samples swapped.
"""
import os
import struct
import sys

# Value kinds: "BI" 16-bit numbers, "BD" one 32-bit number, "T" text (AT/AN),
# "RAW" bytes of a tag the dictionary does not know.


def u16(value, order):
    hi, lo = (value >> 8) & 0xFF, value & 0xFF
    return bytes([hi, lo]) if order in (0, 3) else bytes([lo, hi])


def u32(value, order):
    b3, b2, b1, b0 = ((value >> s) & 0xFF for s in (24, 16, 8, 0))
    return bytes({0: [b3, b2, b1, b0], 1: [b2, b3, b0, b1],
                  2: [b0, b1, b2, b3], 3: [b1, b0, b3, b2]}[order])


def encode(kind, value, order):
    if kind == "BI":
        return b"".join(u16(v & 0xFFFF, order) for v in value)
    if kind == "BD":
        return u32(value, order)
    if kind == "T":
        assert len(value) % 2 == 0
        return value.encode("ascii")
    return bytes(value)


def overlay(group, rows, columns, origin, data):
    return [
        (group, 0x0010, "BI", [rows]),
        (group, 0x0011, "BI", [columns]),
        (group, 0x0040, "T", "G "),
        (group, 0x0050, "BI", origin),
        (group, 0x0100, "BI", [1]),
        (group, 0x0102, "BI", [0]),
        (group, 0x3000, "BI", data),
    ]


def content(bits):
    rows, columns = 4, 3
    elements = [
        (0x0008, 0x0010, "T", "ACR-NEMA 2.0"),
        (0x0008, 0x0020, "T", "1996.05.24"),
        (0x0008, 0x0030, "T", "12:30:45"),
        (0x0008, 0x0040, "BI", [258]),
        (0x0008, 0x0060, "T", "NM"),
        (0x0008, 0x0070, "T", "VELMOR"),
        (0x0008, 0x1030, "T", "ODD "),
        (0x0009, 0x0010, "RAW", [1, 2, 3, 4, 5, 6]),
        (0x0010, 0x0010, "T", "Doe^John"),
        (0x0010, 0x0020, "T", "12345678"),
        (0x0018, 0x0050, "T", "2.5 "),
        (0x0018, 0x6030, "BD", 0x01020304),
        (0x0020, 0x0010, "T", "42"),
        (0x0020, 0x0013, "T", "7 "),
        (0x0020, 0x0030, "T", "1\\2\\3 "),
        (0x0028, 0x0002, "BI", [1]),
        (0x0028, 0x0004, "T", "MONOCHROME2 "),
        (0x0028, 0x0010, "BI", [rows]),
        (0x0028, 0x0011, "BI", [columns]),
        (0x0028, 0x0030, "T", "1.5\\1.5 "),
        (0x0028, 0x0100, "BI", [bits]),
        (0x0028, 0x0101, "BI", [12 if bits == 16 else 8]),
        (0x0028, 0x0102, "BI", [11 if bits == 16 else 7]),
        (0x0028, 0x0103, "BI", [0]),
        (0x0028, 0x1050, "T", "100\\200 "),
    ]
    elements += overlay(0x6000, rows, columns, [1, -1], [0x0F0A])
    elements += overlay(0x6002, rows, columns, [-300, 2], [0x1234])
    return elements


def pixel_bytes(bits, order):
    count = 4 * 3
    if bits == 16:
        return b"".join(u16((i * 1021 + 7) & 0xFFFF, order) for i in range(count))
    samples = bytes((i * 37 + 5) & 0xFF for i in range(count))
    if order in (0, 3):
        samples = b"".join(samples[i + 1:i + 2] + samples[i:i + 1]
                           for i in range(0, len(samples), 2))
    return samples


def element_bytes(group, element, payload, order, length=None):
    return u16(group, order) + u16(element, order) + \
        u32(len(payload) if length is None else length, order) + payload


def build(bits, order):
    # Encoded data elements grouped by group number, pixel data last.
    groups = {}
    for group, element, kind, value in content(bits):
        groups.setdefault(group, []).append(
            element_bytes(group, element, encode(kind, value, order), order))
    pixels = pixel_bytes(bits, order)
    groups[0x7FE0] = [element_bytes(0x7FE0, 0x0010, pixels, order)]

    # Walk from the last group to the first, as the bytes to the end grow.
    out = []
    to_end = 0
    for group in sorted(groups, reverse=True):
        data = b"".join(groups[group])
        group_length = len(data)
        to_end += len(data)
        head = b""
        if group == 0x0008:
            head = element_bytes(group, 0x0001, u32(to_end, order), order)
            group_length += len(head)
            to_end += len(head)
        length = element_bytes(group, 0x0000, u32(group_length, order), order)
        to_end += len(length)
        out.insert(0, length + head + data)
    return b"".join(out)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out_dir, exist_ok=True)
    for bits in (16, 8):
        for order in range(4):
            name = os.path.join(out_dir, "sample%d_type%d.acr" % (bits, order))
            with open(name, "wb") as f:
                f.write(build(bits, order))


if __name__ == "__main__":
    main()
