#!/usr/bin/python3
"""Checks a media storage directory (DICOMDIR) written from another with pydicom.

Both files are read with pydicom, which gives the file offset of each record's
item. Every record offset of the output, (0004,1200) and (0004,1202) and each
record's (0004,1400) and (0004,1420), must name the item tag of one of its
records, or be 0, and name the record that the same offset of the input named
(records keep their order; an input offset that named no record must have
become 0). The records must hold what the input's hold (every element but the
offsets and the tags given to skip, which an edit changed), and walking the
output from its first root record must reach the records the input's walk
reaches, in the same order and depth. pydicom's FileSet must load the output
when it loads the input (and the output has its meta header). Prints what
differs and exits 1.

Usage: check_directory.py <manifest>
with lines "<input>\t<output>[\t<tag to skip as 8 hex digits> ...]".
"""
import sys
import warnings

import pydicom
from pydicom.fileset import FileSet
from pydicom.tag import Tag

warnings.filterwarnings("ignore")

FIRST_ROOT = Tag(0x0004, 0x1200)
LAST_ROOT = Tag(0x0004, 0x1202)
NEXT = Tag(0x0004, 0x1400)
LOWER = Tag(0x0004, 0x1420)


def offset(dataset, tag):
    element = dataset.get(tag)
    return int(element.value) if element is not None and element.value is not None else 0


def describe(record, skipped):
    return tuple((int(e.tag), e.VR, repr(e.value)) for e in record
                 if e.tag not in (NEXT, LOWER) and int(e.tag) not in skipped)


class Directory:
    def __init__(self, path, skipped):
        self.path = path
        self.dataset = pydicom.dcmread(path, force=True)
        self.records = list(self.dataset.DirectoryRecordSequence)
        self.index = {record.seq_item_tell: i for i, record in enumerate(self.records)}
        self.contents = [describe(record, skipped) for record in self.records]

    def target(self, dataset, tag):
        """The index of the record an offset names, None for 0, "none" when it names no record."""
        at = offset(dataset, tag)
        return None if at == 0 else self.index.get(at, "none")

    def links(self):
        top = [self.target(self.dataset, tag) for tag in (FIRST_ROOT, LAST_ROOT)]
        return top + [(self.target(r, NEXT), self.target(r, LOWER)) for r in self.records]

    def walk(self):
        """The records reached from the first root record, as (depth, index)."""
        reached, seen = [], set()

        def down(at, depth):
            while at is not None and at != "none" and at not in seen:
                seen.add(at)
                reached.append((depth, at))
                down(self.target(self.records[at], LOWER), depth + 1)
                at = self.target(self.records[at], NEXT)

        down(self.target(self.dataset, FIRST_ROOT), 0)
        return reached


def without_dangling(links):
    return [tuple(None if t == "none" else t for t in link) if isinstance(link, tuple)
            else (None if link == "none" else link) for link in links]


def loads_as_file_set(dataset):
    try:
        FileSet(dataset)
        return True
    except Exception:  # pydicom refuses some directories it reads
        return False


def check(source, written, skipped):
    """What is wrong with `written`, as lines."""
    expected = Directory(source, skipped)
    got = Directory(written, skipped)
    failures = []
    links = got.links()
    for i, link in enumerate(links):
        if "none" in (link if isinstance(link, tuple) else (link,)):
            failures.append("%s: an offset of %s names no record" % (
                written, "record %d" % (i - 2) if i >= 2 else "the root"))
    if not failures and links != without_dangling(expected.links()):
        first = next(i for i, (a, b) in enumerate(zip(links, without_dangling(expected.links()))) if a != b)
        failures.append("%s: links differ from the input's at %s" % (
            written, "record %d" % (first - 2) if first >= 2 else "the root offsets"))
    if got.contents != expected.contents:
        failures.append("%s: records differ from the input's" % written)
    if not failures and got.walk() != expected.walk():
        failures.append("%s: walking the records reaches others than the input's" % written)
    has_meta = "MediaStorageSOPClassUID" in got.dataset.file_meta
    if has_meta and loads_as_file_set(expected.dataset) and not loads_as_file_set(got.dataset):
        failures.append("%s: pydicom's FileSet does not load it" % written)
    return failures


def main():
    status = 0
    with open(sys.argv[1]) as manifest:
        for line in manifest:
            fields = line.rstrip("\n").split("\t")
            failures = check(fields[0], fields[1], {int(tag, 16) for tag in fields[2:]})
            for failure in failures[:5]:
                print(failure)
            if len(failures) > 5:
                print("%s: %d more" % (fields[1], len(failures) - 5))
            status = status or (1 if failures else 0)
    return status


if __name__ == "__main__":
    sys.exit(main())
