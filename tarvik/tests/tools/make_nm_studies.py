#!/usr/bin/python3
"""Writes the NM studies that tarvik's end-to-end tests convert.

Usage: make_nm_studies.py <output directory>

Every study type the converter handles, each in implicit VR little endian,
explicit VR little endian and explicit VR big endian, plus a few hostile
objects. Pixel values encode (frame, row, column), so any reordering or byte
swap of frames shows in the converted image data:

  16-bit unsigned: frame * 256 + row * 16 + column
  16-bit signed:   -(frame * 256 + row * 16 + column) - 1
  8-bit:           frame * 16 + row * 4 + column
  counter:         one 16-bit sample per frame, the frame number

Each file is read back with pydicom and its pixels checked against the
formula before the script ends.
"""
import os
import sys

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.tag import Tag
from pydicom.uid import (ExplicitVRBigEndian, ExplicitVRLittleEndian,
                         ImplicitVRLittleEndian, RLELossless)

NM_STORAGE = "1.2.840.10008.5.1.4.1.1.20"

SYNTAXES = {
    "ile": (ImplicitVRLittleEndian, True, True),
    "ele": (ExplicitVRLittleEndian, False, True),
    "ebe": (ExplicitVRBigEndian, False, False),
}

# name: image type (third value), counts, per-frame vectors, pixel kind.
# Vectors are keyed by the element number in group 0054.
STUDIES = {
    "static": dict(
        kind="STATIC", windows=2, detectors=2, frames=6,
        vectors={0x0010: [2, 1, 1, 2, 1, 2], 0x0020: [1, 1, 2, 2, 1, 1]}),
    "static_s16": dict(
        kind="STATIC", windows=2, detectors=2, frames=6, pixels="s16",
        vectors={0x0010: [2, 1, 1, 2, 1, 2], 0x0020: [1, 1, 2, 2, 1, 1]}),
    "static_u8": dict(
        kind="STATIC", windows=2, detectors=2, frames=6, pixels="u8",
        vectors={0x0010: [2, 1, 1, 2, 1, 2], 0x0020: [1, 1, 2, 2, 1, 1]}),
    "dynamic": dict(
        kind="DYNAMIC", windows=1, detectors=2, phases=3, frames=7,
        vectors={0x0010: [1] * 7, 0x0020: [1, 1, 1, 2, 1, 1, 1],
                 0x0030: [3, 1, 2, 1, 3, 2, 1], 0x0100: [1, 1, 1, 2, 2, 2, 2]}),
    "gated": dict(
        kind="GATED", windows=1, detectors=1, intervals=3, frames=6,
        vectors={0x0010: [1] * 6, 0x0020: [1] * 6,
                 0x0060: [2, 1, 3, 1, 2, 3], 0x0070: [1, 1, 1, 2, 2, 2]}),
    "spect": dict(
        kind="TOMO", windows=1, detectors=2, frames=6, corrected="UNIF\\COR",
        vectors={0x0010: [1] * 6, 0x0020: [2, 1, 2, 1, 2, 1], 0x0050: [1] * 6,
                 0x0090: [1, 1, 2, 2, 3, 3]}),
    "gated_spect": dict(
        kind="GATED TOMO", windows=1, detectors=2, intervals=2, frames=8,
        vectors={0x0010: [1] * 8, 0x0020: [1, 1, 2, 2, 1, 1, 2, 2], 0x0050: [1] * 8,
                 0x0060: [1, 2, 1, 2, 1, 2, 1, 2], 0x0070: [1] * 8,
                 0x0090: [1, 1, 1, 1, 2, 2, 2, 2]}),
    "recon_spect": dict(
        kind="RECON TOMO", windows=1, detectors=1, frames=5,
        vectors={0x0080: [1, 2, 3, 4, 5]}),
    "recon_gated_spect": dict(
        kind="RECON GATED TOMO", windows=2, detectors=1, intervals=2, frames=4,
        vectors={0x0060: [2, 1, 2, 1], 0x0070: [1, 1, 1, 1], 0x0080: [1, 1, 2, 2]}),
}

