#!/usr/bin/python3
"""Writes velmor/data/modules.def, the module tables of the velmor library.

The facts come from the DICOM PS 3.3 (2008) module tables that GDCM ships as
XML (Debian's libgdcm3.0: /usr/share/gdcm-3.0/XML/Part3.xml). Run it once
with Debian's /usr/bin/python3 and commit the result; the build reads only
the generated file.

    /usr/bin/python3 velmor/tools/make_module_tables.py [output] [Part3.xml]

The output is plain ASCII, one record a line, fields separated by one tab;
lines starting with '#' are comments. Records come in this order:

    T  TABLE  KIND  NAME             a module (KIND "M") or macro (KIND "X")
    A  DEPTH  TAG  TYPE  NAME  TEXT  an attribute of the table above it
    N  DEPTH  TABLE  TEXT            an include of another table ("-" when
                                     the text names no table of this file)
    I  TABLE  NAME                   an IOD, named as "NM Image"
    E  TABLE  USAGE  NAME            a module of the IOD above it: the module
                                     table ("-" when no table matches) and the
                                     name under which the IOD lists it
    S  UID  TABLE                    a SOP class and the table of its IOD

DEPTH is the sequence nesting (0 at the top of a table; an include at depth
d puts the included table's depth 0 at depth d). TAG is eight hexadecimal
digits, upper case; "x" stands for any digit (60xx overlay groups). TYPE is
the type text of Part 3 ("1", "1C", "2", "2C", "3"; "-" when none is
given). TEXT, the last field, is the attribute's description on one line.

Macro includes are resolved by the table number their text names. IOD
entries name their modules by section, while module tables carry table
numbers, so an entry is matched to a module table by module name (the
section decides between modules of equal name, or stands in when no name
matches). What stays unresolved is listed in comments at the end.

The SOP class to IOD map is not in Part3.xml; it is the hand-checked table
SOP_CLASSES below (PS 3.4 storage classes of the same edition, retired ones
included; each UID's name checked against pydicom's UID dictionary).
"""

import os
import re
import sys
import unicodedata
import xml.etree.ElementTree as ElementTree

DEFAULT_INPUT = "/usr/share/gdcm-3.0/XML/Part3.xml"

NOTICE = [
    "Part3.xml is part of GDCM (Grassroots DICOM), distributed under this notice",
    "(Debian: BSD-3-clause-alike-CREATIS):",
    "",
    "  Program: GDCM (Grassroots DICOM). A DICOM library",
    "  Copyright (c) 2006-2011 Mathieu Malaterre",
    "  Copyright (c) 1993-2005 CREATIS",
    "  (CREATIS = Centre de Recherche et d'Applications en Traitement de l'Image)",
    "  All rights reserved.",
    "",
    "  Redistribution and use in source and binary forms, with or without",
    "  modification, are permitted provided that the following conditions are met:",
    "",
    "   * Redistributions of source code must retain the above copyright notice,",
    "     this list of conditions and the following disclaimer.",
    "",
    "   * Redistributions in binary form must reproduce the above copyright notice,",
    "     this list of conditions and the following disclaimer in the documentation",
    "     and/or other materials provided with the distribution.",
    "",
    "   * Neither name of Mathieu Malaterre, or CREATIS, nor the names of any",
    "     contributors (CNRS, INSERM, UCB, Universite Lyon I), may be used to",
    "     endorse or promote products derived from this software without specific",
    "     prior written permission.",
    "",
    "  THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS ``AS IS''",
    "  AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE",
    "  IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE",
    "  ARE DISCLAIMED. IN NO EVENT SHALL THE AUTHORS OR CONTRIBUTORS BE LIABLE FOR",
    "  ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES",
    "  (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES;",
    "  LOSS OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND",
    "  ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY, OR TORT",
    "  (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF THIS",
    "  SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.",
]

