#!/usr/bin/python3
"""Write the ACR-NEMA 2.0 test files of the acrnema library's tests.

The same content is written in each of the four byte orders, once with
16-bit and once with 8-bit pixel data, with group lengths (gggg,0000) for
every group and the length to end (0008,0001). The bytes are laid out here
directly, independently of the library:

    /usr/bin/python3 acrnema/tools/make_acr_samples.py acrnema/tests/data

With --brenlo <dir> it writes instead the converter's fixtures: one image
per modality (CT, MR, NM, CR, DR, US, none), 8- and 16-bit, signed, an odd
sample count, overlays, optional elements left out, ACR-NEMA 1.0, 32-bit
cells and text values ended by a zero byte and stray bytes, each in all four byte orders (<name>_type<order>.acr); and files the
converter must refuse (packed cells, compression, several frames, short
pixel data, two images back to back, no image: no or empty pixel data, no
rows or columns or a count of 0). With --output-case <file> <order> it
writes one larger CT image in that byte order, for the table of output cases.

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
    return message(content(bits), pixel_bytes(bits, order), order)


def image_pixels(samples, bits, order):
    """Samples (already in range) as the pixel data of the byte order:
    16-bit words in every order, 8-bit samples paired in words with a pad
    byte after an odd count, 32-bit numbers in the order's layout."""
    if bits == 32:
        return b"".join(u32(v & 0xFFFFFFFF, order) for v in samples)
    if bits == 16:
        return b"".join(u16(v & 0xFFFF, order) for v in samples)
    data = bytes(v & 0xFF for v in samples)
    if len(data) % 2:
        data += b"\0"
    if order in (0, 3):
        data = b"".join(data[i + 1:i + 2] + data[i:i + 1] for i in range(0, len(data), 2))
    return data


def message(elements, pixels, order):
    """One ACR-NEMA message: group lengths, the length to end, pixel data last."""
    groups = {}
    for group, element, kind, value in elements:
        groups.setdefault(group, []).append(
            element_bytes(group, element, encode(kind, value, order), order))
    if pixels is not None:
        groups.setdefault(0x7FE0, []).append(element_bytes(0x7FE0, 0x0010, pixels, order))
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


def samples_of(count, bits, signed):
    if bits == 8:
        return [(i * 37 + 5) & 0xFF for i in range(count)]
    if bits == 32:
        values = [(i * 2654435761 + 17) & 0xFFFFFFFF for i in range(count)]
        return [v - (1 << 32) if signed and v >= 1 << 31 else v for v in values]
    values = [(i * 1021 + 7) & 0xFFF for i in range(count)]
    return [v - 2048 for v in values] if signed else values


def converter_image(modality, bits=16, signed=False, rows=5, columns=4, version="ACR-NEMA 2.0",
                    optional=True, overlays="", photometric="MONOCHROME2 ", extra=()):
    stored = {8: 8, 16: 12, 32: 32}.get(bits, bits)
    elements = [(0x0008, 0x0010, "T", version.ljust(len(version) + len(version) % 2))]
    if optional:
        elements += [
            (0x0008, 0x0020, "T", "1996.05.24"),
            (0x0008, 0x0030, "T", "12:30:45"),
            (0x0008, 0x0070, "T", "VELMOR"),
            (0x0008, 0x0090, "T", "Doe^Jane"),
            (0x0010, 0x0010, "T", "Doe^John"),
            (0x0010, 0x0020, "T", "12345678"),
            (0x0010, 0x0030, "T", "1950.01.01"),
            (0x0010, 0x0040, "T", "M "),
            (0x0020, 0x0010, "T", "42"),
            (0x0020, 0x0011, "T", "3 "),
            (0x0020, 0x0013, "T", "7 "),
            (0x0020, 0x0020, "T", "L\\F "),
            (0x0028, 0x0030, "T", "0.5\\0.25"),
        ]
    if modality is not None:
        elements.append((0x0008, 0x0060, "T", modality.ljust(len(modality) + len(modality) % 2)))
    elements += [
        (0x0008, 0x0040, "BI", [258]),               # retired in DICOM
        (0x0009, 0x0010, "RAW", list(b"VELMOR  ")),  # a private creator
        (0x0009, 0x1010, "RAW", [1, 2, 3, 4, 5, 6]),  # unknown to both dictionaries
        (0x0028, 0x0002, "BI", [1]),
        (0x0028, 0x0004, "T", photometric),
        (0x0028, 0x0010, "BI", [rows]),
        (0x0028, 0x0011, "BI", [columns]),
        (0x0028, 0x0100, "BI", [bits]),
        (0x0028, 0x0101, "BI", [stored]),
        (0x0028, 0x0102, "BI", [stored - 1]),
        (0x0028, 0x0103, "BI", [1 if signed else 0]),
    ]
    if overlays == "data only":
        # Overlay groups that hold nothing but their data.
        elements += [(0x6000, 0x3000, "BI", [0x0F0A] * 2), (0x6002, 0x3000, "BI", [0x1234] * 2)]
    elif overlays == "whole":
        elements += overlay(0x6000, rows, columns, [1, 1], [0x0F0A, 0x0001])
    # An extra element of a tag already listed takes its place.
    for tag_and_value in extra:
        at = [i for i, e in enumerate(elements) if e[:2] == tag_and_value[:2]]
        if at:
            elements[at[0]] = tag_and_value
        else:
            elements.append(tag_and_value)
    samples = samples_of(rows * columns, bits, signed)
    return elements, samples, bits


