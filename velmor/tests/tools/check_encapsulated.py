#!/usr/bin/python3
"""Checks encapsulated files written by the writer, with pydicom (and PIL).

Each manifest line is "<mode>\t<input>\t<output>[\t<uid>]":
  same    the output keeps the input's transfer syntax and every fragment
          byte for byte, and its other elements equal the input's;
  xorcode the output is in <uid>, and frame n (from the offset table) is the
          byte n followed by the input frame's little-endian bytes each XORed
          with 0xFF (the test coder's output), padded to even length;
  png     the output is in <uid>, and frame n is a PNG picture whose samples
          equal the input's pixel_array frame n (checked where PIL reads it).
Prints one line per problem and exits 1 when there is any.

Usage: check_encapsulated.py <manifest>
"""
import io
import os
import sys
import warnings

import numpy as np
import pydicom
from pydicom.encaps import (generate_pixel_data_fragment, generate_pixel_data_frame,
                            get_frame_offsets)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_roundtrip import compare_datasets  # noqa: E402

warnings.filterwarnings("ignore")


def fragments(ds):
    stream = pydicom.filebase.DicomBytesIO(ds.PixelData)
    stream.is_little_endian = True
    get_frame_offsets(stream)  # past the basic offset table
    return list(generate_pixel_data_fragment(stream))


def frames(ds):
    count = int(getattr(ds, "NumberOfFrames", 1) or 1)
    return list(generate_pixel_data_frame(ds.PixelData, count))


def native_frames(ds):
    arr = ds.pixel_array
    count = int(getattr(ds, "NumberOfFrames", 1) or 1)
    arr = arr.reshape((count,) + arr.shape[-3:] if ds.SamplesPerPixel > 1 else (count,) + arr.shape[-2:])
    return [np.ascontiguousarray(f) for f in arr]


def check_same(a, b, out):
    problems = []
    if b.file_meta.TransferSyntaxUID != a.file_meta.TransferSyntaxUID:
        problems.append("%s: syntax %s, input %s" % (out, b.file_meta.TransferSyntaxUID,
                                                     a.file_meta.TransferSyntaxUID))
    if fragments(a) != fragments(b):
        problems.append("%s: fragments differ from the input's" % out)
    compare_datasets(a, b, out + " ", problems)
    return problems


def check_xorcode(a, b, out, uid):
    problems = []
    if b.file_meta.TransferSyntaxUID != uid:
        problems.append("%s: syntax %s" % (out, b.file_meta.TransferSyntaxUID))
    for n, (want, got) in enumerate(zip(native_frames(a), frames(b)), 1):
        raw = want.astype(want.dtype.newbyteorder("<")).tobytes()
        expected = bytes([n & 0xFF]) + bytes(x ^ 0xFF for x in raw)
        if len(expected) % 2:
            expected += b"\0"
        if got != expected:
            problems.append("%s: frame %d is not the test coder's output" % (out, n))
    if len(frames(b)) != len(native_frames(a)):
        problems.append("%s: %d frames against %d" % (out, len(frames(b)), len(native_frames(a))))
    return problems


def check_png(a, b, out, uid):
    from PIL import Image
    problems = []
    if b.file_meta.TransferSyntaxUID != uid:
        problems.append("%s: syntax %s" % (out, b.file_meta.TransferSyntaxUID))
    for n, (want, got) in enumerate(zip(native_frames(a), frames(b)), 1):
        if not got.startswith(b"\x89PNG\r\n\x1a\n"):
            problems.append("%s: frame %d is no PNG picture" % (out, n))
            continue
        picture = Image.open(io.BytesIO(got))
        picture.load()
        if picture.size != (int(a.Columns), int(a.Rows)):
            problems.append("%s: frame %d is %r" % (out, n, picture.size))
            continue
        if want.dtype.itemsize == 2 and want.ndim == 2:
            samples = np.frombuffer(picture.tobytes("raw", "I;16B"), dtype=">u2").reshape(want.shape)
        elif want.dtype.itemsize == 1:
            samples = np.asarray(picture)
        else:
            continue  # 16-bit RGB: PIL has no mode for it; our own decoder is checked instead
        if not np.array_equal(samples.astype(np.int64) & 0xFFFF,
                              want.astype(np.int64) & (0xFFFF if want.dtype.itemsize == 2 else 0xFF)):
            problems.append("%s: frame %d samples differ" % (out, n))
    return problems


def main():
    failures = 0
    with open(sys.argv[1]) as manifest:
        for line in manifest:
            parts = line.rstrip("\n").split("\t")
            mode, input_path, output_path = parts[:3]
            uid = parts[3] if len(parts) > 3 else None
            try:
                a = pydicom.dcmread(input_path, force=True)
                b = pydicom.dcmread(output_path)
                if mode == "same":
                    problems = check_same(a, b, output_path)
                elif mode == "xorcode":
                    problems = check_xorcode(a, b, output_path, uid)
                else:
                    problems = check_png(a, b, output_path, uid)
            except Exception as error:  # noqa: BLE001 - reported as a problem
                problems = ["%s (from %s): %s: %s" % (output_path, input_path,
                                                     type(error).__name__, error)]
            for problem in problems:
                print(problem)
                failures += 1
    print("%d problems" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
