#!/usr/bin/python3
"""Canonical dump of a DICOM file as pydicom reads it.

Used as the independent reference of the reader tests: the C++ side prints the
same dump from our element tree and the two are compared line by line.

One line per element, siblings in tag order (items keep their order):
  <depth> <GGGG,EEEE> V <length> <hex or hash>   a value, bytes in host order
  <depth> <GGGG,EEEE> SQ <items>                  a sequence with items
  <depth> ITEM <n>                                item n (from 1), then its elements
  <depth> <GGGG,EEEE> PIXEL rows=.. columns=.. frames=.. bits=.. frame_length=..
                            pieces=.. total=.. crc=..   pixel data (7FE0,0010); crc is
                            the CRC-32 of the pixel bytes (of the fragments, in order,
                            for encapsulated data)
An empty sequence prints as an empty value (V 0). Values of up to 64 bytes
print in full; longer ones as the first 32 bytes and a 64-bit FNV-1a hash.
A file pydicom cannot read prints one line "ERROR <reason>".

Usage: pydicom_dump.py <file>
"""
import io
import struct
import sys
import warnings
import zlib

import pydicom
from pydicom import config
from pydicom.datadict import dictionary_VR
from pydicom.dataelem import RawDataElement
from pydicom.encaps import generate_pixel_data_fragment, get_frame_offsets
from pydicom.filebase import DicomBytesIO
from pydicom.filereader import read_dataset
from pydicom.filewriter import write_data_element
from pydicom.sequence import Sequence
from pydicom.values import convert_SQ

PIXEL_DATA = 0x7FE00010
ITEM_TAG = b"\xfe\xff\x00\xe0"
SWAP = {"US": 2, "SS": 2, "OW": 2, "AT": 2, "UL": 4, "SL": 4, "FL": 4, "OL": 4,
        "OF": 4, "FD": 8, "OD": 8, "SV": 8, "UV": 8, "OV": 8}


