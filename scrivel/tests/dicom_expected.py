"""Expected PACS_Dicom value texts of a DICOM file, read with pydicom.

Prints one Tcl list: for every top-level element {tag text} {value text}
pairs, then for each top-level sequence {tag text} and the list of its items,
each item a list of {tag text} {value text} pairs. The texts follow the
display rules by dictionary VR: text VRs as stored up to the first zero byte,
numbers in decimal (reals as "%f" when that reads back as the same value,
else the shortest text that does), tags as eight hex digits, byte strings,
retired and unknown tags as hex bytes separated by backslashes.

usage: dicom_expected.py file
"""
import struct
import sys

import numpy
import pydicom
from pydicom import datadict

TEXT_VRS = {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT", "PN", "SH", "ST", "TM", "UI"}
WIDTHS = {"US": 2, "SS": 2, "UL": 4, "SL": 4, "FL": 4, "FD": 8, "AT": 2, "OW": 2, "OF": 4, "OD": 8}
FORMATS = {"US": "H", "SS": "h", "UL": "I", "SL": "i", "FL": "f", "FD": "d"}


def tcl_quote(text):
    # Braces keep every text these files hold; a stray brace or backslash
    # at the end is quoted the long way.
    if text.count("{") == text.count("}") and not text.endswith("\\") and "\n" not in text:
        return "{" + text + "}"
    return "".join("\\" + c if c in "\\{}[]$\"; " else c for c in text)


def real_text(value, kind):
    fixed = "%f" % value
    as_type = numpy.float32 if kind == "f" else float
    if as_type(float(fixed)) == as_type(value):
        return fixed
    return repr(numpy.float32(value)) if kind == "f" else repr(float(value))


def host_bytes(raw, file_vr, little):
    """The value bytes as the library holds them: numbers in host order."""
    width = WIDTHS.get(file_vr, 1)
    if little or width == 1:
        return raw
    return b"".join(raw[i:i + width][::-1] for i in range(0, len(raw) - len(raw) % width, width))


def dictionary_vr(tag):
    group, element = tag >> 16, tag & 0xFFFF
    if element == 0:
        return "UL"  # every group length
    if group % 2 and 0x10 <= element <= 0xFF:
        return "LO"  # private creators
    try:
        if datadict.dictionary_is_retired(tag):
            return "RE"
        return datadict.dictionary_VR(tag)
    except KeyError:
        return None


def value_text(tag, file_vr, raw, little, signed=False):
    if tag == 0x7FE00010:
        return "Pixel Data. You can not edit this tag."
    if not raw:
        return ""
    vr = dictionary_vr(tag)
    data = host_bytes(raw, file_vr, little)
    if vr in TEXT_VRS:
        return data.split(b"\0")[0].decode("latin-1")
    if vr == "US or SS":
        # By the Pixel Representation of the element's level or the nearest above.
        vr = "SS" if signed else "US"
    if vr in ("US or OW", "US or SS or OW"):
        vr = "US"
    if vr in FORMATS:
        kind = FORMATS[vr]
        size = struct.calcsize(kind)
        values = struct.unpack("<%d%s" % (len(data) // size, kind), data[: len(data) // size * size])
        if kind in "fd":
            return "\\".join(real_text(v, kind) for v in values)
        return "\\".join(str(v) for v in values)
    if vr == "AT":
        words = struct.unpack("<%dH" % (len(data) // 2), data)
        return "\\".join("%04X%04X" % (words[i], words[i + 1]) for i in range(0, len(words) - 1, 2))
    return "\\".join("%02X" % b for b in data)


def tag_text(tag):
    return "%04X %04X" % (tag >> 16, tag & 0xFFFF)


def pixels_signed(dataset, inherited):
    if 0x00280103 not in dataset:
        return inherited
    return bool(dataset[0x00280103].value)


def element_pairs(dataset, little, signed=False):
    signed = pixels_signed(dataset, signed)
    pairs = []
    for tag in sorted(dataset.keys()):
        raw = dataset.get_item(tag)
        vr = raw.VR
        if vr == "SQ" or dictionary_vr(int(tag)) == "SQ":
            pairs.append((int(tag), "SQ tag. Double click to edit!"))
            continue
        value = raw.value if isinstance(raw.value, (bytes, bytearray)) else None
        if value is None:
            # Already converted by pydicom (meta header): write it back.
            elem = dataset[tag]
            from pydicom.filebase import DicomBytesIO
            from pydicom.filewriter import write_data_element
            buffer = DicomBytesIO()
            buffer.is_little_endian = True
            buffer.is_implicit_VR = True
            write_data_element(buffer, elem)
            value = buffer.getvalue()[8:]
            text = value_text(int(tag), elem.VR, value, True)
        else:
            text = value_text(int(tag), vr, value, little, signed)
        pairs.append((int(tag), text))
    return pairs


def main():
    ds = pydicom.dcmread(sys.argv[1], force=True)
    little = ds.is_little_endian
    out = []
    everything = list(element_pairs(ds.file_meta, True)) + element_pairs(ds, little)
    for tag, text in everything:
        out.append(tcl_quote(tag_text(tag)) + " " + tcl_quote(text))
    sequences = []
    for tag in sorted(ds.keys()):
        elem = ds[tag]
        if elem.VR != "SQ":
            continue
        items = []
        for item in elem.value:
            pairs = element_pairs(item, little, pixels_signed(ds, False))
            items.append("{" + " ".join(tcl_quote(tag_text(t)) + " " + tcl_quote(v) for t, v in pairs) + "}")
        sequences.append(tcl_quote(tag_text(int(tag))) + " {" + " ".join(items) + "}")
    print("{" + " ".join(out) + "} {" + " ".join(sequences) + "}")


if __name__ == "__main__":
    main()
