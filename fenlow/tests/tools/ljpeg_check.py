#!/usr/bin/python3
"""Checks of the lossless JPEG programs jpegls2e and jpegls2d against DCMTK
(dcmcjpeg, dcmdjpeg) and pydicom, on the generated images of
codec_protocol/tests/tools/codec_images.py.

Usage:
  ljpeg_check.py programs <program dir> <work dir> <in.dcm>
      every frame through jpegls2e: one SOF3 stream, P 8 or 16, predictor 1,
      point transform 0; back through jpegls2d to the same PGM bytes; the
      frames as a lossless JPEG file decode with dcmdjpeg to the same values
  ljpeg_check.py dcmtk <program dir> <work dir> <in.dcm> <dcmcjpeg options...>
      the file coded by dcmcjpeg with the options: each frame through
      jpegls2d gives dcmdjpeg's values
  ljpeg_check.py restarts <program dir> <work dir> <in.dcm>
      frames coded here with restart intervals, two Huffman tables,
      predictor 6, APP0, COM and DQT segments and a pad byte after EOI: each
      through jpegls2d gives dcmdjpeg's values and the original ones
  ljpeg_check.py plugin-file <work dir> <coded.dcm> <source.dcm>
      a file the plug-in wrote: one fragment per frame, each one SOF3 stream
      (P 8 or 16 by bits allocated, predictor 1, point transform 0), which
      dcmdjpeg decodes to the source's values
  ljpeg_check.py make <source.dcm> <out.dcm> <precision> [transposed|cut]
      the source's frames coded here (predictor 6, restart intervals) as a
      lossless JPEG file; transposed codes each frame with rows and columns
      exchanged, cut leaves out the second half of each frame's data
  ljpeg_check.py stream-facts <jpeg>
      prints "P=<p> predictor=<n> pt=<n> components=<n> sof=<marker>"
Exits 0 when all is well, else 1 with one line per problem.
"""
import os
import struct
import subprocess
import sys
import warnings

import numpy as np
import pydicom
from pydicom.encaps import (encapsulate, generate_pixel_data_fragment, generate_pixel_data_frame,
                            get_frame_offsets)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "codec_protocol", "tests", "tools"))
from codec_images import raw_frames, same_values  # noqa: E402

warnings.filterwarnings("ignore")


def pgm_bytes(frame, two_bytes):
    header = b"P5\n%d %d\n%d\n" % (frame.shape[0], frame.shape[1], 65535 if two_bytes else 255)
    return header + frame.astype("<u2" if two_bytes else "u1").tobytes()


def read_pgm(path):
    data = open(path, "rb").read()
    magic, size, maximum, samples = data.split(b"\n", 3)
    rows, columns = map(int, size.split())
    dtype = "<u2" if int(maximum) > 255 else "u1"
    return np.frombuffer(samples, dtype=dtype).reshape(rows, columns), int(maximum)


def run(program_dir, name, source, target):
    result = subprocess.run([os.path.join(program_dir, name), "-i" + source, "-o" + target],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (name, result.returncode, result.stderr.strip()))


def stream_facts(data):
    """Frame and scan header facts of a JPEG stream."""
    facts = {"sofs": []}
    at = 2
    while at + 4 <= len(data):
        if data[at] != 0xFF:
            break
        marker = data[at + 1]
        length = struct.unpack(">H", data[at + 2:at + 4])[0]
        body = data[at + 4:at + 2 + length]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            facts["sofs"].append(marker)
            facts["P"] = body[0]
            facts["components"] = body[5]
        if marker == 0xDA:
            facts["predictor"] = body[1 + 2 * body[0]]
            facts["pt"] = body[3 + 2 * body[0]] & 15
            break
        at += 2 + length
    return facts


def write_lossless_file(source_path, frames, target_path):
    ds = pydicom.dcmread(source_path)
    ds.PixelData = encapsulate(frames, has_bot=True)
    ds["PixelData"].VR = "OB"
    ds["PixelData"].is_undefined_length = True
    ds.file_meta.TransferSyntaxUID = "1.2.840.10008.1.2.4.70"
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.save_as(target_path, write_like_original=False)


def dcmdjpeg_frames(work, coded_path):
    decoded = os.path.join(work, "dcmdjpeg.dcm")
    subprocess.run(["dcmdjpeg", coded_path, decoded], check=True, stderr=subprocess.DEVNULL)
    return decoded