# SOP class UID -> IOD table of Part3.xml. Image storage classes first (the
# retired NM, US and US multi-frame classes too), then the other storage
# classes whose IOD Part 3 describes.
IMAGE = "1.2.840.10008.5.1.4.1.1."
SOP_CLASSES = [
    (IMAGE + "1", "A.2-1"),            # Computed Radiography Image Storage
    (IMAGE + "1.1", "A.26-1"),         # Digital X-Ray Image Storage - For Presentation
    (IMAGE + "1.1.1", "A.26-1"),       # Digital X-Ray Image Storage - For Processing
    (IMAGE + "1.2", "A.27-1"),         # Digital Mammography X-Ray - For Presentation
    (IMAGE + "1.2.1", "A.27-1"),       # Digital Mammography X-Ray - For Processing
    (IMAGE + "1.3", "A.28-1"),         # Digital Intra-Oral X-Ray - For Presentation
    (IMAGE + "1.3.1", "A.28-1"),       # Digital Intra-Oral X-Ray - For Processing
    (IMAGE + "2", "A.3-1"),            # CT Image Storage
    (IMAGE + "2.1", "A.38-1"),         # Enhanced CT Image Storage
    (IMAGE + "3", "A.7-1"),            # Ultrasound Multi-frame Image Storage (Retired)
    (IMAGE + "3.1", "A.7-1"),          # Ultrasound Multi-frame Image Storage
    (IMAGE + "4", "A.4-1"),            # MR Image Storage
    (IMAGE + "4.1", "A.36-1"),         # Enhanced MR Image Storage
    (IMAGE + "4.2", "A.36-3"),         # MR Spectroscopy Storage
    (IMAGE + "5", "A.5-1"),            # Nuclear Medicine Image Storage (Retired)
    (IMAGE + "6", "A.6-1"),            # Ultrasound Image Storage (Retired)
    (IMAGE + "6.1", "A.6-1"),          # Ultrasound Image Storage
    (IMAGE + "7", "A.8-1"),            # Secondary Capture Image Storage
    (IMAGE + "7.1", "A.8-2"),          # Multi-frame Single Bit SC Image Storage
    (IMAGE + "7.2", "A.8-3"),          # Multi-frame Grayscale Byte SC Image Storage
    (IMAGE + "7.3", "A.8-4"),          # Multi-frame Grayscale Word SC Image Storage
    (IMAGE + "7.4", "A.8-5"),          # Multi-frame True Color SC Image Storage
    (IMAGE + "9.1.1", "A.34.3-1"),     # 12-lead ECG Waveform Storage
    (IMAGE + "9.1.2", "A.34.4-1"),     # General ECG Waveform Storage
    (IMAGE + "9.1.3", "A.34.5-1"),     # Ambulatory ECG Waveform Storage
    (IMAGE + "9.2.1", "A.34.6-1"),     # Hemodynamic Waveform Storage
    (IMAGE + "9.3.1", "A.34.7-1"),     # Cardiac Electrophysiology Waveform Storage
    (IMAGE + "9.4.1", "A.34.2-1"),     # Basic Voice Audio Waveform Storage
    (IMAGE + "11.1", "A.33.1-1"),      # Grayscale Softcopy Presentation State Storage
    (IMAGE + "11.2", "A.33.2-1"),      # Color Softcopy Presentation State Storage
    (IMAGE + "11.3", "A.33.3-1"),      # Pseudo-Color Softcopy Presentation State Storage
    (IMAGE + "11.4", "A.33.4-1"),      # Blending Softcopy Presentation State Storage
    (IMAGE + "12.1", "A.14-1"),        # X-Ray Angiographic Image Storage
    (IMAGE + "12.1.1", "A.47-1"),      # Enhanced XA Image Storage
    (IMAGE + "12.2", "A.16-1"),        # X-Ray Radiofluoroscopic Image Storage
    (IMAGE + "12.2.1", "A.48.-1"),     # Enhanced XRF Image Storage
    (IMAGE + "13.1.1", "A.53-1"),      # X-Ray 3D Angiographic Image Storage
    (IMAGE + "13.1.2", "A.54-1"),      # X-Ray 3D Craniofacial Image Storage
    (IMAGE + "20", "A.5-1"),           # Nuclear Medicine Image Storage
    (IMAGE + "66", "A.37-1"),          # Raw Data Storage
    (IMAGE + "66.1", "A.39.1-1"),      # Spatial Registration Storage
    (IMAGE + "66.2", "A.40-1"),        # Spatial Fiducials Storage
    (IMAGE + "66.3", "A.39.2-1"),      # Deformable Spatial Registration Storage
    (IMAGE + "66.4", "A.51-1"),        # Segmentation Storage
    (IMAGE + "67", "A.46-1"),          # Real World Value Mapping Storage
    (IMAGE + "77.1.1", "A.32.1-1"),    # VL Endoscopic Image Storage
    (IMAGE + "77.1.1.1", "A.32.5-1"),  # Video Endoscopic Image Storage
    (IMAGE + "77.1.2", "A.32.1-2"),    # VL Microscopic Image Storage
    (IMAGE + "77.1.2.1", "A.32.6-1"),  # Video Microscopic Image Storage
    (IMAGE + "77.1.3", "A.32.1-3"),    # VL Slide-Coordinates Microscopic Image Storage
    (IMAGE + "77.1.4", "A.32.4-1"),    # VL Photographic Image Storage
    (IMAGE + "77.1.4.1", "A.32.7-1"),  # Video Photographic Image Storage
    (IMAGE + "77.1.5.1", "A.41-1"),    # Ophthalmic Photography 8 Bit Image Storage
    (IMAGE + "77.1.5.2", "A.42-1"),    # Ophthalmic Photography 16 Bit Image Storage
    (IMAGE + "77.1.5.3", "A.43-2"),    # Stereometric Relationship Storage
    (IMAGE + "77.1.5.4", "A.52.3-1"),  # Ophthalmic Tomography Image Storage
    (IMAGE + "88.11", "A.35.1-1"),     # Basic Text SR Storage
    (IMAGE + "88.22", "A.35.2-1"),     # Enhanced SR Storage
    (IMAGE + "88.33", "A.35.3-1"),     # Comprehensive SR Storage
    (IMAGE + "88.40", "A.35.7-1"),     # Procedure Log Storage
    (IMAGE + "88.50", "A.35.5-1"),     # Mammography CAD SR Storage
    (IMAGE + "88.59", "A.35.4-1"),     # Key Object Selection Document Storage
    (IMAGE + "88.65", "A.35.6-1"),     # Chest CAD SR Storage
    (IMAGE + "88.67", "A.35.8-1"),     # X-Ray Radiation Dose SR Storage
    (IMAGE + "104.1", "A.45.1-1"),     # Encapsulated PDF Storage
    (IMAGE + "104.2", "A.45.2-1"),     # Encapsulated CDA Storage
    (IMAGE + "128", "A.21.3-1"),       # Positron Emission Tomography Image Storage
    (IMAGE + "481.1", "A.17.3-1"),     # RT Image Storage
    (IMAGE + "481.2", "A.18.3-1"),     # RT Dose Storage
    (IMAGE + "481.3", "A.19.3-1"),     # RT Structure Set Storage
    (IMAGE + "481.4", "A.29.3-1"),     # RT Beams Treatment Record Storage
    (IMAGE + "481.5", "A.20.3-1"),     # RT Plan Storage
    (IMAGE + "481.6", "A.30.3-1"),     # RT Brachy Treatment Record Storage
    (IMAGE + "481.7", "A.31.3-1"),     # RT Treatment Summary Record Storage
    (IMAGE + "481.8", "A.49-1"),       # RT Ion Plan Storage
    (IMAGE + "481.9", "A.50-1"),       # RT Ion Beams Treatment Record Storage
    ("1.2.840.10008.5.1.4.38.1", "A.44.3-1"),  # Hanging Protocol Storage
    ("1.2.840.10008.1.3.10", "F.3-1"),         # Media Storage Directory Storage
]

