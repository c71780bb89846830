"""Prints what the velmor1 pixel-data tests expect of a DICOM file, read with
pydicom (an independent reader): one line
    <rows> <columns> <transfer syntax UID> <pixel data length>
or "none" when the file has no pixel data.

The length is that of the pixel bytes: for native data, the frames that the
value holds (rows x columns x samples x bits allocated / 8 per frame, up to
the value's end); for encapsulated data, from the first fragment's first
byte to the last fragment's end, plus 4 bytes per frame and 24.
"""
import struct
import sys

import pydicom


def encapsulated_fragments(raw, value_start, little_endian=True):
    """(position, length) of each fragment after the basic offset table."""
    fmt = "<HHI" if little_endian else ">HHI"
    pos = value_start
    fragments = []
    first = True
    while pos + 8 <= len(raw):
        group, element, length = struct.unpack_from(fmt, raw, pos)
        pos += 8
        if (group, element) == (0xFFFE, 0xE0DD):
            break
        if (group, element) != (0xFFFE, 0xE000):
            raise ValueError("not an item at %d" % (pos - 8))
        if not first:
            fragments.append((pos, length))
        first = False
        pos += length
    return fragments


def main(path):
    ds = pydicom.dcmread(path)
    if "PixelData" not in ds:
        print("none")
        return
    ts = ds.file_meta.TransferSyntaxUID
    frames = int(getattr(ds, "NumberOfFrames", 1) or 1)
    if ts.is_encapsulated:
        raw = open(path, "rb").read()
        # The encapsulated value follows (7FE0,0010) OB 00 00 FFFFFFFF.
        marker = b"\xe0\x7f\x10\x00OB\x00\x00\xff\xff\xff\xff"
        start = raw.rfind(marker)
        fragments = encapsulated_fragments(raw, start + len(marker))
        first_position = fragments[0][0]
        last_position, last_length = fragments[-1]
        length = last_position - first_position + last_length + 4 * frames + 24
    else:
        frame_length = (ds.Rows * ds.Columns * int(getattr(ds, "SamplesPerPixel", 1))
                        * ds.BitsAllocated) // 8
        length = min(len(ds.PixelData), frames * frame_length)
    print(ds.Rows, ds.Columns, ts, length)


if __name__ == "__main__":
    main(sys.argv[1])
