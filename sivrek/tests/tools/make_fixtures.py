#!/usr/bin/python3
"""Writes the small DICOM images the picture tests convert, made with pydicom.

usage: make_fixtures.py <directory>

Each image exercises one way pixel data can be stored: 8 and 16 bits,
signed samples with and without sign extension, overlay bits above High Bit,
MONOCHROME1, rescale values, big endian and deflated syntaxes, several
frames, odd sizes and a large noise frame.
"""
import sys

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import (ExplicitVRBigEndian, ExplicitVRLittleEndian,
                         DeflatedExplicitVRLittleEndian, ImplicitVRLittleEndian,
                         SecondaryCaptureImageStorage, generate_uid)


def image(rows, cols, bits_allocated, bits_stored, high_bit, signed, frames_data,
          photometric='MONOCHROME2', syntax=ExplicitVRLittleEndian, extra=None):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = SecondaryCaptureImageStorage
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = syntax
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = SecondaryCaptureImageStorage
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = 'OT'
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = photometric
    ds.Rows = rows
    ds.Columns = cols
    ds.BitsAllocated = bits_allocated
    ds.BitsStored = bits_stored
    ds.HighBit = high_bit
    ds.PixelRepresentation = 1 if signed else 0
    if len(frames_data) > 1:
        ds.NumberOfFrames = len(frames_data)
    for keyword, value in (extra or {}).items():
        setattr(ds, keyword, value)
    big = syntax == ExplicitVRBigEndian
    dtype = {8: 'u1', 16: ('>' if big else '<') + 'u2'}[bits_allocated]
    raw = b''.join(np.asarray(f).astype(np.int64).astype(
        np.uint8 if bits_allocated == 8 else np.uint16).astype(dtype).tobytes()
        for f in frames_data)
    if len(raw) % 2:
        raw += b'\0'
    ds.PixelData = raw
    ds['PixelData'].VR = 'OB' if bits_allocated == 8 else 'OW'
    ds.is_little_endian = not big
    ds.is_implicit_VR = syntax == ImplicitVRLittleEndian
    return ds


def ramp(rows, cols, low, high, seed):
    rng = np.random.default_rng(seed)
    base = np.linspace(low, high, rows * cols).reshape(rows, cols)
    return np.clip(base + rng.integers(-3, 4, (rows, cols)), low, high).astype(np.int64)


def fixtures():
    rng = np.random.default_rng(7)
    f = {}
    f['u16_12bit'] = image(23, 37, 16, 12, 11, False, [ramp(23, 37, 5, 4000, 1)])
    f['s16_window'] = image(31, 17, 16, 16, 15, True, [ramp(31, 17, -2000, 1500, 2)],
                            extra={'WindowCenter': '-100', 'WindowWidth': '1500'})
    # 12-bit signed samples whose sign bits were never extended into the word.
    s12 = ramp(20, 24, -2048, 2047, 3)
    f['s12_unextended'] = image(20, 24, 16, 12, 11, True, [s12 & 0x0FFF])
    # Overlay bits above High Bit that the picture must ignore.
    u12 = ramp(19, 21, 0, 4095, 4)
    f['u12_overlay'] = image(19, 21, 16, 12, 11, False,
                             [u12 | (rng.integers(0, 16, u12.shape) << 12)])
    # Ten bits stored at bits 4 to 13, noise below and above them.
    u10 = ramp(16, 16, 0, 1023, 5)
    f['u10_shifted'] = image(16, 16, 16, 10, 13, False,
                             [(u10 << 4) | rng.integers(0, 16, u10.shape) | (3 << 14)])
    f['mono1_rescale'] = image(25, 25, 16, 12, 11, False, [ramp(25, 25, 0, 4095, 6)],
                               photometric='MONOCHROME1',
                               extra={'RescaleSlope': '2', 'RescaleIntercept': '-1024'})
    f['ct_window'] = image(32, 32, 16, 12, 11, False, [ramp(32, 32, 0, 4095, 7)],
                           extra={'RescaleSlope': '1', 'RescaleIntercept': '-1024',
                                  'WindowCenter': '40\\400', 'WindowWidth': '400\\2000'})
    f['slope_only'] = image(15, 40, 16, 16, 15, False, [ramp(15, 40, 0, 60000, 8)],
                            extra={'RescaleSlope': '0.5'})
    f['big_endian'] = image(18, 30, 16, 12, 11, False, [ramp(18, 30, 100, 3000, 9)],
                            syntax=ExplicitVRBigEndian)
    f['deflated'] = image(22, 26, 16, 14, 13, False, [ramp(22, 26, 0, 16000, 10)],
                          syntax=DeflatedExplicitVRLittleEndian)
    f['implicit'] = image(12, 13, 16, 16, 15, False, [ramp(12, 13, 0, 65535, 11)],
                          syntax=ImplicitVRLittleEndian)
    f['multiframe'] = image(16, 20, 16, 12, 11, False,
                            [ramp(16, 20, 0, 1000 * (k + 1), 20 + k) for k in range(3)])
    f['u8'] = image(17, 29, 8, 8, 7, False, [ramp(17, 29, 0, 255, 12)])
    f['s8'] = image(17, 29, 8, 8, 7, True, [ramp(17, 29, -128, 127, 13)])
    f['u8_mono1'] = image(9, 11, 8, 8, 7, False, [ramp(9, 11, 0, 255, 14)],
                          photometric='MONOCHROME1')
    f['u16_bs8'] = image(14, 14, 16, 8, 7, False, [ramp(14, 14, 10, 200, 15)])
    f['noise_1024'] = image(1024, 1024, 16, 16, 15, False,
                            [rng.integers(0, 65536, (1024, 1024))])
    f['flat'] = image(8, 8, 16, 12, 11, False, [np.full((8, 8), 700)])
    return f


def main_into(directory):
    made = fixtures()
    for name, ds in made.items():
        ds.save_as('%s/%s.dcm' % (directory, name), write_like_original=False)
    return len(made)


if __name__ == '__main__':
    print(main_into(sys.argv[1]))
