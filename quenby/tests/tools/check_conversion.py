#!/usr/bin/python3
"""Checks a DICOM file that quenby made from an Interfile header against the
header's own image data, read independently with numpy.

Usage: check_conversion.py <output.dcm> <header> [options]
  --image-type T      third value of Image Type (ORIGINAL or DERIVED checked
                      from --derived)
  --derived           Image Type begins with DERIVED
  --pointer A,B,...   Frame Increment Pointer as element numbers of group 0054
                      in hex (10,20 is Energy Window Vector, Detector Vector)
  --count E=N         an element of group 0054 (hex) holding the count N
  --vector E=v1/v2/.. a vector of group 0054 (hex) and its values
  --source S.dcm      the DICOM object the header was made from (by tarvik):
                      each frame is found in it by its pixels, and every
                      vector of the pointer must hold the source frame's value
  --frames N          the output holds N frames
  --same-as S.dcm     the DICOM object the study was made from: frame n of the
                      output is its frame n, and the vectors of the pointer and
                      the counts of group 0054 it holds have its values

The header is read here with a few lines of Python: "key := value", keys
compared without '!', case and blanks. Exit status 0 when everything holds,
1 with a line saying what differs.
"""
import os
import re
import sys

import numpy as np
import pydicom


def header_values(path):
    values = {}
    with open(path, "rb") as f:
        for raw in f.read().split(b"\n"):
            line = raw.decode("latin-1").strip()
            if line.startswith(";") or ":=" not in line:
                continue
            key, value = line.split(":=", 1)
            key = re.sub(r"\s+", " ", key.strip().lstrip("!").strip().lower())
            key = re.sub(r"\s*\[\s*", "[", key)
            values.setdefault(key, value.strip())
            if key == "end of interfile":
                break
    return values


def data_frames(header, values, frames):
    folder = os.path.dirname(header)
    name = values["name of data file"].replace("\\", "/")
    path = os.path.join(folder, name)
    if not os.path.isfile(path) or ".." in name.split("/") or name.startswith("/"):
        path = os.path.join(folder, os.path.basename(name))
    columns = int(values["matrix size[1]"])
    rows = int(values["matrix size[2]"])
    width = int(values["number of bytes per pixel"])
    kind = values["number format"].lower()
    order = "<" if values.get("imagedata byte order", "BIGENDIAN").upper() == "LITTLEENDIAN" else ">"
    if "float" in kind:
        dtype = np.dtype(order + ("f8" if width == 8 else "f4"))
    else:
        dtype = np.dtype(order + ("i" if kind.startswith("signed") else "u") + str(width))
    offset = int(values.get("data offset in bytes") or 0)
    count = frames * rows * columns
    data = np.fromfile(path, dtype=dtype, count=count, offset=offset)
    return data.reshape(frames, rows, columns)


