#!/usr/bin/python3
"""Checks of gzip-coded DICOM files (transfer syntax 6.6.6.6.6.6.6.6.6.1) made
with Python's zlib, independently of the gzip plug-in.

Usage:
  gzip_check.py fragments <coded.dcm> <source.dcm> <level>
      every frame is one fragment holding one gzip member that inflates to
      the source frame's samples, little endian; its deflate data are what
      zlib makes at <level>, and its XFL byte says 2 at level 9 and 4 below 2
  gzip_check.py make <source.dcm> <out.dcm> <level> [cut|plain|short]
      writes the source's frames gzipped by Python at <level> as a gzip-coded
      file; cut ends each fragment early, plain stores the frames without
      gzip, short leaves the last sample out of each frame
Exits 0 when all is well, else 1 with one line per problem.
"""
import gzip
import os
import sys
import warnings
import zlib

import pydicom
from pydicom.encaps import encapsulate, generate_pixel_data_fragment, get_frame_offsets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "codec_protocol", "tests", "tools"))
from codec_images import raw_frames  # noqa: E402

warnings.filterwarnings("ignore")

GZIP_UID = "6.6.6.6.6.6.6.6.6.1"


def little_endian_frames(ds):
    frames = raw_frames(ds)
    return [f.astype(f.dtype.newbyteorder("<")).tobytes() for f in frames]


def fragments_of(ds):
    stream = pydicom.filebase.DicomBytesIO(ds.PixelData)
    stream.is_little_endian = True
    get_frame_offsets(stream)
    return list(generate_pixel_data_fragment(stream))


def check_fragments(coded_path, source_path, level):
    coded, source = pydicom.dcmread(coded_path), pydicom.dcmread(source_path)
    problems = []
    if coded.file_meta.TransferSyntaxUID != GZIP_UID:
        problems.append("transfer syntax %s" % coded.file_meta.TransferSyntaxUID)
    want = little_endian_frames(source)
    got = fragments_of(coded)
    if len(got) != len(want):
        return problems + ["%d fragments for %d frames" % (len(got), len(want))]
    for n, (fragment, frame) in enumerate(zip(got, want), 1):
        member = bytes(fragment)
        inflater = zlib.decompressobj(31)
        data = inflater.decompress(member)
        # An odd member is padded to even length with one zero byte.
        if inflater.unused_data == b"\0" and len(member) % 2 == 0:
            member = member[:-1]
        elif inflater.unused_data:
            data = None
        if data != frame or not inflater.eof:
            problems.append("frame %d: not one gzip member of the frame's bytes" % n)
            continue
        deflater = zlib.compressobj(level, zlib.DEFLATED, -15)
        if member[10:-8] != deflater.compress(frame) + deflater.flush():
            problems.append("frame %d: deflate data are not those of level %d" % (n, level))
        extra = 2 if level == 9 else 4 if level < 2 else 0  # as zlib writes it
        if member[8] != extra:
            problems.append("frame %d: XFL byte %d, expected %d" % (n, member[8], extra))
    return problems


def make(source_path, target_path, level, damage):
    ds = pydicom.dcmread(source_path)
    frames = []
    for frame in little_endian_frames(ds):
        if damage == "short":
            frame = frame[: -(1 if ds.BitsAllocated == 8 else 2)]
        coded = frame if damage == "plain" else gzip.compress(frame, level)
        if damage == "cut":
            coded = coded[: len(coded) // 2]
        frames.append(coded)
    ds.PixelData = encapsulate(frames, has_bot=True)
    ds["PixelData"].VR = "OB"
    ds["PixelData"].is_undefined_length = True
    ds.file_meta.TransferSyntaxUID = GZIP_UID
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.save_as(target_path, write_like_original=False)
    return []


def main(argv):
    if argv[1] == "fragments":
        problems = check_fragments(argv[2], argv[3], int(argv[4]))
    else:
        problems = make(argv[2], argv[3], int(argv[4]), argv[5] if len(argv) > 5 else None)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
