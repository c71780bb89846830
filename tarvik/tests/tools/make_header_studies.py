#!/usr/bin/python3
"""Writes the NM objects that tarvik's header tests convert.

Usage: make_header_studies.py <output directory>

Every object is explicit VR little endian, 4 rows by 3 columns of 16-bit
unsigned samples holding frame * 256 + row * 16 + column (frame from 1), so
a frame's maximum is frame * 256 + 50 and its total frame * 3072 + 300.
The expected headers in ../data were written by hand from these objects.
"""
import os
import sys
import warnings

import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.tag import Tag
from pydicom.uid import ExplicitVRLittleEndian

NM_STORAGE = "1.2.840.10008.5.1.4.1.1.20"
SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"


def base(name, image_type, frames, sop=NM_STORAGE):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop
    meta.MediaStorageSOPInstanceUID = "2.25.4242%d" % len(name)
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    meta.ImplementationClassUID = "2.25.1234567"
    ds = Dataset()
    ds.file_meta = meta
    ds.is_implicit_VR = False
    ds.is_little_endian = True
    ds.SOPClassUID = sop
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    if image_type is not None:
        ds.ImageType = image_type
    ds.Modality = "NM"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.NumberOfFrames = str(frames)
    ds.Rows = 4
    ds.Columns = 3
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 0
    array = np.zeros((frames, 4, 3), dtype=np.uint16)
    for f in range(frames):
        for r in range(4):
            for c in range(3):
                array[f, r, c] = (f + 1) * 256 + r * 16 + c
    ds.add_new(Tag(0x7FE0, 0x0010), "OW", array.astype("<u2").tobytes())
    return ds


def vectors(ds, **by_element):
    for element, values in by_element.items():
        ds.add_new(Tag(0x0054, int(element[1:], 16)), "US", values)


def energy_window(name, lower, upper):
    item = Dataset()
    item.EnergyWindowName = name
    window_range = Dataset()
    window_range.EnergyWindowLowerLimit = lower
    window_range.EnergyWindowUpperLimit = upper
    item.EnergyWindowRangeSequence = Sequence([window_range])
    return item


def static_two_windows():
    # Window 1 holds frames 1, 4, 6 of detector 1; window 2 frames 2, 5.
    ds = base("static", ["ORIGINAL", "PRIMARY", "STATIC", "EMISSION"], 7)
    ds.PatientName = "DOE^JANE "
    ds.PatientID = "ID 42"
    ds.PatientBirthDate = "19700102"
    ds.PatientSex = "F"
    ds.StudyID = "S7"
    ds.StudyInstanceUID = "2.25.77"
    ds.StudyDescription = "Bone scan"
    ds.StudyDate = "20240131"
    ds.StudyTime = "142530.25"
    ds.ContentTime = "100000"
    ds.ActualFrameDuration = "10000"
    ds.PixelSpacing = ["2.5", "3.0"]
    ds.CorrectedImage = ["UNIF", "DECY"]
    ds.NumberOfEnergyWindows = 2
    ds.EnergyWindowInformationSequence = Sequence(
        [energy_window("TC99M", "126.0", "154.0"), energy_window("SCATTER", "100", "120")])
    ds.NumberOfDetectors = 2
    vectors(ds, x0010=[1, 2, 1, 1, 2, 1, 2], x0020=[1, 1, 2, 1, 1, 1, 2])
    return ds


def whole_body_two_detectors():
    ds = base("wholebody", ["ORIGINAL", "PRIMARY", "WHOLE BODY", "EMISSION"], 2)
    ds.PatientName = "ROE^RICHARD^^DR"
    ds.PatientID = "WB-1"
    ds.PatientSex = "O"
    ds.StudyInstanceUID = "2.25.99"
    ds.ContentTime = "23:59:50"
    ds.ActualFrameDuration = "20000"
    ds.CorrectedImage = ["DECY", "ATTN"]
    ds.NumberOfEnergyWindows = 1
    ds.EnergyWindowInformationSequence = Sequence([energy_window("TC99M", "129.5", "150.5")])
    ds.NumberOfDetectors = 2
    vectors(ds, x0010=[1, 1], x0020=[1, 2])
    return ds


def unrecognised():
    # One value of Image Type: no study type.
    ds = base("type0", ["ORIGINAL"], 1)
    ds.PatientID = "T0"
    ds.StudyID = "S0"
    ds.NumberOfEnergyWindows = 1
    vectors(ds, x0010=[1], x0020=[1])
    return ds


