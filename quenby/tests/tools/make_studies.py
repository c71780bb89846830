#!/usr/bin/python3
"""Writes NM studies of every type for quenby's end-to-end tests.

Usage: make_studies.py <output directory>

The studies are tarvik's test studies (tarvik/tests/tools/make_nm_studies.py:
pixel values encode frame, row and column), in the three uncompressed
syntaxes, with the timing and acquisition facts real scanners record added:
energy window names and limits, the frame duration of static studies, one
Phase Information Sequence item per phase of dynamic ones, and the rotation
of tomographic ones. tarvik carries these into its Interfile headers, so the
DICOM files quenby makes from them are complete. Reconstructed gated SPECT
studies of several time slots (RECON_GATED) follow, with their Number of Time
Slots and Number of Slices.
"""
import os
import sys

import pydicom
from pydicom.dataset import Dataset
from pydicom.sequence import Sequence

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tarvik", "tests", "tools"))
import make_nm_studies as nm  # noqa: E402


def add_facts(ds, study):
    windows = []
    for k in range(study["windows"]):
        item = Dataset()
        item.EnergyWindowName = "PEAK%d" % (k + 1)
        limits = Dataset()
        limits.EnergyWindowLowerLimit = "%d" % (126 + 10 * k)
        limits.EnergyWindowUpperLimit = "%d" % (154 + 10 * k)
        item.EnergyWindowRangeSequence = Sequence([limits])
        windows.append(item)
    ds.EnergyWindowInformationSequence = Sequence(windows)
    kind = study["kind"]
    if kind == "STATIC":
        ds.ActualFrameDuration = "10000"
    if kind == "DYNAMIC":
        phases = []
        for p in range(study["phases"]):
            item = Dataset()
            item.PhaseDelay = str(500 * p)
            item.ActualFrameDuration = str(1000 * (p + 1))
            item.PauseBetweenFrames = "250"
            item.NumberOfFramesInPhase = study["vectors"][0x0030].count(p + 1)
            phases.append(item)
        ds.PhaseInformationSequence = Sequence(phases)
    if "TOMO" in kind and "RECON" not in kind:
        rotation = Dataset()
        rotation.StartAngle = "90"
        rotation.AngularStep = "60"
        rotation.RotationDirection = "CC"
        rotation.ScanArc = "180"
        rotation.ActualFrameDuration = "15000"
        rotation.NumberOfFramesInRotation = 3
        ds.RotationInformationSequence = Sequence([rotation])
    if "RECON" in kind:
        ds.SliceThickness = "6.0"
        ds.SpacingBetweenSlices = "6.0"
        ds.PixelSpacing = ["3.0", "3.0"]


def recon_gated(intervals, slots, slices, slots_inner=False):
    """A reconstructed gated SPECT study: for each R-R interval its time
    slots of slices each, slices within a slot (or slots within a slice)."""
    places = []
    for interval in range(1, intervals + 1):
        for outer in range(1, (slices if slots_inner else slots) + 1):
            for inner in range(1, (slots if slots_inner else slices) + 1):
                slot, slice_ = (inner, outer) if slots_inner else (outer, inner)
                places.append((interval, slot, slice_))
    return dict(kind="RECON GATED TOMO", windows=1, detectors=1, intervals=intervals,
                time_slots=slots, slices=slices, frames=len(places),
                vectors={0x0060: [p[0] for p in places], 0x0070: [p[1] for p in places],
                         0x0080: [p[2] for p in places]})


# Reconstructed gated SPECT studies with their counts of time slots and
# slices, explicit VR little endian only.
RECON_GATED = {
    "recon_gated_4x5": recon_gated(1, 4, 5),
    "recon_gated_2x3x4": recon_gated(2, 3, 4),
    "recon_gated_4x5_slots_inner": recon_gated(1, 4, 5, slots_inner=True),
}


def write(out, name, study, syntax):
    path = os.path.join(out, "%s_%s.dcm" % (name, syntax))
    ds, array = nm.build(name, study, syntax)
    add_facts(ds, study)
    if "time_slots" in study:
        nm.set_count(ds, 0x0071, study["time_slots"])
        nm.set_count(ds, 0x0081, study["slices"])
    ds.save_as(path, write_like_original=False)
    nm.check(path, study, array)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, study in nm.STUDIES.items():
        for syntax in nm.SYNTAXES:
            write(out, name, study, syntax)
    for name, study in RECON_GATED.items():
        write(out, name, study, "ele")


if __name__ == "__main__":
    main()