def check_programs(program_dir, work, source):
    problems = []
    ds = pydicom.dcmread(source)
    two_bytes = ds.BitsAllocated > 8
    coded = []
    for n, frame in enumerate(raw_frames(ds), 1):
        pgm = os.path.join(work, "frame%d.pgm" % n)
        jpeg = os.path.join(work, "frame%d.jpg" % n)
        back = os.path.join(work, "back%d.pgm" % n)
        open(pgm, "wb").write(pgm_bytes(frame, two_bytes))
        run(program_dir, "jpegls2e", pgm, jpeg)
        data = open(jpeg, "rb").read()
        facts = stream_facts(data)
        want = {"sofs": [0xC3], "P": 16 if two_bytes else 8, "components": 1, "predictor": 1, "pt": 0}
        if facts != want:
            problems.append("frame %d: stream %s, expected %s" % (n, facts, want))
        run(program_dir, "jpegls2d", jpeg, back)
        if open(back, "rb").read() != open(pgm, "rb").read():
            problems.append("frame %d: jpegls2d does not give the PGM jpegls2e read" % n)
        coded.append(data)
    lossless = os.path.join(work, "ours.dcm")
    write_lossless_file(source, coded, lossless)
    problems += ["dcmdjpeg: " + p for p in same_values(source, dcmdjpeg_frames(work, lossless))]
    return problems


def compare_decoded(program_dir, work, coded_path, reference_frames, label):
    problems = []
    ds = pydicom.dcmread(coded_path)
    count = int(ds.get("NumberOfFrames", 1))
    for n, data in enumerate(generate_pixel_data_frame(ds.PixelData, count), 1):
        jpeg = os.path.join(work, "in%d.jpg" % n)
        pgm = os.path.join(work, "out%d.pgm" % n)
        open(jpeg, "wb").write(data)
        run(program_dir, "jpegls2d", jpeg, pgm)
        got, _ = read_pgm(pgm)
        want = reference_frames[n - 1]
        if got.shape != want.shape or not np.array_equal(got.astype(np.uint16), want.astype(np.uint16)):
            problems.append("%s: frame %d differs from the reference" % (label, n))
    return problems


def check_dcmtk(program_dir, work, source, options):
    coded = os.path.join(work, "dcmcjpeg.dcm")
    subprocess.run(["dcmcjpeg"] + options + [source, coded], check=True, stderr=subprocess.DEVNULL)
    reference = raw_frames(pydicom.dcmread(dcmdjpeg_frames(work, coded)))
    return compare_decoded(program_dir, work, coded, reference, "dcmcjpeg " + " ".join(options))


class BitWriter:
    def __init__(self):
        self.out, self.value, self.count = bytearray(), 0, 0

    def put(self, bits, count):
        for i in range(count - 1, -1, -1):
            self.value = self.value << 1 | (bits >> i) & 1
            self.count += 1
            if self.count == 8:
                self.out.append(self.value)
                if self.value == 0xFF:
                    self.out.append(0)
                self.value, self.count = 0, 0

    def flush(self):
        while self.count:
            self.put(1, 1)


def restart_stream(frame, precision, predictor, rows_per_interval):
    """A lossless stream written here, independently of jpegls2e."""
    rows, columns = frame.shape
    # Table 1 gives each of the 17 categories a 5-bit code; table 0 is a decoy
    # that the scan does not use.
    table = bytes([0] * 4 + [17] + [0] * 11) + bytes(range(17))
    decoy = bytes([1] + [0] * 15) + bytes([0])
    out = bytearray(b"\xff\xd8")
    out += b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\0\1\1\0\0\1\0\1\0\0"
    out += b"\xff\xfe" + struct.pack(">H", 9) + b"comment"
    out += b"\xff\xdb" + struct.pack(">H", 67) + bytes(65)
    out += b"\xff\xc3" + struct.pack(">HBHHB", 11, precision, rows, columns, 1) + bytes([7, 0x11, 0])
    out += b"\xff\xc4" + struct.pack(">H", 2 + 1 + len(decoy) + 1 + len(table))
    out += bytes([0x00]) + decoy + bytes([0x01]) + table
    out += b"\xff\xdd" + struct.pack(">H", 4) + struct.pack(">H", rows_per_interval * columns)
    out += b"\xff\xda" + struct.pack(">HB", 8, 1) + bytes([7, 0x10, predictor, 0, 0])
    x = frame.astype(np.int64)
    bits = BitWriter()
    restart = 0
    for y in range(rows):
        first_row = y % rows_per_interval == 0
        if first_row and y > 0:
            bits.flush()
            out += bits.out + bytes([0xFF, 0xD0 + restart])
            bits.out = bytearray()
            restart = (restart + 1) % 8
        for c in range(columns):
            if first_row:
                p = (1 << (precision - 1)) if c == 0 else x[y, c - 1]
            elif c == 0:
                p = x[y - 1, 0]
            else:
                a, b, cc = x[y, c - 1], x[y - 1, c], x[y - 1, c - 1]
                p = {1: a, 2: b, 3: cc, 4: a + b - cc, 5: a + ((b - cc) >> 1),
                     6: b + ((a - cc) >> 1), 7: (a + b) >> 1}[predictor]
            d = int(x[y, c] - p) & 0xFFFF
            if d > 32768:
                d -= 65536
            category = 16 if d == 32768 else abs(d).bit_length()
            bits.put(category, 5)
            if 0 < category < 16:
                bits.put(d if d >= 0 else d - 1 + (1 << category), category)
    bits.flush()
    out += bits.out + b"\xff\xd9" + b"\0"
    return bytes(out)


