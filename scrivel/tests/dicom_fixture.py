"""Writes the small NM file the PACS_Dicom scripts edit.

An NM Image Storage object, explicit VR little endian, 2 frames of 4x4
16-bit samples, with values of many VRs and a two-item Energy Window
Information Sequence whose items each hold a nested Energy Window Range
Sequence and a name; an empty Patient Orientation Code Sequence.

usage: dicom_fixture.py output-file [transfer-syntax-uid]
"""
import sys

import numpy
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian

NM_STORAGE = "1.2.840.10008.5.1.4.1.1.20"


def window(name, lower, upper):
    item = Dataset()
    energy = Dataset()
    energy.EnergyWindowLowerLimit = lower
    energy.EnergyWindowUpperLimit = upper
    item.EnergyWindowRangeSequence = Sequence([energy])
    item.EnergyWindowName = name
    return item


def main():
    path = sys.argv[1]
    syntax = sys.argv[2] if len(sys.argv) > 2 else ExplicitVRLittleEndian
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = NM_STORAGE
    meta.MediaStorageSOPInstanceUID = "1.2.3.4.5.6.7.8"
    meta.TransferSyntaxUID = syntax
    ds = Dataset()
    ds.file_meta = meta
    ds.SpecificCharacterSet = "ISO_IR 100"
    ds.ImageType = ["ORIGINAL", "PRIMARY", "STATIC", "EMISSION"]
    ds.SOPClassUID = NM_STORAGE
    ds.SOPInstanceUID = "1.2.3.4.5.6.7.8"
    ds.StudyDate = "20240102"
    ds.StudyTime = "101500"
    ds.Modality = "NM"
    ds.Manufacturer = "ACME"
    ds.PatientName = "Doe^Jane"
    ds.PatientID = "P123"
    ds.PatientBirthDate = "19700101"
    ds.PatientSex = "F"
    ds.PatientWeight = "61.5"
    ds.StudyInstanceUID = "1.2.3.4.5.1"
    ds.SeriesInstanceUID = "1.2.3.4.5.2"
    ds.StudyID = "S1"
    ds.SeriesNumber = "3"
    ds.InstanceNumber = "1"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.NumberOfFrames = "2"
    ds.FrameIncrementPointer = [0x00540010]
    ds.Rows = 4
    ds.Columns = 4
    ds.PixelSpacing = ["2.5", "2.5"]
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 0
    ds.EnergyWindowVector = [1, 1]
    ds.NumberOfEnergyWindows = 2
    ds.EnergyWindowInformationSequence = Sequence([window("PEAK", "126.5", "154.5"),
                                                   window("SCATTER", "100", "120")])
    ds.PatientOrientationCodeSequence = Sequence([])
    ds.ActualFrameDuration = 1000
    ds.CountsAccumulated = 123456
    ds.PixelData = numpy.arange(32, dtype="<u2").tobytes()
    ds.is_little_endian = syntax != "1.2.840.10008.1.2.2"
    ds.is_implicit_VR = syntax == "1.2.840.10008.1.2"
    ds.save_as(path, write_like_original=False)


if __name__ == "__main__":
    main()
