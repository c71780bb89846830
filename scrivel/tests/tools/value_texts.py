#!/usr/bin/python3
"""The display text of every element of a DICOM file, from pydicom's reading.

The independent reference of the value text tests: pydicom finds each
element's bytes (byte order, nesting, undefined lengths); this script turns
them into the text a script must see, by the VR the data dictionary gives for
the tag. One line per element, in file order:
  <path> TAB <status> TAB <text as hexadecimal bytes>
where the path is GGGG,EEEE, and inside sequences <sequence path>/<item
number from 1>/GGGG,EEEE. Sequences themselves and items print no line.
Status 1 is an element without value, 0 any other.

Usage: value_texts.py <file>
"""
import os
import struct
import sys
import warnings

import pydicom
from pydicom.datadict import dictionary_is_retired, dictionary_VM, dictionary_VR
from pydicom.dataelem import RawDataElement
from pydicom.sequence import Sequence

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "..", "velmor", "tests", "tools"))
from pydicom_dump import encoded, read_meta, swapped, try_items  # noqa: E402

PIXEL_TEXT = b"Pixel Data. You can not edit this tag."
SEQUENCE_TEXT = b"SQ tag. Click double to view the items of sequence!"
TEXT_VRS = {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT", "PN", "SH", "ST", "TM", "UI",
            "UT", "UC", "UR"}
NUMBER_FORMATS = {"US": "<H", "SS": "<h", "SL": "<i", "UL": "<I", "FL": "<f", "FD": "<d",
                  "AT": "<HH", "XS": "<H", "XU": "<H"}


def is_private_group(group):
    return group & 1 and 0x0008 < group < 0xFFFF


def shown_as(tag, signed=False):
    """How the value of a tag shows: a VR class of the display table. A "US or
    SS" element is SS when the Pixel Representation of its level, or of the
    nearest level above, is not 0."""
    group, element = tag >> 16, tag & 0xFFFF
    try:
        vr = dictionary_VR(tag)
        retired = dictionary_is_retired(tag)
        vm = dictionary_VM(tag)
    except KeyError:
        if element == 0:
            return "UL"
        if is_private_group(group) and 0x10 <= element <= 0xFF:
            return "TEXT"  # private creator (LO)
        return "HEX"  # outside the dictionary
    if retired:
        return "HEX"
    if vr == "US or SS" and vm == "3":
        return "XU"
    if vr == "US or SS":
        return "SS" if signed else "US"
    if vr in ("US or SS or OW", "US or OW"):
        return "XS"
    if vr in ("OB or OW", "OW or OB"):
        return "HEX"
    if vr in TEXT_VRS:
        return "TEXT"
    if vr in NUMBER_FORMATS or vr == "SQ":
        return vr
    if vr in ("NONE", ""):
        return "NONE"
    return "HEX"  # OB, OW and the later binary VRs


def real_text(value, pack):
    """"%f" when it reads back as the same value, else the shortest text."""
    fixed = "%f" % value
    if value != value:
        return fixed
    if len(fixed) <= 255 and struct.pack(pack, float(fixed)) == struct.pack(pack, value):
        return fixed
    if pack == "<f":
        import numpy
        return repr(numpy.float32(value)).replace("np.float32(", "").rstrip(")")
    return repr(value)


def number_texts(kind, data):
    fmt = NUMBER_FORMATS[kind]
    size = struct.calcsize(fmt)
    count = len(data) // size
    if kind == "XU":
        count = min(count, 3)
    texts = []
    for i in range(count):
        values = struct.unpack_from(fmt, data, i * size)
        if kind == "AT":
            texts.append("%04X%04X" % values)
        elif kind in ("FL", "FD"):
            texts.append(real_text(values[0], fmt))
        else:
            texts.append(str(values[0]))
    return "\\".join(texts).encode("ascii")


def display_text(tag, data, signed=False):
    """Status and text of a value given as its bytes in host (little-endian) order."""
    if len(data) == 0:
        return 1, b""
    if tag == 0x7FE00010:
        return 0, PIXEL_TEXT
    kind = shown_as(tag, signed)
    if kind == "HEX":
        return 0, "\\".join("%02X" % b for b in data).encode("ascii")
    if kind == "TEXT":
        return 0, data.split(b"\0", 1)[0]
    if kind == "SQ":
        return 0, SEQUENCE_TEXT
    if kind == "NONE":
        return 0, b""
    return 0, number_texts(kind, data)


def pixels_signed(ds, inherited):
    """Whether this level's Pixel Representation, or the inherited one, is signed."""
    if 0x00280103 not in ds:
        return inherited
    value = ds[0x00280103].value
    return bool(value[0] if isinstance(value, (list, tuple)) or type(value).__name__ == "MultiValue" else value)


def walk(ds, prefix, out, extra=None, signed=False):
    signed = pixels_signed(ds, signed)
    owners = [(int(tag), ds, tag) for tag in ds.keys()]
    for d in extra or []:
        owners += [(int(tag), d, tag) for tag in d.keys()]
    for key, owner, tag in sorted(owners, key=lambda e: e[0]):
        path = "%s%04X,%04X" % (prefix, key >> 16, key & 0xFFFF)
        raw = owner.get_item(tag)
        if isinstance(raw, RawDataElement):
            if key != 0x7FE00010:
                elem = owner[tag]
                if elem.VR == "SQ" and isinstance(elem.value, Sequence):
                    walk_items(elem.value, path, out, signed)
                    continue
            data = raw.value or b""
            if raw.is_implicit_VR and try_items(data) is not None:
                continue  # read as a sequence by some readers, as bytes by others
            if not raw.is_little_endian:
                vr = raw.VR or dictionary_VR(tag).split(" ")[0]
                data = swapped(data, vr)
        elif isinstance(raw.value, Sequence):
            walk_items(raw.value, path, out, signed)
            continue
        else:
            data = encoded(raw) if key != 0x7FE00010 else b"pixels"
        status, text = display_text(key, data, signed)
        out.append("%s\t%d\t%s" % (path, status, text.hex()))


def walk_items(sequence, path, out, signed):
    for n, item in enumerate(sequence, 1):
        walk(item, "%s/%d/" % (path, n), out, signed=signed)


def main():
    warnings.simplefilter("ignore")
    path = sys.argv[1]
    ds = pydicom.dcmread(path, force=True)
    meta = read_meta(path)
    dataset = pydicom.Dataset()
    for tag in ds.keys():
        if (int(tag) >> 16) != 2:
            dataset._dict[tag] = ds._dict[tag]
    out = []
    walk(dataset, "", out, [meta] if meta is not None else [ds.file_meta])
    sys.stdout.write("".join(line + "\n" for line in out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
