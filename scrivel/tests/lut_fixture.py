"""Writes a small Secondary Capture file whose VOI LUT Sequence item holds
LUT Data with the VR OW (explicit VR little endian, 8 bits allocated, so
that nothing in the file would make a writer choose OW for it).

usage: lut_fixture.py output-file
"""
import sys

from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian

SC_STORAGE = "1.2.840.10008.5.1.4.1.1.7"


def main():
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = SC_STORAGE
    meta.MediaStorageSOPInstanceUID = "1.2.3.4.9"
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = SC_STORAGE
    ds.SOPInstanceUID = "1.2.3.4.9"
    ds.Modality = "OT"
    ds.PatientName = "Lut^Test"
    ds.PatientID = "L1"
    ds.StudyInstanceUID = "1.2.3.4.1"
    ds.SeriesInstanceUID = "1.2.3.4.2"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows = 2
    ds.Columns = 2
    ds.BitsAllocated = 8
    ds.BitsStored = 8
    ds.HighBit = 7
    ds.PixelRepresentation = 0
    ds.PixelData = bytes([0, 1, 2, 3])
    lut = Dataset()
    lut.LUTDescriptor = [4, 0, 16]
    lut.add_new(0x00283006, "OW", bytes([0x01, 0x00, 0x00, 0x01, 0x34, 0x12, 0xFF, 0xFF]))
    ds.VOILUTSequence = Sequence([lut])
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.save_as(sys.argv[1], write_like_original=False)


if __name__ == "__main__":
    main()