# Hostile objects, implicit VR little endian only.
HOSTILE = {
    # Vectors shorter than Number of Frames: later frames match nothing.
    "hostile_short_vectors": dict(
        kind="STATIC", windows=1, detectors=1, frames=4,
        vectors={0x0010: [1, 1], 0x0020: [1, 1, 1, 1]}),
    # Number of Frames far above the pixel data.
    "hostile_frames_above": dict(
        kind="RECON TOMO", windows=1, detectors=1, frames=2, claimed_frames="40000",
        vectors={0x0080: [1, 2]}),
    # Counts of 65535.
    "hostile_counts_65535": dict(
        kind="DYNAMIC", windows=65535, detectors=1, phases=65535, frames=2,
        vectors={0x0010: [65535, 1], 0x0020: [1, 1], 0x0030: [65535, 2]}),
    # Number of Phases with a value of one byte.
    "hostile_length1": dict(
        kind="DYNAMIC", windows=1, detectors=1, phases=2, one_byte=0x0031, frames=2,
        vectors={0x0010: [1, 1], 0x0020: [1, 1], 0x0030: [1, 2]}),
    # Frames of 1 GiB claimed (32768 x 32768, 8 bits) over 4 bytes of pixel data.
    "hostile_huge_frames": dict(
        kind="RECON TOMO", windows=1, detectors=1, frames=1, pixels="u8",
        shape=(32768, 32768), pixel_bytes=b"\x01\x02\x03\x04", vectors={0x0080: [1]}),
    # More frames than a signed 16-bit number counts: one 16-bit sample per
    # frame holding the frame number.
    "many_frames_recon": dict(
        kind="RECON TOMO", windows=1, detectors=1, frames=40000, pixels="counter",
        vectors={0x0080: list(range(1, 40001))}),
    "many_frames_static": dict(
        kind="STATIC", windows=1, detectors=2, frames=40000, pixels="counter",
        vectors={0x0010: [1] * 40000, 0x0020: [1, 2] * 20000}),
    # No pixel data at all.
    "hostile_no_pixels": dict(
        kind="STATIC", windows=1, detectors=1, frames=1, no_pixels=True,
        vectors={0x0010: [1], 0x0020: [1]}),
    # Reconstructed studies without Number of Detectors, which their frame
    # order does not use; otherwise the studies above (same patient ID).
    "recon_spect_no_detectors": dict(
        kind="RECON TOMO", windows=1, detectors=None, frames=5, patient_id="recon_spect",
        vectors={0x0080: [1, 2, 3, 4, 5]}),
    "recon_gated_spect_no_detectors": dict(
        kind="RECON GATED TOMO", windows=2, detectors=None, intervals=2, frames=4,
        patient_id="recon_gated_spect",
        vectors={0x0060: [2, 1, 2, 1], 0x0070: [1, 1, 1, 1], 0x0080: [1, 1, 2, 2]}),
    # A study type the converter does not convert (secondary capture class).
    "other_sop_class": dict(
        kind="STATIC", windows=1, detectors=1, frames=1, sop=
        "1.2.840.10008.5.1.4.1.1.7", vectors={0x0010: [1], 0x0020: [1]}),
}

SHAPES = {"u16": (4, 3), "s16": (4, 3), "u8": (2, 2), "counter": (1, 1)}


def pixel_value(kind, frame, row, column):
    if kind == "counter":
        return frame
    if kind == "u16":
        return frame * 256 + row * 16 + column
    if kind == "s16":
        return -(frame * 256 + row * 16 + column) - 1
    return frame * 16 + row * 4 + column


def pixel_array(kind, frames):
    rows, columns = SHAPES[kind]
    dtype = {"u16": np.uint16, "s16": np.int16, "u8": np.uint8, "counter": np.uint16}[kind]
    if kind == "counter":
        return np.arange(1, frames + 1, dtype=dtype).reshape((frames, rows, columns))
    array = np.zeros((frames, rows, columns), dtype=dtype)
    for f in range(frames):
        for r in range(rows):
            for c in range(columns):
                array[f, r, c] = pixel_value(kind, f + 1, r, c)
    return array


def set_count(ds, element, value):
    ds.add_new(Tag(0x0054, element), "US", value)


