#!/usr/bin/python3
"""Checks DICOM files written by brenlo against their ACR-NEMA inputs, with
readers independent of the toolkit: the ACR-NEMA words are decoded here,
the DICOM files are read by pydicom after DCMTK's dcmconv +te.

    check_conversion.py pixels <acr> <dicom>
        the DICOM samples equal the ACR-NEMA samples
    check_conversion.py same <dicom>...
        the files hold the same element values, apart from the transfer
        syntax, group lengths, UIDs made per run and the pixel bytes'
        encoding (pixels are checked by "pixels")
    check_conversion.py identity <sop class uid> <dicom>...
        SOP class as expected in (0002,0002) and (0008,0016), (0002,0003)
        equal to (0008,0018), valid UIDs, all distinct over the files
    check_conversion.py uids <dicom>
        prints the study, series and SOP instance UIDs

Prints what differs and exits 1, or exits 0.
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy
import pydicom

# file[i] holds byte LAYOUT[order][i] of a 32-bit number (byte 0 the lowest).
LAYOUT = {0: [3, 2, 1, 0], 1: [2, 3, 0, 1], 2: [0, 1, 2, 3], 3: [1, 0, 3, 2]}
UID = re.compile(r"^(0|[1-9][0-9]*)(\.(0|[1-9][0-9]*))*$")


def acr_order(data):
    # The first element is a group length: its length field holds 4.
    for order, layout in LAYOUT.items():
        if data[4 + layout.index(0)] == 4 and sum(data[4:8]) == 4:
            return order
    raise ValueError("byte order not detectable")


def u16(b, order):
    return (b[0] << 8 | b[1]) if order in (0, 3) else (b[1] << 8 | b[0])


def u32(b, order):
    return sum(b[i] << (8 * LAYOUT[order][i]) for i in range(4))


def acr_elements(path):
    """The first message's elements: {(group, element): raw bytes}."""
    data = open(path, "rb").read()
    order = acr_order(data)
    elements, at = {}, 0
    while at + 8 <= len(data):
        group, element = u16(data[at:at + 2], order), u16(data[at + 2:at + 4], order)
        length = u32(data[at + 4:at + 8], order)
        if (group, element) in elements:
            break
        elements[(group, element)] = data[at + 8:at + 8 + length]
        at += 8 + length
    return elements, order


def acr_samples(path):
    elements, order = acr_elements(path)
    number = lambda tag, default: u16(elements[tag], order) if tag in elements else default
    rows, columns = number((0x0028, 0x0010), 2), number((0x0028, 0x0011), 1)
    bits, signed = number((0x0028, 0x0100), 16), number((0x0028, 0x0103), 0)
    pixels = elements[(0x7FE0, 0x0010)]
    count = rows * columns
    if bits == 8:
        samples = []
        for i in range(0, len(pixels) - 1, 2):
            word = u16(pixels[i:i + 2], order)
            samples += [word & 0xFF, word >> 8]
        values = numpy.array(samples[:count], dtype=numpy.uint8)
        return values.astype(numpy.int8) if signed else values
    if bits == 16:
        values = numpy.array([u16(pixels[2 * i:2 * i + 2], order) for i in range(count)], dtype=numpy.uint16)
        return values.astype(numpy.int16) if signed else values
    values = numpy.array([u32(pixels[4 * i:4 * i + 4], order) for i in range(count)], dtype=numpy.uint32)
    return values.astype(numpy.int32) if signed else values


def little_endian_copy(path, directory):
    target = os.path.join(directory, os.path.basename(path) + ".le.dcm")
    subprocess.run(["dcmconv", "+te", path, target], check=True, capture_output=True)
    return target


def check_pixels(acr, dicom):
    expected = acr_samples(acr)
    with tempfile.TemporaryDirectory() as directory:
        ds = pydicom.dcmread(little_endian_copy(dicom, directory))
        got = ds.pixel_array.ravel()
    if got.shape != expected.shape or not numpy.array_equal(got.astype(numpy.int64), expected.astype(numpy.int64)):
        return ["%s: samples %s, the ACR-NEMA file holds %s" % (dicom, got[:12].tolist(), expected[:12].tolist())]
    return []


# Made anew per run or per byte order.
PER_FILE = {(0x0002, 0x0000), (0x0002, 0x0003), (0x0002, 0x0010), (0x0008, 0x0018),
            (0x0020, 0x000D), (0x0020, 0x000E), (0x7FE0, 0x0010)}


def values_of(path):
    ds = pydicom.dcmread(path)
    out = {}
    for element in list(ds.file_meta) + list(ds):
        tag = (element.tag.group, element.tag.element)
        if tag in PER_FILE:
            continue
        value = element.value
        if isinstance(value, bytes) and element.VR == "OW" and not ds.is_little_endian:
            value = b"".join(value[i + 1:i + 2] + value[i:i + 1] for i in range(0, len(value), 2))
        # OB or OW is the writer's choice by byte order and cell size.
        out[tag] = ("OB/OW" if element.VR in ("OB", "OW") else element.VR, repr(value))
    return out


def check_same(paths):
    first = values_of(paths[0])
    problems = []
    for path in paths[1:]:
        other = values_of(path)
        for tag in sorted(set(first) | set(other)):
            if first.get(tag) != other.get(tag):
                problems.append("(%04X,%04X): %s in %s, %s in %s" % (tag + (first.get(tag), paths[0], other.get(tag), path)))
    return problems


def uids_of(path):
    ds = pydicom.dcmread(path)
    return [str(ds.StudyInstanceUID), str(ds.SeriesInstanceUID), str(ds.SOPInstanceUID)]


def check_identity(sop_class, paths):
    problems, seen = [], []
    for path in paths:
        ds = pydicom.dcmread(path)
        if ds.file_meta.MediaStorageSOPClassUID != sop_class or ds.SOPClassUID != sop_class:
            problems.append("%s: SOP class %s / %s, not %s" % (path, ds.file_meta.MediaStorageSOPClassUID,
                                                               ds.SOPClassUID, sop_class))
        if ds.file_meta.MediaStorageSOPInstanceUID != ds.SOPInstanceUID:
            problems.append("%s: (0002,0003) differs from (0008,0018)" % path)
        for uid in uids_of(path):
            if not UID.match(uid) or len(uid) > 64:
                problems.append("%s: invalid UID %r" % (path, uid))
            seen.append(uid)
    if len(set(seen)) != len(seen):
        problems.append("UIDs repeat: %s" % seen)
    return problems


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "uids":
        print(" ".join(uids_of(args[0])))
        return 0
    problems = {"pixels": lambda: check_pixels(*args), "same": lambda: check_same(args),
                "identity": lambda: check_identity(args[0], args[1:])}[command]()
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