# Tables that are not IODs although Part3.xml lists them among the IODs.
NOT_IODS = {"F.4-1"}

TABLE_REF = re.compile(r"Table\s+([A-Z]{0,3}\.?[0-9][0-9A-Za-z.\-]*[0-9A-Za-z])")
HEX4 = re.compile(r"^[0-9A-Fa-fx]{4}$")
MAX_FIELD = 4000


def ascii_text(text):
    """One line of printable ASCII: quotes and dashes made plain, the rest
    decomposed, blanks collapsed."""
    text = (text or "").replace("\u201c", '"').replace("\u201d", '"')
    text = text.replace("\u2018", "'").replace("\u2019", "'")
    text = text.replace("\u2013", "-").replace("\u2014", "-").replace("\u00b5", "u")
    text = unicodedata.normalize("NFKD", text).encode("ascii", "ignore").decode("ascii")
    text = " ".join(text.split())
    return text[:MAX_FIELD]


def depth_and_name(text):
    text = ascii_text(text)
    depth = len(text) - len(text.lstrip(">"))
    return depth, text[depth:].strip()


def module_name(table_name):
    name = ascii_text(table_name)
    for tail in (" Module Attributes", " Module Attribute", " Module", " Attributes"):
        if name.endswith(tail):
            return name[: -len(tail)]
    return name


def name_key(name):
    name = ascii_text(name).lower()
    name = re.sub(r"\bmodule\b|\battributes?\b", " ", name)
    return " ".join(re.sub(r"[^a-z0-9]+", " ", name).split())


def tag_of(group, element):
    if not (HEX4.match(group or "") and HEX4.match(element or "")):
        return None
    return (group + element).upper().replace("X", "x")


def known_table(number, known_tables):
    """The table that an include names, forgiving the slips of case and of a
    dot for the dash before the table's own number ("C.8.82" for "C.8-82")."""
    folded = {table.lower(): table for table in known_tables}
    for candidate in (number, number[: number.rfind(".")] + "-" + number[number.rfind(".") + 1:]):
        if candidate.lower() in folded:
            return folded[candidate.lower()]
    return None


