#!/usr/bin/python3
"""Checks frames handed out by the codec kernel against pydicom's pixel_array.

Reads a manifest of lines "<input>\t<raw file>" where the raw file holds the
frames from GetDecodedFrame one after the other, as the file lays them out
(planar configuration kept) in little-endian host order. Prints one line per
mismatch and exits 1 when there is any; inputs whose pixels pydicom cannot
decode are counted as skipped.

Usage: compare_frames.py <manifest>
"""
import sys
import warnings

import numpy as np
import pydicom

warnings.filterwarnings("ignore")


def expected_bytes(ds):
    arr = ds.pixel_array
    frames = int(getattr(ds, "NumberOfFrames", 1) or 1)
    spp = int(getattr(ds, "SamplesPerPixel", 1))
    arr = arr.reshape((frames, ds.Rows, ds.Columns, spp) if spp > 1 else (frames, ds.Rows, ds.Columns))
    if spp > 1 and int(getattr(ds, "PlanarConfiguration", 0)) == 1:
        arr = arr.transpose(0, 3, 1, 2)
    return np.ascontiguousarray(arr).astype(arr.dtype.newbyteorder("<")).tobytes()


def main():
    failures = checked = skipped = 0
    with open(sys.argv[1]) as manifest:
        for line in manifest:
            input_path, raw_path = line.rstrip("\n").split("\t")
            try:
                ds = pydicom.dcmread(input_path, force=True)
                if int(ds.BitsAllocated) == 1:
                    raise ValueError("bit-packed")
                if str(getattr(ds, "PhotometricInterpretation", "")).endswith("_422"):
                    # pydicom expands subsampled chroma; no byte-for-byte reference
                    raise ValueError("subsampled")
                want = expected_bytes(ds)
            except Exception:  # noqa: BLE001 - pydicom cannot decode it: no reference
                skipped += 1
                continue
            with open(raw_path, "rb") as f:
                got = f.read()
            checked += 1
            if got != want:
                failures += 1
                first = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), None)
                print("%s: frames differ (%d bytes against %d, first difference at %s)" % (
                    input_path, len(got), len(want), first))
    print("%d inputs checked, %d skipped, %d failed" % (checked, skipped, failures))
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
