#!/usr/bin/python3
"""What the module tables of a DICOM file must show, from sources independent
of the library: pydicom's reading of the file, and the IOD tables of PS 3.3
(2008) in GDCM's Part3.xml.

usage: module_rows_expected.py PART3_XML FILE...

For each file it prints

    file PATH
    class NAME            the IOD the file's SOP class names ("CT Image"), or "?"
    module NAME           the IOD's modules in its table's order (absent when
                          the IOD is "?" or Part3.xml could not be read)
    row N TAG TYPE NAME   an attribute of the N-th module's own table (from 0;
                          not those of its macros, nor nested ones), in table
                          order, the first of a tag only; TAG is eight hex
                          digits, "x" for any; tab-separated; NAME in
                          plain ASCII, as the library's tables hold names
    element PATH          every element and item pydicom reads, file meta
                          included, one line each

An element's path is its tag as GGGG,EEEE; inside an item, the sequence's
path, the item's number from 1 and the element's tag, joined by "/". An item
is listed as the sequence's path and its number.
"""
import sys
import unicodedata
import xml.etree.ElementTree as ElementTree

import pydicom

# pydicom's name of a storage SOP class -> the IOD of PS 3.3 it stores, by the
# name of the IOD's module table in Part3.xml (without " IOD Modules").
# Written from PS 3.4's storage SOP class table and PS 3.3 Annex A.
IOD_OF_SOP_CLASS = {
    "Computed Radiography Image Storage": "CR Image",
    "CT Image Storage": "CT Image",
    "MR Image Storage": "MR Image",
    "Nuclear Medicine Image Storage": "NM Image",
    "Ultrasound Image Storage": "US Image",
    "Ultrasound Multi-frame Image Storage": "US Multi Frame Image",
    "Secondary Capture Image Storage": "SC Image",
    "Multi-frame Grayscale Byte Secondary Capture Image Storage": "Multi Frame Grayscale Byte SC Image",
    "Multi-frame Grayscale Word Secondary Capture Image Storage": "Multi Frame Grayscale Word SC Image",
    "Multi-frame True Color Secondary Capture Image Storage": "Multi Frame True Color SC Image",
    "X-Ray Angiographic Image Storage": "X Ray Angiographic Image",
    "Positron Emission Tomography Image Storage": "PET Image",
    "RT Image Storage": "RT Image",
    "RT Dose Storage": "RT Dose",
    "RT Structure Set Storage": "RT Structure Set",
    "RT Plan Storage": "RT Plan",
    "Enhanced MR Image Storage": "Enhanced MR Image",
    "Enhanced CT Image Storage": "Enhanced CT Image",
    "Digital X-Ray Image Storage - For Presentation": "Digital X Ray Image",
    "VL Photographic Image Storage": "VL Photographic Image",
    "Grayscale Softcopy Presentation State Storage": "Grayscale Softcopy Presentation State",
    "Basic Text SR Storage": "Basic Text SR",
    "Enhanced SR Storage": "Enhanced SR",
    "Comprehensive SR Storage": "Comprehensive SR",
    "Encapsulated PDF Storage": "Encapsulated PDF",
    "Media Storage Directory Storage": "Basic Directory",
}


def read_part3(part3_path):
    """IOD name -> its modules in table order as (name, attribute rows); the
    rows are (tag, type, name) of the module table the IOD's entry refers to
    by section, or none when the section names no single table. Empty when
    Part3.xml cannot be read."""
    try:
        root = ElementTree.parse(part3_path).getroot()
    except (OSError, ElementTree.ParseError):
        return {}
    tables_of_section = {}
    for module in root.iter("module"):
        tables_of_section.setdefault(module.get("ref"), []).append(module)
    iods = {}
    for iod in root.iter("iod"):
        name = iod.get("name", "")
        if not name.endswith(" IOD Modules"):
            continue
        modules = []
        for entry in iod.iter("entry"):
            tables = tables_of_section.get(entry.get("ref"), [])
            modules.append((entry.get("name"), top_level_rows(tables[0]) if len(tables) == 1 else []))
        iods[name[: -len(" IOD Modules")]] = modules
    return iods


def plain(text):
    """A name as the tables hold it: plain ASCII ("Exposure in uAs")."""
    text = text.replace("\u00b5", "u")
    return unicodedata.normalize("NFKD", text).encode("ascii", "ignore").decode("ascii")


def top_level_rows(table):
    rows, seen = [], set()
    for entry in table.findall("entry"):
        name = (entry.get("name") or "").strip()
        tag = ((entry.get("group") or "") + (entry.get("element") or "")).upper().replace("X", "x")
        if name.startswith(">") or len(tag) != 8 or tag in seen:
            continue
        seen.add(tag)
        rows.append((tag, (entry.get("type") or "").strip(), plain(name)))
    return rows


def tag_text(tag):
    return "%04X,%04X" % (tag.group, tag.element)


def element_paths(dataset, prefix, out):
    for element in dataset:
        path = prefix + tag_text(element.tag)
        out.append(path)
        if element.VR == "SQ" and element.value is not None:
            for number, item in enumerate(element.value, 1):
                out.append("%s/%d" % (path, number))
                element_paths(item, "%s/%d/" % (path, number), out)


def sop_class_name(dataset):
    uid = dataset.get("SOPClassUID") or dataset.file_meta.get("MediaStorageSOPClassUID")
    return uid.name if uid else ""


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    iods = read_part3(argv[1])
    for path in argv[2:]:
        dataset = pydicom.dcmread(path, force=True)
        iod = IOD_OF_SOP_CLASS.get(sop_class_name(dataset), "?")
        print("file " + path)
        print("class " + iod)
        for number, (module, rows) in enumerate(iods.get(iod, [])):
            print("module " + module)
            for row in rows:
                print("row %d\t%s\t%s\t%s" % ((number,) + row))
        paths = []
        element_paths(dataset.file_meta, "", paths)
        element_paths(dataset, "", paths)
        for element in paths:
            print("element " + element)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
