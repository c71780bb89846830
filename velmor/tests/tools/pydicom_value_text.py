#!/usr/bin/python3
"""Prints, for every top-level element of each DICOM file that pydicom reads, the
text that a listing should show for its value: one line per element,

    GGGGEEEE <tab> kind <tab> payload

kind "text": payload is the hex of the stored characters without trailing
blanks and zeros, control characters as '.', cut at 256 with "..." added.
kind "numbers": the values as pydicom decodes them, joined by '\\', at most 16
(then "..." right after the last).
Each file's lines follow a line "# <file name>".
Elements of other VRs are left out.
"""
import sys

import pydicom

TEXT_VRS = {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT", "PN", "SH", "ST", "TM",
            "UI", "UT", "UC", "UR"}
NUMBER_VRS = {"US", "SS", "UL", "SL", "FL", "FD"}


def text_payload(raw):
    raw = raw.rstrip(b" \0")
    cut = len(raw) > 256
    raw = raw[:256]
    raw = bytes(b if 0x20 <= b != 0x7F else 0x2E for b in raw)
    return raw.hex() + ("2e2e2e" if cut else "")


def print_file(path):
    print("# %s" % path)
    ds = pydicom.dcmread(path, force=True)
    datasets = [ds.file_meta, ds] if hasattr(ds, "file_meta") else [ds]
    for dataset in datasets:
        for tag in list(dataset.keys()):
            if tag.group == 0x7FE0:
                continue
            raw = dataset.get_item(tag)
            element = dataset[tag]
            vr = element.VR
            if vr in TEXT_VRS:
                value = raw.value
                if not isinstance(value, bytes):
                    # Already decoded (the file meta group): join it again.
                    if value is None:
                        value = ""
                    elif isinstance(value, (list, pydicom.multival.MultiValue)):
                        value = "\\".join(str(v) for v in value)
                    value = str(value).encode("latin-1")
                print("%08X\ttext\t%s" % (int(tag), text_payload(value)))
            elif vr in NUMBER_VRS:
                values = element.value
                if values is None or values == b"" or values == "":
                    continue
                if not isinstance(values, (list, pydicom.multival.MultiValue)):
                    values = [values]
                items = [repr(float(v)) if vr in ("FL", "FD") else str(int(v)) for v in values[:16]]
                cut = "..." if len(values) > 16 else ""
                print("%08X\tnumbers\t%s%s" % (int(tag), "\\".join(items), cut))


if __name__ == "__main__":
    for name in sys.argv[1:]:
        print_file(name)
