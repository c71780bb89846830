#!/usr/bin/python3
"""Checks of gzip-coded DICOM files (transfer syntax 6.6.6.6.6.6.6.6.6.1) made
with Python's zlib, independently of the gzip plug-in.

Usage:
  gzip_check.py fragments <coded.dcm> <source.dcm> <level>
      every frame is one fragment holding one gzip member that inflates to
      the source frame's samples, little endian; its deflate data are what
      zlib makes at <level>, and its XFL byte says 2 at level 9 and 4 below 2
  gzip_check.py make <source.dcm> <out.dcm> <level> [<damage>]
      writes the source's frames gzipped by Python at <level> as a gzip-coded
      file; the damage is one of
        cut      each fragment ends early
        plain    the frames are stored without gzip
        short    the last sample of each frame is left out
      or, on a member that a header comment makes 196,616 bytes long (8
      more than a multiple of 16,384, so that a reader taking its input in
      such blocks stops before the trailer):
        flip      one bit of the last stored bytes is flipped (level 0)
        trailer   the member ends before its 8-byte trailer
        long      the member gives the frame and 100 bytes more
        member    a second member follows
        trailing  other bytes follow
        odd       no damage: a member of 196,617 bytes, which the item's
                  one zero byte pads
Exits 0 when all is well, else 1 with one line per problem.
"""
import gzip
import os
import struct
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


def padded_member(data, level, length):
    """One gzip member of the data whose FCOMMENT field makes it `length` bytes."""
    deflater = zlib.compressobj(level, zlib.DEFLATED, -15)
    deflated = deflater.compress(data) + deflater.flush()
    comment = length - 10 - len(deflated) - 8 - 1
    assert comment >= 0, "frame too large for the padded member"
    header = bytes([0x1F, 0x8B, 8, 0x10, 0, 0, 0, 0, 0, 255]) + b"x" * comment + b"\0"
    trailer = struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)
    return header + deflated + trailer


PADDED = 196616


def damaged(frame, level, damage, sample_bytes):
    if damage in (None, "short", "cut", "plain"):
        if damage == "short":
            frame = frame[:-sample_bytes]
        coded = frame if damage == "plain" else gzip.compress(frame, level)
        return coded[: len(coded) // 2] if damage == "cut" else coded
    if damage == "long":
        return padded_member(frame + bytes(range(100)), level, PADDED)
    if damage == "odd":
        return padded_member(frame, level, PADDED + 1)
    member = padded_member(frame, level, PADDED)
    if damage == "flip":
        at = len(member) - 8 - 3  # inside the last stored block's bytes at level 0
        return member[:at] + bytes([member[at] ^ 0x10]) + member[at + 1:]
    if damage == "trailer":
        return member[:-8]
    if damage == "member":
        return member + gzip.compress(b"more", level)
    if damage == "trailing":
        return member + b"ab"
    raise SystemExit("unknown damage " + damage)


def make(source_path, target_path, level, damage):
    ds = pydicom.dcmread(source_path)
    sample_bytes = 1 if ds.BitsAllocated == 8 else 2
    frames = [damaged(frame, level, damage, sample_bytes) for frame in little_endian_frames(ds)]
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
