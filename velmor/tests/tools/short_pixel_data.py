#!/usr/bin/python3
"""Prints, one a line, those of the DICOM files named on the command line
whose native pixel data are shorter than their frames need (rows x columns x
samples x bits allocated, times the number of frames). Read by pydicom,
independently of the toolkit's reader."""
import sys
import warnings

import pydicom

warnings.simplefilter("ignore")

for path in sys.argv[1:]:
    try:
        ds = pydicom.dcmread(path, force=True)
        element = ds["PixelData"] if "PixelData" in ds else None
        if element is None or element.is_undefined_length:
            continue
        rows, columns, bits = int(ds.Rows), int(ds.Columns), int(ds.BitsAllocated)
    except Exception:
        continue
    samples = int(ds.get("SamplesPerPixel", 1) or 1)
    if samples == 3 and str(ds.get("PhotometricInterpretation", "")) in ("YBR_FULL_422", "YBR_PARTIAL_422"):
        samples = 2
    try:
        frames = max(int(ds.get("NumberOfFrames", 1) or 1), 1)
    except (TypeError, ValueError):
        frames = 1  # a number of frames that is no number counts one frame
    # Frames of bits that do not fill whole bytes may also run on unpadded.
    least = min((rows * columns * samples * bits + 7) // 8 * frames,
                (rows * columns * samples * bits * frames + 7) // 8)
    if len(element.value) < least:
        print(path)