def shorten_to_one_byte(path, element, value):
    """Rewrites the implicit VR little endian element (0054,element) holding
    the 16-bit `value` as a value of one byte (the low byte)."""
    data = open(path, "rb").read()
    tag = bytes([0x54, 0x00, element & 0xFF, element >> 8])
    whole = tag + (2).to_bytes(4, "little") + value.to_bytes(2, "little")
    if data.count(whole) != 1:
        raise SystemExit("%s: cannot find the element to shorten" % path)
    data = data.replace(whole, tag + (1).to_bytes(4, "little") + value.to_bytes(2, "little")[:1])
    open(path, "wb").write(data)


def build(name, study, syntax):
    uid, implicit, little = SYNTAXES[syntax]
    pixels = study.get("pixels", "u16")
    rows, columns = study.get("shape", SHAPES[pixels])
    frames = study["frames"]

    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = study.get("sop", NM_STORAGE)
    meta.MediaStorageSOPInstanceUID = "2.25.%d" % (abs(hash((name, syntax))) % 10**30)
    meta.TransferSyntaxUID = uid
    meta.ImplementationClassUID = "2.25.1234567"

    ds = Dataset()
    ds.file_meta = meta
    ds.is_implicit_VR = implicit
    ds.is_little_endian = little
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.StudyInstanceUID = meta.MediaStorageSOPInstanceUID + ".1"
    ds.ImageType = ["ORIGINAL", "PRIMARY", study["kind"], "EMISSION"]
    ds.Modality = "NM"
    ds.PatientName = "TEST^NM"
    ds.PatientID = study.get("patient_id", name)
    ds.StudyID = "1"
    ds.StudyDate = "20240131"
    ds.StudyTime = "142530"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.NumberOfFrames = study.get("claimed_frames", str(frames))
    ds.Rows = rows
    ds.Columns = columns
    ds.BitsAllocated = 8 if pixels == "u8" else 16
    ds.BitsStored = ds.BitsAllocated
    ds.HighBit = ds.BitsAllocated - 1
    ds.PixelRepresentation = 1 if pixels == "s16" else 0
    if "corrected" in study:
        ds.CorrectedImage = study["corrected"].split("\\")
    set_count(ds, 0x0011, study["windows"])
    if study["detectors"] is not None:
        set_count(ds, 0x0021, study["detectors"])
    if "phases" in study:
        set_count(ds, 0x0031, study["phases"])
    if "intervals" in study:
        set_count(ds, 0x0061, study["intervals"])
    for element, values in study["vectors"].items():
        ds.add_new(Tag(0x0054, element), "US", values)

    array = pixel_array(pixels, frames)
    if "pixel_bytes" in study:
        ds.add_new(Tag(0x7FE0, 0x0010), "OB", study["pixel_bytes"])
    elif not study.get("no_pixels"):
        if pixels == "u8":
            ds.add_new(Tag(0x7FE0, 0x0010), "OB", array.tobytes())
        else:
            order = "<" if little else ">"
            ds.add_new(Tag(0x7FE0, 0x0010), "OW",
                       array.astype(array.dtype.newbyteorder(order)).tobytes())
    return ds, array


def check(path, study, array):
    ds = pydicom.dcmread(path)
    if study.get("no_pixels") or "claimed_frames" in study or "pixel_bytes" in study:
        return
    read = ds.pixel_array.reshape(array.shape)
    if not np.array_equal(read, array):
        raise SystemExit("%s: pixels read back differ from the formula" % path)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, study in STUDIES.items():
        for syntax in SYNTAXES:
            path = os.path.join(out, "%s_%s.dcm" % (name, syntax))
            ds, array = build(name, study, syntax)
            ds.save_as(path, write_like_original=False)
            check(path, study, array)
    for name, study in HOSTILE.items():
        path = os.path.join(out, name + ".dcm")
        ds, array = build(name, study, "ile")
        ds.save_as(path, write_like_original=False)
        check(path, study, array)
        if "one_byte" in study:
            shorten_to_one_byte(path, study["one_byte"], study["phases"])
    # A compressed transfer syntax that no built-in codec decodes.
    ds, array = build("static_rle", STUDIES["static"], "ele")
    ds.compress(RLELossless, array)
    path = os.path.join(out, "static_rle.dcm")
    ds.save_as(path, write_like_original=False)
    check(path, STUDIES["static"], array)


if __name__ == "__main__":
    main()