def check_restarts(program_dir, work, source):
    ds = pydicom.dcmread(source)
    precision = 16 if ds.BitsAllocated > 8 else 8
    frames = raw_frames(ds)
    coded = [restart_stream(frame, precision, 6, 2) for frame in frames]
    lossless = os.path.join(work, "restarts.dcm")
    write_lossless_file(source, coded, lossless)
    reference = raw_frames(pydicom.dcmread(dcmdjpeg_frames(work, lossless)))
    problems = ["dcmdjpeg: frame %d differs from the original" % (n + 1)
                for n in range(len(frames)) if not np.array_equal(reference[n], frames[n])]
    return problems + compare_decoded(program_dir, work, lossless, reference, "restart intervals")


def check_plugin_file(work, coded_path, source_path):
    coded, source = pydicom.dcmread(coded_path), pydicom.dcmread(source_path)
    problems = []
    if coded.file_meta.TransferSyntaxUID != "1.2.840.10008.1.2.4.70":
        problems.append("transfer syntax %s" % coded.file_meta.TransferSyntaxUID)
    stream = pydicom.filebase.DicomBytesIO(coded.PixelData)
    stream.is_little_endian = True
    offsets = get_frame_offsets(stream)[1]
    fragments = list(generate_pixel_data_fragment(stream))
    count = int(source.get("NumberOfFrames", 1))
    if len(fragments) != count or len(offsets) != count:
        problems.append("%d fragments and %d offsets for %d frames" % (len(fragments), len(offsets), count))
    want = {"sofs": [0xC3], "P": 16 if source.BitsAllocated > 8 else 8, "components": 1, "predictor": 1, "pt": 0}
    for n, fragment in enumerate(fragments, 1):
        facts = stream_facts(bytes(fragment))
        if facts != want:
            problems.append("frame %d: stream %s, expected %s" % (n, facts, want))
    return problems + ["dcmdjpeg: " + p for p in same_values(source_path, dcmdjpeg_frames(work, coded_path))]


def make(source_path, target_path, precision, damage):
    ds = pydicom.dcmread(source_path)
    coded = []
    for frame in raw_frames(ds):
        if damage == "transposed":
            frame = frame.T
        data = restart_stream(frame, precision, 6, 3)
        if damage == "cut":
            data = data[: len(data) // 2]
        coded.append(data)
    write_lossless_file(source_path, coded, target_path)
    return []


def main(argv):
    command = argv[1]
    if command in ("plugin-file", "make"):
        if command == "plugin-file":
            problems = check_plugin_file(argv[2], argv[3], argv[4])
        else:
            problems = make(argv[2], argv[3], int(argv[4]), argv[5] if len(argv) > 5 else None)
        for problem in problems:
            print(problem)
        return 1 if problems else 0
    if command == "stream-facts":
        facts = stream_facts(open(argv[2], "rb").read())
        print("P=%s predictor=%s pt=%s components=%s sof=%s" % (
            facts.get("P"), facts.get("predictor"), facts.get("pt"), facts.get("components"),
            ",".join("%02X" % m for m in facts["sofs"])))
        return 0
    program_dir, work, source = argv[2], argv[3], argv[4]
    try:
        if command == "programs":
            problems = check_programs(program_dir, work, source)
        elif command == "dcmtk":
            problems = check_dcmtk(program_dir, work, source, argv[5:])
        else:
            problems = check_restarts(program_dir, work, source)
    except (RuntimeError, subprocess.CalledProcessError) as error:
        problems = [str(error)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
