#!/usr/bin/python3
"""Write the ACR-NEMA definition files "acr.def" and "acr2.def".

The facts come from what Debian ships: DCMTK's ACR-NEMA dictionary
(acrnema.dic, package dcmtk) for the elements that only ACR-NEMA 2.0 had, and
pydicom's DICOM dictionary (package python3-pydicom) for the elements that the
two standards share. Run once with Debian's /usr/bin/python3; the output is
committed:

    /usr/bin/python3 acrnema/tools/make_acr_def.py velmor/data

Value representations map onto the four ACR-NEMA codes:
  US, SS, "US or SS", OW, "OB or OW" and DICOM's AT (attribute tag) -> BI
  UL and SL with multiplicity 1                                     -> BD
  DS and IS                                                         -> AN
  the text representations                                          -> AT
  SQ, OB, FL, FD, the later binary ones and multi-valued UL/SL      -> left out
Multiplicity "1" gives "S", any other "M".
"""
import glob
import os
import re
import sys

import pydicom
from pydicom.datadict import DicomDictionary, RepeatersDictionary

GROUPS = (0x0000, 0x0008, 0x0010, 0x0018, 0x0020, 0x0028, 0x4000, 0x6000, 0x7FE0)
TEXT_VRS = {"AE", "AS", "CS", "DA", "DT", "LO", "LT", "PN", "SH", "ST", "TM",
            "UI", "UT", "UC", "UR"}
BINARY_16 = {"US", "SS", "US or SS", "OW", "OB or OW", "US or SS or OW",
             "US or OW", "AT", "xs", "ox", "lt"}


def acr_vr(vr, vm):
    vr = vr.strip()
    if vr in BINARY_16:
        return "BI"
    if vr in ("UL", "SL"):
        return "BD" if vm == "1" else None
    if vr in ("DS", "IS"):
        return "AN"
    if vr in TEXT_VRS:
        return "AT"
    return None


def words(keyword):
    """ACR_NEMA_RecognitionCode -> Recognition Code."""
    keyword = re.sub(r"^ACR_NEMA_(2C_)?", "", keyword)
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])", " ", keyword)


def clean(text):
    return text.replace('"', "'")


def dcmtk_entries(section):
    """Entries of acrnema.dic whose version column equals section."""
    paths = sorted(glob.glob("/usr/share/libdcmtk*/acrnema.dic"))
    if not paths:
        sys.exit("acrnema.dic of DCMTK not found (apt-get install dcmtk)")
    entries = []
    with open(paths[-1], encoding="latin-1") as source:
        for line in source:
            if not line.startswith("("):
                continue
            tag, vr, keyword, vm, version = line.rstrip("\n").split("\t")[:5]
            if version.strip() != section:
                continue
            m = re.match(r"\(([0-9A-Fa-f]{4})(?:-[ou]?-?[0-9A-Fa-f]{4})?,"
                         r"([0-9A-Fa-f]{4})(?:-([0-9A-Fa-f]{4}))?\)", tag)
            group = int(m.group(1), 16)
            first = int(m.group(2), 16)
            last = int(m.group(3), 16) if m.group(3) else first
            # A range of elements stands for its even numbers.
            for element in range(first, last + 1, 2 if last != first else 1):
                entries.append((group, element, vr, vm, keyword, "DCMTK acrnema.dic"))
    return paths[-1], entries


def record(group, element, name, code, vm, keyword, origin):
    multiplicity = "S" if vm == "1" else "M"
    return '{0x%04x%04x, "%s", "%s", "%s", "%s", "%s"},' % (
        group, element, clean(name), code, multiplicity, clean(keyword), clean(origin))


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "."
    dic_path, acr_only = dcmtk_entries("ACR/NEMA2")
    _, compression = dcmtk_entries("ACR/NEMA2C")

    entries = {}  # key -> (name, code, vm, keyword, origin)

    # Elements the two standards share, from the DICOM dictionary.
    for tag, (vr, vm, name, _retired, keyword) in DicomDictionary.items():
        group, element = tag >> 16, tag & 0xFFFF
        if group not in GROUPS:
            continue
        code = acr_vr(vr, vm)
        if code:
            entries[(group, element)] = (name, code, vm, keyword, "pydicom %s %s" % (vr, vm))
    for mask, (vr, vm, name, _retired, keyword) in RepeatersDictionary.items():
        if not mask.startswith("60xx"):
            continue
        element = int(mask[4:], 16)
        code = acr_vr(vr, vm)
        if code:
            entries[(0x6000, element)] = (name, code, vm, keyword, "pydicom %s %s" % (vr, vm))

    # ACR-NEMA's own elements take precedence over later DICOM meanings.
    for group, element, vr, vm, keyword, origin in acr_only:
        if group not in GROUPS and not (0x6000 <= group <= 0x60FF):
            continue
        group = 0x6000 if 0x6000 <= group <= 0x60FF else group
        code = acr_vr(vr, vm)
        if not code:
            continue
        shared = DicomDictionary.get((group << 16) | element)
        name = shared[2] if shared else words(keyword)
        entries[(group, element)] = (name, code, vm, keyword, "%s %s %s" % (origin, vr, vm))

    # Group lengths, and the two lengths to end that decide which groups get one.
    for group in GROUPS:
        name = "Command Group Length" if group == 0 else "Group Length"
        entries[(group, 0x0000)] = (name, "BD", "1", "GroupLength", "group length UL 1")
    entries[(0x0000, 0x0001)] = ("Command Length to End", "BD", "1", "CommandLengthToEnd",
                                 "ACR-NEMA UL 1")
    entries[(0x0008, 0x0001)] = ("Length to End", "BD", "1", "LengthToEnd", "ACR-NEMA UL 1")

    header = [
        "# ACR-NEMA 2.0 data dictionary of the velmor toolkit.",
        "# Generated by acrnema/tools/make_acr_def.py; do not edit by hand.",
        "# Sources: %s (DCMTK, elements of ACR-NEMA 2.0) and the DICOM" % dic_path,
        "# data dictionary of pydicom %s (elements the two standards share)." % pydicom.__version__,
        "# Record: {tag, name, value representation (BI, BD, AT, AN),",
        "#          multiplicity (S single, M multiple), keyword, source VR and VM},",
        "# Overlay groups 6000-60FF are written as group 6000.",
    ]
    with open(os.path.join(out_dir, "acr.def"), "w", encoding="ascii", errors="replace") as out:
        out.write("\n".join(header) + "\n\n")
        for (group, element) in sorted(entries):
            name, code, vm, keyword, origin = entries[(group, element)]
            out.write(record(group, element, name, code, vm, keyword, origin) + "\n")

    header2 = [
        "# ACR-NEMA 2.0 compression elements of the velmor toolkit (held, not looked up).",
        "# Generated by acrnema/tools/make_acr_def.py from %s" % dic_path,
        "# (DCMTK, elements of the ACR-NEMA compression enhancements); do not edit.",
        "# Ranges of groups are written with their first group.",
    ]
    seen = set()
    with open(os.path.join(out_dir, "acr2.def"), "w", encoding="ascii", errors="replace") as out:
        out.write("\n".join(header2) + "\n\n")
        for group, element, vr, vm, keyword, origin in compression:
            code = acr_vr(vr, vm)
            if not code or (group, element) in seen:
                continue
            seen.add((group, element))
            out.write(record(group, element, words(keyword), code, vm, keyword,
                             "%s %s %s" % (origin, vr, vm)) + "\n")


if __name__ == "__main__":
    main()