CT_EXTRA = [(0x0018, 0x0050, "T", "2.5 "), (0x0018, 0x0060, "T", "120 "),
            (0x0020, 0x0012, "T", "1 "),
            (0x0018, 0x0020, "T", "SE"),
            (0x0020, 0x0030, "T", "1\\2\\3 "), (0x0020, 0x0035, "T", "1\\0\\0\\0\\1\\0 "),
            (0x0028, 0x1050, "T", "40"), (0x0028, 0x1051, "T", "400 "),
            (0x0028, 0x1052, "T", "-1024 "), (0x0028, 0x1053, "T", "1 ")]
MR_EXTRA = [(0x0008, 0x0008, "T", "ORIGINAL\\PRIMARY\\OTHER"),
            (0x0018, 0x0050, "T", "5 "), (0x0018, 0x0020, "T", "SE"), (0x0018, 0x0091, "T", "1 "),
            (0x0018, 0x0080, "T", "500 "), (0x0018, 0x0081, "T", "20"),
            (0x0018, 0x0087, "T", "1.5 "),
            (0x0020, 0x0030, "T", "0\\0\\0 "), (0x0020, 0x0035, "T", "1\\0\\0\\0\\1\\0 ")]

# Text values ended by a zero byte and followed by stray bytes, as medcon
# writes them, or by padding only (zero bytes, a blank); a UI value padded
# with its own zero byte.
ZERO_EXTRA = CT_EXTRA + [(0x0020, 0x0013, "T", "1\0know"), (0x0010, 0x0010, "T", "Doe^John\0\0"),
                         (0x0010, 0x0040, "T", "M\0"), (0x0008, 0x1030, "T", "HEAD\0x"),
                         (0x0008, 0x0080, "T", "HOSP\0 "),
                         (0x0020, 0x0052, "T", "1.2.3\0"), (0x0020, 0x0200, "T", "1.2.34\0xyz")]

CONVERTER_IMAGES = {
    "ct16": dict(modality="CT", signed=True, overlays="whole", extra=CT_EXTRA),
    "mr16": dict(modality="MR", extra=MR_EXTRA),
    "nm8odd": dict(modality="NM", bits=8, rows=5, columns=3, overlays="whole"),
    "cr16mono1": dict(modality="CR", photometric="MONOCHROME1 "),
    "dr16": dict(modality="DR"),
    "us8": dict(modality="US", bits=8, rows=4, columns=6),
    "none16": dict(modality=None, optional=False),
    "ct16v1": dict(modality="CT  ", version="ACR-NEMA 1.0", signed=True, extra=CT_EXTRA),
    "ot32": dict(modality="OT", bits=32, signed=True, rows=3, columns=3),
    "ct16zero": dict(modality="CT", signed=True, extra=ZERO_EXTRA),
}


def refused_files(out_dir):
    """Files the converter must refuse, in byte order 2, with why."""
    def write(name, data):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    elements, samples, _ = converter_image("CT", bits=16)
    packed = [e for e in elements if e[:2] != (0x0028, 0x0100)] + [(0x0028, 0x0100, "BI", [12])]
    write("refuse_packed12.acr", message(packed, image_pixels(samples, 16, 2)[:30], 2))
    compressed = elements + [(0x0028, 0x0060, "T", "HUFF")]
    write("refuse_compressed.acr", message(compressed, image_pixels(samples, 16, 2), 2))
    frames = elements + [(0x0028, 0x0008, "T", "2 ")]
    write("refuse_frames.acr", message(frames, image_pixels(samples, 16, 2) * 2, 2))
    write("refuse_short.acr", message(elements, image_pixels(samples, 16, 2)[:-2], 2))
    one = message(elements, image_pixels(samples, 16, 2), 2)
    write("refuse_two_images.acr", one + one)
    # No image: no pixel data, empty pixel data, no size or a size of 0.
    write("refuse_no_pixels.acr", message(elements, None, 2))
    write("refuse_empty_pixels.acr", message(elements, b"", 2))
    for element, name in ((0x0010, "rows"), (0x0011, "columns")):
        without = [e for e in elements if e[:2] != (0x0028, element)]
        write("refuse_no_%s.acr" % name, message(without, image_pixels(samples, 16, 2), 2))
        zero = without + [(0x0028, element, "BI", [0])]
        write("refuse_zero_%s.acr" % name, message(zero, image_pixels(samples, 16, 2)[:32], 2))
    # NONE is no compression: converted.
    plain = elements + [(0x0028, 0x0060, "T", "NONE")]
    write("accept_none_compression.acr", message(plain, image_pixels(samples, 16, 2), 2))


def converter_fixtures(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, settings in CONVERTER_IMAGES.items():
        elements, samples, bits = converter_image(**settings)
        for order in range(4):
            path = os.path.join(out_dir, "%s_type%d.acr" % (name, order))
            with open(path, "wb") as f:
                f.write(message(elements, image_pixels(samples, bits, order), order))
    refused_files(out_dir)


def output_case_image(path, order):
    """A CT image whose pixel data (8 x 8 16-bit samples) outgrow the 64-byte
    file size limit of the table of output cases."""
    elements, samples, bits = converter_image("CT", signed=True, rows=8, columns=8, extra=CT_EXTRA)
    with open(path, "wb") as f:
        f.write(message(elements, image_pixels(samples, bits, order), order))


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--brenlo":
        converter_fixtures(sys.argv[2])
        return
    if len(sys.argv) > 3 and sys.argv[1] == "--output-case":
        output_case_image(sys.argv[2], int(sys.argv[3]))
        return
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out_dir, exist_ok=True)
    for bits in (16, 8):
        for order in range(4):
            name = os.path.join(out_dir, "sample%d_type%d.acr" % (bits, order))
            with open(name, "wb") as f:
                f.write(build(bits, order))


if __name__ == "__main__":
    main()