def fnv1a(data):
    h = 0xcbf29ce484222325
    for b in data:
        h ^= b
        h = (h * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def value_text(data):
    if len(data) <= 64:
        return data.hex()
    return "%s..%016x" % (data[:32].hex(), fnv1a(data))


def swapped(data, vr):
    width = SWAP.get(vr, 0)
    if width < 2:
        return data
    out = bytearray(data)
    for at in range(0, len(out) - width + 1, width):
        out[at:at + width] = out[at:at + width][::-1]
    return bytes(out)


def number(ds, tag, default=0):
    try:
        elem = ds[tag]
        value = elem.value
        if value is None or value == "" or value == b"":
            return default
        if isinstance(value, (list, tuple, pydicom.multival.MultiValue)):
            value = value[0]
        return int(value)
    except Exception:
        return default


def pixel_line(ds, raw_value, undefined):
    rows = number(ds, 0x00280010)
    columns = number(ds, 0x00280011)
    bits = number(ds, 0x00280100)
    samples = number(ds, 0x00280002, 1) or 1
    frames = number(ds, 0x00280008, 1)
    if frames < 1:
        frames = 1
    photometric = str(ds.get("PhotometricInterpretation", "")).strip()
    if not undefined and samples == 3 and photometric in ("YBR_FULL_422", "YBR_PARTIAL_422"):
        samples = 2  # native 4:2:2 stores one chrominance pair per two pixels
    frame_length = (rows * columns * samples * bits + 7) // 8
    data = raw_value or b""
    if undefined:
        fp = DicomBytesIO(data)
        fp.is_little_endian = True
        get_frame_offsets(fp)
        fragments = list(generate_pixel_data_fragment(fp))
        pieces = len(fragments)
        total = sum(len(f) for f in fragments)
        crc = 0
        for f in fragments:
            crc = zlib.crc32(f, crc)
    else:
        pieces = frames if frame_length else 1
        total = len(data)
        crc = zlib.crc32(data)
    return ("PIXEL rows=%d columns=%d frames=%d bits=%d frame_length=%d pieces=%d total=%d crc=%08x"
            % (rows, columns, frames, bits, frame_length, pieces, total, crc))


def try_items(data):
    """pydicom's own sequence parser on bytes that start with an item."""
    if len(data) < 8 or not data.startswith(ITEM_TAG):
        return None
    try:
        seq = convert_SQ(data, True, True)
    except Exception:
        return None
    return seq


def dump_dataset(ds, depth, out, extra=None):
    elems = []
    for tag in ds.keys():
        elems.append((int(tag), ds, tag))
    for d in extra or []:
        for tag in d.keys():
            elems.append((int(tag), d, tag))
    elems.sort(key=lambda e: e[0])
    for key, owner, tag in elems:
        dump_element(owner, tag, key, depth, out)


def dump_sequence(seq, key, depth, out):
    if len(seq) == 0:
        out.append("%d %04X,%04X V 0 " % (depth, key >> 16, key & 0xFFFF))
        return
    out.append("%d %04X,%04X SQ %d" % (depth, key >> 16, key & 0xFFFF, len(seq)))
    for n, item in enumerate(seq, 1):
        out.append("%d ITEM %d" % (depth + 1, n))
        dump_dataset(item, depth + 2, out)


def dump_element(ds, tag, key, depth, out):
    raw = ds.get_item(tag)
    head = "%d %04X,%04X" % (depth, key >> 16, key & 0xFFFF)
    if isinstance(raw, RawDataElement):
        vr = raw.VR
        if key == PIXEL_DATA:
            out.append(head + " " + pixel_line(ds, raw.value, raw.length == 0xFFFFFFFF))
            return
        if vr is None:
            try:
                vr = dictionary_VR(tag)
            except KeyError:
                vr = "UN"
        # A value of unknown VR and defined length read in implicit VR stays
        # bytes, whatever they look like: only an undefined length makes it a
        # sequence (pydicom parses one that starts like an item, DCMTK keeps
        # its bytes).
        opaque = raw.is_implicit_VR and vr == "UN" and raw.length != 0xFFFFFFFF
        elem = None if opaque else ds[tag]  # pydicom's conversion decides sequences
        if elem is not None and elem.VR == "SQ" and isinstance(elem.value, Sequence):
            dump_sequence(elem.value, key, depth, out)
            return
        data = raw.value or b""
        if not raw.is_little_endian:
            data = swapped(data, raw.VR or vr.split(" ")[0])
        out.append("%s V %d %s" % (head, len(data), value_text(data)))
        return
    # Already converted by the reader: sequences of undefined length.
    if raw.VR == "SQ" or isinstance(raw.value, Sequence):
        dump_sequence(raw.value, key, depth, out)
        return
    if key == PIXEL_DATA:
        out.append(head + " " + pixel_line(ds, raw.value, raw.is_undefined_length))
        return
    data = encoded(raw)
    out.append("%s V %d %s" % (head, len(data), value_text(data)))


def encoded(elem):
    """Value bytes (little endian) of an element pydicom already converted."""
    fp = DicomBytesIO()
    fp.is_little_endian = True
    fp.is_implicit_VR = False
    write_data_element(fp, elem)
    data = fp.getvalue()
    header = 12 if data[4:6] in (b"OB", b"OD", b"OF", b"OL", b"OV", b"OW", b"SQ", b"SV",
                                 b"UC", b"UN", b"UR", b"UT", b"UV") else 8
    return data[header:]


def read_meta(path):
    """The file meta group as raw elements, read with pydicom's data set reader."""
    with open(path, "rb") as f:
        head = f.read(132)
        if head[128:132] == b"DICM":
            f.seek(132)
        elif head[:4] == b"DICM":
            f.seek(4)
        else:
            return None
        return read_dataset(f, False, True, stop_when=lambda tag, vr, length: tag.group != 2)


def main():
    warnings.simplefilter("ignore")
    config.settings.reading_validation_mode = 0 if hasattr(config.settings, "reading_validation_mode") else None
    path = sys.argv[1]
    out = []
    try:
        ds = pydicom.dcmread(path, force=True)
        if len(ds.keys()) == 0 and len(ds.file_meta.keys()) == 0:
            raise ValueError("no elements")
        meta = read_meta(path)
        dataset = pydicom.Dataset()
        for tag in ds.keys():
            if (int(tag) >> 16) != 2:
                dataset._dict[tag] = ds._dict[tag]
        dump_dataset(dataset, 0, out, [meta] if meta is not None else [ds.file_meta])
    except Exception as error:  # pydicom refuses the file
        print("ERROR %s" % str(error).replace("\n", " ")[:200])
        return 0
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