def fail(text):
    print(text)
    sys.exit(1)


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    output, header = sys.argv[1], sys.argv[2]
    options = sys.argv[3:]
    ds = pydicom.dcmread(output)
    values = header_values(header)
    frames = int(ds.NumberOfFrames)
    pixels = ds.pixel_array.reshape(frames, ds.Rows, ds.Columns)
    expected = data_frames(header, values, frames)
    if pixels.shape != expected.shape:
        fail("output frames %s, data file %s" % (pixels.shape, expected.shape))
    for n in range(frames):
        if not np.array_equal(pixels[n].astype(np.float64), expected[n].astype(np.float64)):
            fail("frame %d differs from image %d of the data file" % (n + 1, n + 1))
    width = int(values["number of bytes per pixel"])
    if ds.BitsAllocated != (8 if width == 1 else 16):
        fail("Bits Allocated %d for %d-byte samples" % (ds.BitsAllocated, width))

    pointer = [int(e) & 0xFFFF for e in (ds.get("FrameIncrementPointer") or [])] \
        if isinstance(ds.get("FrameIncrementPointer"), (list, pydicom.multival.MultiValue)) \
        else ([int(ds.FrameIncrementPointer) & 0xFFFF] if "FrameIncrementPointer" in ds else [])
    i = 0
    derived = False
    while i < len(options):
        option = options[i]
        if option == "--derived":
            derived = True
        elif option == "--image-type":
            i += 1
            if list(ds.ImageType)[2] != options[i]:
                fail("Image Type %s, not value 3 %s" % (list(ds.ImageType), options[i]))
        elif option == "--pointer":
            i += 1
            want = [int(e, 16) for e in options[i].split(",")]
            if pointer != want:
                fail("Frame Increment Pointer %s, not %s" % ([hex(e) for e in pointer], [hex(e) for e in want]))
        elif option == "--frames":
            i += 1
            if frames != int(options[i]):
                fail("%d frames, not %s" % (frames, options[i]))
        elif option == "--count":
            i += 1
            element, count = options[i].split("=")
            tag = (0x0054, int(element, 16))
            if tag not in ds or int(ds[tag].value) != int(count):
                fail("(0054,%s) is %s, not %s" % (element, ds[tag].value if tag in ds else "absent", count))
        elif option == "--vector":
            i += 1
            element, want = options[i].split("=")
            tag = (0x0054, int(element, 16))
            have = list(ds[tag].value) if tag in ds else None
            if have != [int(v) for v in want.split("/")]:
                fail("(0054,%s) is %s, not %s" % (element, have, want))
        elif option == "--source":
            i += 1
            check_source(ds, pixels, pydicom.dcmread(options[i]), pointer)
        elif option == "--same-as":
            i += 1
            check_same_as(ds, pixels, pydicom.dcmread(options[i]), pointer)
        else:
            raise SystemExit("unknown option " + option)
        i += 1
    first = list(ds.ImageType)[0]
    if first != ("DERIVED" if derived else "ORIGINAL"):
        fail("Image Type begins with %s" % first)
    return 0


def check_source(ds, pixels, source, pointer):
    count = int(getattr(source, "NumberOfFrames", 1) or 1)
    original = source.pixel_array.reshape(count, source.Rows, source.Columns)
    for n in range(pixels.shape[0]):
        matches = [k for k in range(count) if np.array_equal(original[k], pixels[n])]
        if len(matches) != 1:
            fail("frame %d matches %d frames of the source" % (n + 1, len(matches)))
        k = matches[0]
        for element in pointer:
            tag = (0x0054, element)
            if tag not in source:
                continue
            source_values = source[tag].value
            source_values = list(source_values) if isinstance(source_values, (list, pydicom.multival.MultiValue)) \
                else [source_values]
            if k >= len(source_values):
                continue
            mine = ds[tag].value
            mine = list(mine) if isinstance(mine, (list, pydicom.multival.MultiValue)) else [mine]
            if mine[n] != source_values[k]:
                fail("frame %d (source frame %d): (0054,%04x) is %d, the source's %d"
                     % (n + 1, k + 1, element, mine[n], source_values[k]))


# Number of Energy Windows, Detectors, Phases, R-R Intervals, Time Slots,
# Slices and Time Slices.
COUNTS = [0x0011, 0x0021, 0x0031, 0x0061, 0x0071, 0x0081, 0x0101]


def values_of(element):
    value = element.value
    return list(value) if isinstance(value, (list, pydicom.multival.MultiValue)) else [value]


def check_same_as(ds, pixels, source, pointer):
    count = int(getattr(source, "NumberOfFrames", 1) or 1)
    original = source.pixel_array.reshape(count, source.Rows, source.Columns)
    if pixels.shape != original.shape:
        fail("output frames %s, source frames %s" % (pixels.shape, original.shape))
    for n in range(count):
        if not np.array_equal(pixels[n], original[n]):
            fail("frame %d differs from the source's frame %d" % (n + 1, n + 1))
    for element in pointer + COUNTS:
        tag = (0x0054, element)
        if tag not in source:
            continue
        mine = values_of(ds[tag]) if tag in ds else None
        if mine != values_of(source[tag]):
            fail("(0054,%04x) is %s, the source's %s" % (element, mine, values_of(source[tag])))


if __name__ == "__main__":
    sys.exit(main())
