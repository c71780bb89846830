#!/usr/bin/python3
"""Generated images for the codec plug-in tests, and the checks made with
independent readers (pydicom, numpy, Python's zlib and DCMTK).

Usage:
  codec_images.py make <case> <out.dcm>      write a native DICOM file of a case
  codec_images.py cases                      list the case names
  codec_images.py claim-frames <in.dcm> <out.dcm> <n>
      the file with Number of Frames <n>, its pixel data unchanged
  codec_images.py deflate <in.dcm> <out.dcm>
      the file with its data set deflated (1.2.840.10008.1.2.1.99)
  codec_images.py same-values <a.dcm> <b.dcm>
      the two native files' frames hold the same sample values, read with
      pydicom as 8- or 16-bit patterns (bits above those stored included)
  codec_images.py same-bytes <a.dcm> <b.dcm>
      the two native files' pixel data are the same bytes
Exits 0 when all is well, else 1 with one line per problem.
"""
import sys
import warnings

import numpy as np
import pydicom
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.uid import DeflatedExplicitVRLittleEndian, ExplicitVRBigEndian, ExplicitVRLittleEndian

warnings.filterwarnings("ignore")


def pattern(frames, rows, columns, low, high, seed):
    """Noise in the lower half, a flat area above it, the edges low and high,
    and the frame number in the first sample of each frame."""
    rng = np.random.default_rng(seed)
    image = rng.integers(low, high + 1, (frames, rows, columns), dtype=np.int64)
    image[:, : rows // 3, :] = (low + high) // 2
    if rows > 2 and columns > 2:
        image[:, 1, : columns // 2] = low
        image[:, 1, columns // 2:] = high
    for n in range(frames):
        image[n].flat[0] = min(high, max(low, n + 1 + max(low, 0)))
    return image


# name: (frames, rows, columns, bits allocated, bits stored, signed, extra)
CASES = {
    "u8": (3, 23, 31, 8, 8, False, None),
    "u12": (2, 37, 53, 16, 12, False, None),
    "u16": (2, 40, 24, 16, 16, False, "step"),
    "s8": (2, 17, 19, 8, 8, True, None),
    "s12": (2, 21, 16, 16, 12, True, None),
    "s16": (2, 16, 17, 16, 16, True, "step"),
    "u16_8stored": (2, 12, 15, 16, 8, False, None),
    "u12_high_bits": (1, 9, 11, 16, 12, False, "stray"),
    "one_pixel": (1, 1, 1, 16, 16, False, None),
    "one_row": (2, 1, 77, 8, 8, False, None),
    "one_column": (2, 45, 1, 16, 12, False, None),
    "flat": (2, 30, 20, 16, 16, False, "flat"),
    "u16_big_endian": (2, 13, 29, 16, 16, False, "big"),
    # 180,000 bytes: exactly nine pieces of 20,000 for the gzip plug-in.
    "u16_nine_pieces": (1, 300, 300, 16, 16, False, None),
    # A run long enough to be caught half-way.
    "many_frames": (150, 64, 64, 16, 12, False, None),
}


def case_array(name):
    frames, rows, columns, allocated, stored, signed, extra = CASES[name]
    low, high = (-(1 << (stored - 1)), (1 << (stored - 1)) - 1) if signed else (0, (1 << stored) - 1)
    image = pattern(frames, rows, columns, low, high, seed=len(name) * 7 + frames)
    if extra == "step" and rows > 4 and columns > 2:
        # 0 next to 32768 (the largest difference of 16-bit coding) and the extremes.
        image[:, 3, 0::2] = 0 if not signed else -32768
        image[:, 3, 1::2] = 32768 if not signed else 0
        image[:, 4, 0::2] = low
        image[:, 4, 1::2] = high
    if extra == "flat":
        image[:] = 4242
    dtype = {(8, False): np.uint8, (8, True): np.int8, (16, False): np.uint16, (16, True): np.int16}[
        (allocated, signed)]
    array = image.astype(dtype)
    if extra == "stray":
        # Bits above those stored that some devices leave set.
        array = array | np.uint16(0xA000)
    return array


def make(name, path):
    frames, rows, columns, allocated, stored, signed, extra = CASES[name]
    array = case_array(name)
    big = extra == "big"
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    meta.MediaStorageSOPInstanceUID = "1.2.826.0.1.3680043.9.7777.2." + str(list(CASES).index(name) + 1)
    meta.TransferSyntaxUID = ExplicitVRBigEndian if big else ExplicitVRLittleEndian
    ds = FileDataset(path, {}, file_meta=meta, preamble=b"\0" * 128)
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "OT"
    ds.PatientName = "Codec^Test"
    ds.PatientID = name
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows, ds.Columns = rows, columns
    ds.NumberOfFrames = frames
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = allocated, stored, stored - 1
    ds.PixelRepresentation = 1 if signed else 0
    ds.PixelData = array.astype(array.dtype.newbyteorder(">" if big else "<")).tobytes()
    ds["PixelData"].VR = "OW" if allocated == 16 else "OB"
    ds.is_little_endian = not big
    ds.is_implicit_VR = False
    ds.save_as(path, write_like_original=False)


def raw_frames(ds):
    """The frames of a native file as 8- or 16-bit patterns (bits above those
    stored kept), in host order."""
    little = ds.file_meta.TransferSyntaxUID.is_little_endian
    dtype = np.dtype("u1" if ds.BitsAllocated == 8 else ("<u2" if little else ">u2"))
    count = ds.Rows * ds.Columns * int(ds.get("NumberOfFrames", 1))
    array = np.frombuffer(ds.PixelData, dtype=dtype)[:count]
    return array.astype(array.dtype.newbyteorder("=")).reshape(-1, ds.Rows, ds.Columns)


def same_values(a_path, b_path):
    a, b = pydicom.dcmread(a_path), pydicom.dcmread(b_path)
    problems = []
    for field in ("Rows", "Columns", "BitsAllocated", "BitsStored", "PixelRepresentation"):
        if a.get(field) != b.get(field):
            problems.append("%s differs: %s, %s" % (field, a.get(field), b.get(field)))
    if int(a.get("NumberOfFrames", 1)) != int(b.get("NumberOfFrames", 1)):
        problems.append("NumberOfFrames differs")
    if not problems:
        fa, fb = raw_frames(a), raw_frames(b)
        if fa.shape != fb.shape:
            problems.append("frame shapes differ: %s, %s" % (fa.shape, fb.shape))
        else:
            for n in range(fa.shape[0]):
                if not np.array_equal(fa[n], fb[n]):
                    where = np.argwhere(fa[n] != fb[n])[0]
                    problems.append("frame %d differs first at %s: %s, %s" % (
                        n + 1, tuple(where), fa[n][tuple(where)], fb[n][tuple(where)]))
    return problems


def same_bytes(a_path, b_path):
    a, b = pydicom.dcmread(a_path), pydicom.dcmread(b_path)
    pa, pb = bytes(a.PixelData), bytes(b.PixelData)
    length = len(pa.rstrip(b"\0")) if len(pa) != len(pb) else len(pa)
    if pa[:length] != pb[:length] or len(pa.rstrip(b"\0")) != len(pb.rstrip(b"\0")):
        return ["pixel data bytes differ (%d and %d bytes)" % (len(pa), len(pb))]
    return []


def main(argv):
    command = argv[1]
    if command == "cases":
        print("\n".join(CASES))
        return 0
    if command == "make":
        make(argv[2], argv[3])
        return 0
    if command == "claim-frames":
        ds = pydicom.dcmread(argv[2])
        ds.NumberOfFrames = int(argv[4])
        ds.save_as(argv[3], write_like_original=False)
        return 0
    if command == "deflate":
        ds = pydicom.dcmread(argv[2])
        ds.file_meta.TransferSyntaxUID = DeflatedExplicitVRLittleEndian
        ds.save_as(argv[3], write_like_original=False)
        return 0
    problems = {"same-values": same_values, "same-bytes": same_bytes}[command](argv[2], argv[3])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