def table_lines(table, kind, known_tables, unresolved_includes):
    number = table.get("table")
    lines = ["\t".join(["T", number, kind, ascii_text(table.get("name"))])]
    for child in table:
        if child.tag == "entry":
            tag = tag_of(child.get("group"), child.get("element"))
            if tag is None:
                continue
            depth, name = depth_and_name(child.get("name"))
            description = child.find("description")
            text = ascii_text(description.text if description is not None else "")
            kind_text = ascii_text(child.get("type")) or "-"
            lines.append("\t".join(["A", str(depth), tag, kind_text, name or "-", text or "-"]))
        elif child.tag == "include":
            depth, text = depth_and_name(child.get("ref"))
            found = TABLE_REF.findall(text)
            target = known_table(found[-1], known_tables) if found else None
            if target is None:
                unresolved_includes.append((number, text))
                target = "-"
            lines.append("\t".join(["N", str(depth), target, text or "-"]))
    return lines


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "modules.def")
    source = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_INPUT
    root = ElementTree.parse(source).getroot()

    modules = root.findall("module")
    macros = root.findall("macro")
    iods = [iod for iod in root.findall("iod") if iod.get("table") not in NOT_IODS]
    known_tables = {table.get("table") for table in modules + macros}

    by_name = {}
    by_section = {}
    for module in modules:
        by_name.setdefault(name_key(module_name(module.get("name"))), []).append(module)
        by_section.setdefault(module.get("ref"), module)

    body = []
    unresolved_includes = []
    for module in modules:
        body.extend(table_lines(module, "M", known_tables, unresolved_includes))
    for macro in macros:
        body.extend(table_lines(macro, "X", known_tables, unresolved_includes))

    iod_tables = set()
    unresolved_entries = []
    by_section_only = []
    entry_count = 0
    for iod in iods:
        name = ascii_text(iod.get("name"))
        if name.endswith(" IOD Modules"):
            name = name[: -len(" IOD Modules")]
        iod_tables.add(iod.get("table"))
        body.append("\t".join(["I", iod.get("table"), name]))
        for entry in iod.findall("entry"):
            entry_count += 1
            candidates = by_name.get(name_key(entry.get("name")), [])
            section = by_section.get(entry.get("ref"))
            if len(candidates) > 1 and section in candidates:
                match = section
            elif candidates:
                match = candidates[0]
            else:
                match = section
            target = match.get("table") if match is not None else "-"
            if match is not None and not candidates:
                by_section_only.append((iod.get("table"), entry.get("name"), entry.get("ref")))
            if match is None:
                unresolved_entries.append((iod.get("table"), entry.get("name"), entry.get("ref")))
            usage = ascii_text(entry.get("usage"))
            body.append("\t".join(["E", target, usage or "-", ascii_text(entry.get("name"))]))

    for uid, table in SOP_CLASSES:
        if table not in iod_tables:
            raise SystemExit("SOP class %s names table %s, which is no IOD" % (uid, table))
        body.append("\t".join(["S", uid, table]))

    include_count = sum(1 for line in body if line.startswith("N\t"))
    header = ["# velmor module tables: DICOM PS 3.3 edition %s, one record a line." % root.get("edition")]
    header += [
        "# Generated by velmor/tools/make_module_tables.py from GDCM's Part3.xml",
        "# (Debian package libgdcm3.0). The script describes the line format.",
        "#",
    ]
    header += [("# " + line).rstrip() for line in NOTICE]
    header += [
        "#",
        "# %d IODs, %d modules, %d macros, %d SOP classes." % (len(iods), len(modules), len(macros), len(SOP_CLASSES)),
        "# Includes resolved: %d of %d; IOD entries resolved: %d of %d."
        % (include_count - len(unresolved_includes), include_count, entry_count - len(unresolved_entries), entry_count),
    ]
    footer = ["# Includes that name no table of this file (table: text):"]
    footer += ["#   %s: %s" % item for item in unresolved_includes]
    footer += ["# IOD entries that match no module table (IOD table: name, section):"]
    footer += ["#   %s: %s, %s" % item for item in unresolved_entries]
    footer += ["# IOD entries whose name matches no module, matched by section (IOD table: name, section):"]
    footer += ["#   %s: %s, %s" % item for item in by_section_only]

    with open(output, "w", encoding="ascii", newline="\n") as out:
        out.write("\n".join(header + body + footer) + "\n")
    print("%s: %d IODs, %d modules, %d macros; %d of %d includes and %d of %d IOD entries unresolved"
          % (output, len(iods), len(modules), len(macros), len(unresolved_includes), include_count,
             len(unresolved_entries), entry_count))


if __name__ == "__main__":
    main()
