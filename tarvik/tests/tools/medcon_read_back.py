#!/usr/bin/python3
"""Reads an Interfile header with Debian's medcon and compares the pixel
values medcon finds with frames of the DICOM object the header came from.

Usage: medcon_read_back.py <dicom file> <interfile header> <frame>...

Frames are numbered from 1, in the order the header's image data should hold
them. medcon converts the header to DICOM in a scratch directory (with
negative pixels allowed); both objects are decoded with pydicom and compared
value by value. Exit status: 0 equal, 1 different (with a line saying how),
77 when medcon is not installed.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import pydicom


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    dicom_path, header, frames = sys.argv[1], sys.argv[2], [int(f) for f in sys.argv[3:]]
    medcon = shutil.which("medcon")
    if not medcon:
        print("medcon is not installed")
        return 77
    source = pydicom.dcmread(dicom_path)
    original = source.pixel_array.reshape(-1, source.Rows, source.Columns)
    expected = np.stack([original[f - 1] for f in frames]).astype(np.int64)

    with tempfile.TemporaryDirectory() as scratch:
        base = os.path.join(scratch, "read_back")
        run = subprocess.run([medcon, "-n", "-f", header, "-c", "dicom", "-o", base],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             universal_newlines=True, timeout=120)
        written = glob.glob(base + "*.dcm")
        if run.returncode != 0 or len(written) != 1:
            print("medcon could not read %s (status %d): %s" % (header, run.returncode,
                                                                  run.stdout.strip()))
            return 1
        read = pydicom.dcmread(written[0])
        values = read.pixel_array.astype(np.int64)
        slope = float(getattr(read, "RescaleSlope", 1) or 1)
        intercept = float(getattr(read, "RescaleIntercept", 0) or 0)
        values = np.rint(values * slope + intercept).astype(np.int64)
    values = values.reshape(-1, source.Rows, source.Columns) if values.size else values
    if values.shape != expected.shape:
        print("medcon read %s values, the frames hold %s" % (values.shape, expected.shape))
        return 1
    if not np.array_equal(values, expected):
        where = np.argwhere(values != expected)[0]
        print("medcon read %d at %s, frame %d holds %d" % (
            values[tuple(where)], tuple(where), frames[where[0]], expected[tuple(where)]))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