def other_data():
    ds = base("other", ["DERIVED", "SECONDARY"], 1, sop=SECONDARY_CAPTURE)
    ds.PatientID = "T8"
    ds.StudyID = "S8"
    ds.NumberOfEnergyWindows = 2
    return ds


def no_energy_windows():
    ds = base("nowindows", ["ORIGINAL", "PRIMARY", "STATIC"], 1)
    ds.PatientID = "N0"
    ds.StudyID = "S0"
    ds.NumberOfEnergyWindows = 0
    vectors(ds, x0010=[1], x0020=[1])
    return ds


def hostile_values():
    # Long values written whole (a name of 4094 characters, a first Pixel
    # Spacing value of 4095), one of 5000 characters (more than a value text
    # holds), control characters and a second data file name.
    ds = static_two_windows()
    ds.PatientName = "P" * 4094
    ds.PixelSpacing = ["0." + "5" * 4093, "3.0"]
    ds.StudyDescription = "E" * 5000
    ds.PatientID = "ID\r\n!name of data file := evil.img\x01\x1f\x7f"
    ds.StudyID = "\t"
    return ds


def bare():
    # Only what classification needs and the pixel data: every optional
    # element is missing.
    ds = Dataset()
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = NM_STORAGE
    meta.MediaStorageSOPInstanceUID = "2.25.5"
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    meta.ImplementationClassUID = "2.25.1234567"
    ds.file_meta = meta
    ds.is_implicit_VR = False
    ds.is_little_endian = True
    ds.SOPClassUID = NM_STORAGE
    ds.ImageType = ["ORIGINAL", "PRIMARY", "STATIC"]
    ds.add_new(Tag(0x7FE0, 0x0010), "OW", bytes(24))
    return ds


def no_layout():
    # A static image whose layout elements are all missing.
    ds = bare()
    ds.NumberOfFrames = "1"
    ds.PatientID = "NL"
    ds.StudyID = "S1"
    vectors(ds, x0010=[1], x0020=[1])
    return ds


def runaway_groups():
    # 65535 energy windows and phases, one frame in window 1 of phase 65535:
    # the marks carry over, so every window counts 65535 frame groups.
    ds = base("runaway", ["ORIGINAL", "PRIMARY", "DYNAMIC"], 1)
    ds.PatientID = "R"
    ds.StudyID = "S"
    ds.NumberOfEnergyWindows = 65535
    ds.NumberOfPhases = 65535
    vectors(ds, x0010=[1], x0020=[1], x0030=[65535])
    return ds


def study(name, kind, frames, **elements):
    """An NM study of one energy window with the general elements every
    golden header of a study section shares."""
    ds = base(name, ["ORIGINAL", "PRIMARY", kind, "EMISSION"], frames)
    ds.PatientName = "TEST^NM"
    ds.PatientID = name
    ds.StudyID = "S1"
    ds.StudyDate = "20240131"
    ds.StudyTime = "142530"
    ds.PixelSpacing = ["2.5", "3.0"]
    ds.NumberOfEnergyWindows = 1
    ds.EnergyWindowInformationSequence = Sequence([energy_window("TC99M", "126.0", "154.0")])
    for keyword, value in elements.items():
        setattr(ds, keyword, value)
    return ds


def item(**elements):
    ds = Dataset()
    for keyword, value in elements.items():
        setattr(ds, keyword, value)
    return ds


def dynamic_two_phases():
    # Phase 1: frames 1, 3, 5, 6 of 1 s; phase 2: frames 2, 4 of 5 s.
    ds = study("dynamic", "DYNAMIC", 6, NumberOfDetectors=1, NumberOfPhases=2)
    ds.PhaseInformationSequence = Sequence([
        item(ActualFrameDuration="1000", PhaseDelay="0", PauseBetweenFrames="0"),
        item(ActualFrameDuration="5000", PauseBetweenFrames="250"),
    ])
    vectors(ds, x0010=[1] * 6, x0020=[1] * 6, x0030=[1, 2, 1, 2, 1, 1],
            x0100=[1, 1, 2, 2, 3, 4])
    return ds


