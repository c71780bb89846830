#!/usr/bin/python3
"""Writes chosen frames of a DICOM object, as pydicom decodes them, with
16-bit and 32-bit samples big-endian: what an Interfile image data file that
holds those frames in that order contains.

Usage: expected_frames.py <input.dcm> <output> <frame> [<frame> ...]
Frames are numbered from 1.
"""
import sys

import pydicom


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    ds = pydicom.dcmread(sys.argv[1])
    frames = int(getattr(ds, "NumberOfFrames", 1) or 1)
    pixels = ds.pixel_array.reshape((frames,) + (int(ds.Rows), int(ds.Columns)))
    big = pixels.dtype.newbyteorder(">")
    with open(sys.argv[2], "wb") as out:
        for word in sys.argv[3:]:
            out.write(pixels[int(word) - 1].astype(big).tobytes())


if __name__ == "__main__":
    main()
