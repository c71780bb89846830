#!/usr/bin/python3
"""Writes a native image whose pixel data is OW whatever its Bits Allocated
(12-bit packed samples, 24, 32, 64), made with pydicom alone.

Usage: make_ow_image.py <path> <bits allocated> <rows> <columns> <frames> [big]

The pixel bytes are a fixed pattern, frames * ceil(rows * columns * bits / 8)
bytes and a pad byte after an odd count. The file is explicit VR little
endian; with "big" it is explicit VR big endian with every sample's bytes
reversed, the way pydicom reads big-endian samples (for widths numpy has).
"""
import sys

import numpy
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset

path, bits, rows, columns, frames = sys.argv[1], *map(int, sys.argv[2:6])
big = len(sys.argv) > 6 and sys.argv[6] == "big"

ds = Dataset()
ds.file_meta = FileMetaDataset()
ds.file_meta.TransferSyntaxUID = pydicom.uid.ExplicitVRBigEndian if big else pydicom.uid.ExplicitVRLittleEndian
ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID = "2.25.2810"
ds.Rows, ds.Columns, ds.NumberOfFrames, ds.SamplesPerPixel = rows, columns, frames, 1
ds.PhotometricInterpretation = "MONOCHROME2"
stored = 12 if bits == 12 else bits
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = bits, stored, stored - 1, 0
count = frames * ((rows * columns * bits + 7) // 8)
pixels = bytes((n * 37 + 5) % 256 for n in range(count))
if big:
    width = bits // 8
    pixels = numpy.frombuffer(pixels, "<u%d" % width).astype(">u%d" % width).tobytes()
ds.PixelData = pixels + b"\0" * (count % 2)
ds["PixelData"].VR = "OW"
ds.is_little_endian, ds.is_implicit_VR = not big, False
ds.save_as(path, write_like_original=False)