def gated_eight_slots():
    # One R-R interval of 8 time slots, frames 1 to 8.
    ds = study("gated", "GATED", 8, NumberOfDetectors=1, NumberOfRRIntervals=1,
               NumberOfTimeSlots=8)
    timing = item(FrameTime="40.8", TriggerSourceOrType="ECG", NominalInterval="1000",
                  LowRRValue="800", HighRRValue="1200", IntervalsAcquired="90",
                  IntervalsRejected="10")
    ds.GatedInformationSequence = Sequence([
        item(CardiacFramingType="FORW", DataInformationSequence=Sequence([timing]))])
    vectors(ds, x0010=[1] * 8, x0020=[1] * 8, x0060=[1] * 8, x0070=list(range(1, 9)))
    return ds


def rotation(arc, duration, direction, start):
    return Sequence([item(ScanArc=arc, ActualFrameDuration=duration, RotationDirection=direction,
                          StartAngle=start)])


def acquired_spect():
    # Detector 1: frames 1, 3, 5; detector 2: frames 2, 4, 6.
    ds = study("spect", "TOMO", 6, NumberOfDetectors=2, NumberOfRotations=1,
               CorrectedImage=["UNIF", "COR"])
    ds.RotationInformationSequence = rotation("360", "20000", "CC", "0")
    vectors(ds, x0010=[1] * 6, x0020=[1, 2, 1, 2, 1, 2], x0050=[1] * 6,
            x0090=[1, 1, 2, 2, 3, 3])
    return ds


def reconstructed_spect():
    ds = study("recon_spect", "RECON TOMO", 5, NumberOfDetectors=1, NumberOfSlices=5,
               ImagesInAcquisition="64", ConvolutionKernel="BUTTERWORTH", SliceThickness="4.5")
    vectors(ds, x0080=[1, 2, 3, 4, 5])
    return ds


def acquired_gated_spect():
    # Two R-R intervals, two detectors, two angular views; the gates vary
    # faster than the projections.
    ds = study("gated_spect", "GATED TOMO", 8, NumberOfDetectors=2, NumberOfRRIntervals=2,
               NumberOfTimeSlots=2, NumberOfRotations=1)
    ds.GatedInformationSequence = Sequence([
        item(CardiacFramingType="BACK", DataInformationSequence=Sequence([
            item(FrameTime="50", IntervalsAcquired="50", IntervalsRejected="0")])),
        item(CardiacFramingType="PCNTX", DataInformationSequence=Sequence([
            item(FrameTime="", IntervalsAcquired="0", IntervalsRejected="5")])),
    ])
    ds.RotationInformationSequence = rotation("180", "15000", "CW", "90")
    vectors(ds, x0010=[1] * 8, x0020=[1, 2, 1, 2, 1, 2, 1, 2], x0050=[1] * 8,
            x0060=[1, 1, 2, 2, 1, 1, 2, 2], x0070=[1, 1, 1, 1, 2, 2, 2, 2],
            x0090=[1, 1, 1, 1, 2, 2, 2, 2])
    return ds


def reconstructed_gated_spect():
    # One R-R interval, 2 time slots of 3 slices each.
    ds = study("recon_gated_spect", "RECON GATED TOMO", 6, NumberOfDetectors=1,
               NumberOfRRIntervals=1, NumberOfTimeSlots=2, NumberOfSlices=3)
    vectors(ds, x0060=[1] * 6, x0070=[1, 1, 1, 2, 2, 2], x0080=[1, 2, 3, 1, 2, 3])
    return ds


STUDIES = {
    "header_static": static_two_windows,
    "header_wholebody": whole_body_two_detectors,
    "header_type0": unrecognised,
    "header_other": other_data,
    "header_no_windows": no_energy_windows,
    "header_hostile_values": hostile_values,
    "header_bare": bare,
    "header_no_layout": no_layout,
    "header_runaway_groups": runaway_groups,
    "header_dynamic": dynamic_two_phases,
    "header_gated": gated_eight_slots,
    "header_spect": acquired_spect,
    "header_recon_spect": reconstructed_spect,
    "header_gated_spect": acquired_gated_spect,
    "header_recon_gated_spect": reconstructed_gated_spect,
}


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    # Some values break the standard's length limits on purpose.
    warnings.simplefilter("ignore")
    for name, make in STUDIES.items():
        make().save_as(os.path.join(out, name + ".dcm"), write_like_original=False)


if __name__ == "__main__":
    main()
