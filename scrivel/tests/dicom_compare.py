"""What changed between two DICOM files, as pydicom reads them.

Prints one line per difference, sorted: "path: before -> after", where a path
is the tag (GGGGEEEE) of each level, items numbered from 1 in brackets
("00540012[2].00540018"), and a value is "absent" when the file lacks the
element. The meta header (group 0002) and group lengths are left out; a
sequence is compared by its number of items and its items' elements.

usage: dicom_compare.py before after
"""
import sys

import pydicom


def text(value):
    if isinstance(value, (list, tuple)) or type(value).__name__ == "MultiValue":
        return "\\".join(text(v) for v in value)
    if isinstance(value, bytes):
        return value.hex()
    return str(value)


def flatten(dataset, prefix, out):
    for elem in dataset:
        if elem.tag.group == 0x0002 or elem.tag.element == 0:
            continue
        path = prefix + "%08X" % int(elem.tag)
        if elem.VR == "SQ":
            out[path] = "%d items" % len(elem.value)
            for number, item in enumerate(elem.value, 1):
                flatten(item, "%s[%d]." % (path, number), out)
        else:
            out[path] = text(elem.value)
    return out


def main():
    before = flatten(pydicom.dcmread(sys.argv[1], force=True), "", {})
    after = flatten(pydicom.dcmread(sys.argv[2], force=True), "", {})
    lines = []
    for path in sorted(set(before) | set(after)):
        old, new = before.get(path, "absent"), after.get(path, "absent")
        if old != new:
            lines.append("%s: %s -> %s" % (path, old, new))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
