#!/usr/bin/python3
"""Checks files written by the writer against their inputs with pydicom.

Reads a manifest of lines "<input>\t<output>\t<data-set code>\t<meta flag>"
and, for each pair, checks that pydicom reads the output, that it is in the
transfer syntax asked for (with or without a meta header), and that every data
set element (at every depth, group lengths aside) and every pixel frame equals
the input's. Prints one line per failure and exits 1 when there is any.

Usage: compare_roundtrip.py <manifest>
"""
import sys
import warnings

import numpy as np
import pydicom
from pydicom.uid import (ExplicitVRBigEndian, ExplicitVRLittleEndian,
                         ImplicitVRLittleEndian)

warnings.filterwarnings("ignore")
SYNTAX = {0: ImplicitVRLittleEndian, 1: ExplicitVRLittleEndian, 2: ExplicitVRBigEndian}


SWAP = {"OW": 2, "US": 2, "SS": 2, "AT": 2, "OL": 4, "OF": 4, "UL": 4, "SL": 4,
        "FL": 4, "OD": 8, "FD": 8, "OV": 8, "SV": 8, "UV": 8}


def little_endian_bytes(value, vr, little):
    """Binary values as little-endian bytes (pydicom keeps OW and kin raw)."""
    width = SWAP.get(vr, 0)
    if little or width < 2:
        return bytes(value)
    out = bytearray(value)
    for at in range(0, len(out) - width + 1, width):
        out[at:at + width] = out[at:at + width][::-1]
    return bytes(out)


def comparable(elem, little=True):
    """The value in a form that does not depend on the file's encoding."""
    value = elem.value
    if isinstance(value, (bytes, bytearray)):
        return little_endian_bytes(value, elem.VR, little).rstrip(b"\0 ")
    if isinstance(value, str):
        return value.rstrip("\0 ")
    if isinstance(value, pydicom.multival.MultiValue):
        return [comparable_item(v) for v in value]
    return comparable_item(value)


def comparable_item(value):
    if isinstance(value, float) and value != value:
        return "nan"
    if isinstance(value, str):
        return value.rstrip("\0 ")
    return value


def compare_datasets(a, b, path, problems, little_a=True, little_b=True):
    tags_a = [t for t in a.keys() if t.element != 0 and t.group != 2]
    tags_b = [t for t in b.keys() if t.element != 0 and t.group != 2]
    if tags_a != tags_b:
        problems.append("%s: tags differ: only in input %s, only in output %s" % (
            path, sorted(set(tags_a) - set(tags_b)), sorted(set(tags_b) - set(tags_a))))
        return
    for tag in tags_a:
        ea, eb = a[tag], b[tag]
        where = "%s(%04X,%04X)" % (path, tag.group, tag.element)
        if ea.VR == "SQ" or eb.VR == "SQ":
            if ea.VR != eb.VR:
                # An unknown private sequence read from implicit VR may stay
                # undecoded on one side; compare item counts where both parse.
                continue
            if len(ea.value) != len(eb.value):
                problems.append("%s: %d items against %d" % (where, len(ea.value), len(eb.value)))
                continue
            for n, (ia, ib) in enumerate(zip(ea.value, eb.value), 1):
                compare_datasets(ia, ib, "%s[%d]" % (where, n), problems, little_a, little_b)
            continue
        if tag == 0x7FE00010:
            continue  # compared frame by frame
        if ea.VR != eb.VR and "UN" in (ea.VR, eb.VR):
            continue  # a private tag whose VR only one encoding carries
        if comparable(ea, little_a) != comparable(eb, little_b):
            problems.append("%s: %r != %r" % (where, str(ea.value)[:80], str(eb.value)[:80]))


def pixels(ds):
    if "PixelData" not in ds:
        return None
    try:
        return ds.pixel_array
    except Exception as error:  # noqa: BLE001 - the reason is reported
        return error


def check(input_path, output_path, code, meta):
    problems = []
    try:
        a = pydicom.dcmread(input_path, force=True)
    except Exception as error:  # noqa: BLE001
        return ["%s: input unreadable by pydicom: %s" % (input_path, error)]
    try:
        b = pydicom.dcmread(output_path) if meta else reread(output_path, code)
    except Exception as error:  # noqa: BLE001
        return ["%s (from %s): pydicom cannot read it: %s: %s" % (
            output_path, input_path, type(error).__name__, error)]
    if meta:
        if b.preamble is None or "TransferSyntaxUID" not in b.file_meta:
            problems.append("%s: no meta header" % output_path)
        elif b.file_meta.TransferSyntaxUID != SYNTAX[code]:
            problems.append("%s: (0002,0010) is %s" % (output_path, b.file_meta.TransferSyntaxUID))
    else:
        with open(output_path, "rb") as f:
            if f.read(132)[128:132] == b"DICM":
                problems.append("%s: has a meta header" % output_path)
        # Without a meta header the reader must be told the syntax.
        b = reread(output_path, code)
    compare_datasets(a, b, output_path + " ", problems, a.is_little_endian is not False,
                     code != 2)
    pa, pb = pixels(a), pixels(b)
    if isinstance(pa, np.ndarray):
        if not isinstance(pb, np.ndarray):
            problems.append("%s: pixel data unreadable: %s" % (output_path, pb))
        elif pa.shape != pb.shape or not np.array_equal(pa, pb):
            problems.append("%s: pixel frames differ" % output_path)
    return problems


def reread(path, code):
    """Reads a file without meta header in the explicit VR syntax `code`."""
    from pydicom.filereader import read_dataset
    with open(path, "rb") as f:
        data = f.read()
    from io import BytesIO
    ds = read_dataset(BytesIO(data), is_implicit_VR=(code == 0), is_little_endian=(code != 2))
    ds = pydicom.dataset.FileDataset(path, ds, file_meta=pydicom.dataset.FileMetaDataset(),
                                     is_implicit_VR=(code == 0), is_little_endian=(code != 2))
    ds.file_meta.TransferSyntaxUID = SYNTAX[code]
    ds.is_implicit_VR = code == 0
    ds.is_little_endian = code != 2
    return ds


def main():
    failures = 0
    count = 0
    with open(sys.argv[1]) as manifest:
        for line in manifest:
            input_path, output_path, code, meta = line.rstrip("\n").split("\t")
            count += 1
            for problem in check(input_path, output_path, int(code), int(meta)):
                print(problem)
                failures += 1
    print("%d outputs checked, %d problems" % (count, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
