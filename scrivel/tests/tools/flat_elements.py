"""Every element of a DICOM file, sequences item by item, as pydicom reads it.

flat_elements.py list FILE
    one line per element: its path, its VR and its value bytes in hex.
flat_elements.py diff BEFORE AFTER
    what changed from BEFORE to AFTER: "changed PATH TEXT", "added PATH TEXT"
    or "removed PATH", sorted; group lengths left out.
The file meta group is not listed.

A path is the tag as eight upper-case hex digits; inside a sequence the
sequence's path, the item number from 1 and the element's tag, joined by "/".
The value bytes are those of the file (raw, before pydicom converts them).
"""
import sys

import pydicom
from pydicom.dataelem import RawDataElement


def flatten(dataset, prefix, out):
    for tag in list(dataset.keys()):
        raw = dataset.get_item(tag)
        raw_bytes = (raw.value or b"") if isinstance(raw, RawDataElement) else None
        element = dataset[tag]
        path = prefix + "%08X" % int(tag)
        if element.VR == "SQ":
            out[path] = ("SQ", b"")
            for number, item in enumerate(element.value, 1):
                flatten(item, "%s/%d/" % (path, number), out)
            continue
        if raw_bytes is None:
            raw_bytes = converted_bytes(element.value)
        out[path] = (element.VR, raw_bytes or b"")


def converted_bytes(value):
    """The bytes of a value pydicom has already converted (text VRs only)."""
    if value is None:
        return b""
    if isinstance(value, bytes):
        return value
    if isinstance(value, (list, tuple)) or type(value).__name__ == "MultiValue":
        return "\\".join(str(piece) for piece in value).encode("latin-1")
    return str(value).encode("latin-1")


def elements(path):
    dataset = pydicom.dcmread(path, force=True)
    out = {}
    flatten(dataset, "", out)
    return out


def text(value):
    return value.split(b"\0")[0].decode("latin-1").rstrip(" ")


def shown(path):
    last = path.split("/")[-1]
    return not last.endswith("0000")


def main():
    if sys.argv[1] == "list":
        for path, (vr, value) in sorted(elements(sys.argv[2]).items()):
            print("%s\t%s\t%s" % (path, vr, value.hex().upper()))
        return
    before, after = elements(sys.argv[2]), elements(sys.argv[3])
    lines = []
    for path in sorted(set(before) | set(after)):
        if not shown(path):
            continue
        if path not in after:
            lines.append("removed " + path)
        elif path not in before:
            lines.append("added %s %s" % (path, text(after[path][1])))
        elif before[path][1] != after[path][1]:
            lines.append("changed %s %s" % (path, text(after[path][1])))
    print("\n".join(lines))


main()
