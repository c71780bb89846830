#!/usr/bin/python3
"""Writes NM studies of every type for quenby's end-to-end tests.

Usage: make_studies.py <output directory>

The studies are tarvik's test studies (tarvik/tests/tools/make_nm_studies.py:
pixel values encode frame, row and column), in the three uncompressed
syntaxes, with the timing and acquisition facts real scanners record added:
energy window names and limits, the frame duration of static studies, one
Phase Information Sequence item per phase of dynamic ones, and the rotation
of tomographic ones. tarvik carries these into its Interfile headers, so the
DICOM files quenby makes from them are complete.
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


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, study in nm.STUDIES.items():
        for syntax in nm.SYNTAXES:
            path = os.path.join(out, "%s_%s.dcm" % (name, syntax))
            ds, array = nm.build(name, study, syntax)
            add_facts(ds, study)
            ds.save_as(path, write_like_original=False)
            nm.check(path, study, array)


if __name__ == "__main__":
    main()
