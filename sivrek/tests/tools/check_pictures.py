#!/usr/bin/python3
"""Runs sivrek over a table of images x options and compares every picture,
value for value, with the numpy model; DCMTK's dcm2pnm, given the same
window, must agree within one grey level on pictures of the frame's size.

usage: check_pictures.py <sivrek> <scratch directory> [<sample directory>]
Prints one line per mismatch and a summary; exits 1 on any mismatch.
"""
import os
import shutil
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_fixtures  # noqa: E402
import picture_model  # noqa: E402

WINDOW_OPTIONS = [[], ['-w40:400'], ['-w-100.5:2999.5'], ['-m100:3000'], ['-m500:'],
                  ['-m:2000'], ['-m:'], ['-m', ''], ['-m3000:100'], ['-M11'], ['-M15'], ['-M9'],
                  ['-M3', '-w40:400'], ['-w40:400', '-M11']]
SIZE_OPTIONS = [['-X3'], ['-X2', '-Y3'], ['-Y4'], ['-x50'], ['-x7'], ['-y100'],
                ['-x80', '-y31'], ['-X2', '-x100'], ['-x100', '-X2'], ['-x1', '-y1']]
TABLE_FILES = ['u16_12bit', 's16_window', 's12_unextended', 'u12_overlay', 'u10_shifted',
               'mono1_rescale', 'ct_window', 'slope_only', 'big_endian', 'deflated', 'u16_bs8']


def cases(fixture_dir, sample_dir):
    table = []
    for name in sorted(make_fixtures.fixtures()):
        table.append((os.path.join(fixture_dir, name + '.dcm'), []))
    for name in TABLE_FILES:
        for words in WINDOW_OPTIONS + SIZE_OPTIONS:
            if words:
                table.append((os.path.join(fixture_dir, name + '.dcm'), words))
    for name in ('u8', 's8', 'u8_mono1'):
        for words in (['-w40:400'], ['-x50'], ['-X3']):
            table.append((os.path.join(fixture_dir, name + '.dcm'), words))
    noise = os.path.join(fixture_dir, 'noise_1024.dcm')
    table += [(noise, w) for w in (['-w30000:20000'], ['-x700'], ['-x2000', '-y1500'], ['-M12'])]
    # "-f png" writes a real PNG of the same pixels.
    table += [(os.path.join(fixture_dir, 'u16_12bit.dcm'), ['-fpng']),
              (os.path.join(fixture_dir, 'u8_mono1.dcm'), ['-fpng', '-x30']),
              (noise, ['-fpng', '-x300'])]
    multi = os.path.join(fixture_dir, 'multiframe.dcm')
    table += [(multi, ['-#1']), (multi, ['-#2', '-w1500:1000']), (multi, ['-#2', '-x40'])]
    if sample_dir:
        chest = os.path.join(sample_dir, 'dicom/other/CR-MONO1-10-chest')
        heart = os.path.join(sample_dir, 'dicom/nm/NM-MONO2-16-13x-heart.dcm')
        table += [(chest, w) for w in ([], ['-w600:800'], ['-m', ''], ['-M9'], ['-x220'], ['-X3'])]
        table += [(heart, w) for w in ([], ['-#12'], ['-#5', '-m', ''], ['-#7', '-x256'], ['-M15'])]
    return table


def read_picture(path):
    image = Image.open(path)
    if image.format == 'PNG' and image.mode != 'L':
        raise ValueError('a PNG picture of mode %s, not 8-bit grey' % image.mode)
    if image.mode == 'P':
        palette = image.getpalette()[:768]
        if palette != [v for k in range(256) for v in (k, k, k)]:
            raise ValueError('colour map is not the grey ramp')
        return image.format, np.array(image, dtype=np.uint8)
    return image.format, np.array(image.convert('L'), dtype=np.uint8)


def read_pgm(path):
    data = open(path, 'rb').read()
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        start = position
        while not data[position:position + 1].isspace():
            position += 1
        fields.append(data[start:position])
    width, height = int(fields[1]), int(fields[2])
    return np.frombuffer(data[position + 1:], dtype=np.uint8)[:width * height].reshape(height, width)


def main():
    sivrek, scratch = sys.argv[1], sys.argv[2]
    sample_dir = sys.argv[3] if len(sys.argv) > 3 else ''
    fixture_dir = os.path.join(scratch, 'in')
    os.makedirs(fixture_dir)
    make_fixtures.main_into(fixture_dir)
    have_dcm2pnm = shutil.which('dcm2pnm') is not None
    failures, checked, compared_dcmtk = [], 0, 0
    for number, (path, words) in enumerate(cases(fixture_dir, sample_dir)):
        label = '%s %s' % (os.path.basename(path), ' '.join(words))
        out = os.path.join(scratch, 'p%03d.gif' % number)
        run = subprocess.run([sivrek, '-i' + path, '-o' + out] + words,
                             capture_output=True, text=True)
        if run.returncode != 0:
            failures.append('%s: exit %d: %s' % (label, run.returncode, run.stderr.strip()))
            continue
        expected, window = picture_model.picture(path, words)
        kind, actual = read_picture(out)
        checked += 1
        wanted = 'PNG' if '-fpng' in words else 'GIF'
        if kind != wanted:
            failures.append('%s: a %s file, not %s' % (label, kind, wanted))
        if actual.shape != expected.shape:
            failures.append('%s: picture %s, model %s' % (label, actual.shape, expected.shape))
            continue
        if not np.array_equal(actual, expected):
            diff = np.argwhere(actual != expected)
            y, x = diff[0]
            failures.append('%s: %d pixels differ, first at (%d,%d): %d, model %d' % (
                label, len(diff), x, y, actual[y, x], expected[y, x]))
            continue
        # DCMTK with the same window, on pictures of the frame's own size.
        ds = picture_model.pydicom.dcmread(path, force=True)
        same_size = expected.shape == (ds.Rows, ds.Columns)
        # DCMTK applies no rescale without a Rescale Intercept; the tool takes
        # the intercept as 0 then.
        rescale_as_dcmtk = 'RescaleSlope' not in ds or 'RescaleIntercept' in ds
        if (have_dcm2pnm and window and same_size and window[1] > window[0] and
                rescale_as_dcmtk):
            low, high = window
            width = high - low + 1.0
            centre = low + width / 2.0
            frame = picture_model.parse_options(words)['frame'] + 1
            pgm = out + '.pgm'
            dcmtk = subprocess.run(['dcm2pnm', '+Ww', repr(centre), repr(width), '+F', str(frame),
                                    path, pgm], capture_output=True, text=True)
            if dcmtk.returncode != 0:
                failures.append('%s: dcm2pnm failed: %s' % (label, dcmtk.stderr.strip()))
                continue
            reference = read_pgm(pgm).astype(np.int64)
            worst = np.abs(reference - actual.astype(np.int64)).max()
            compared_dcmtk += 1
            if worst > 1:
                failures.append('%s: dcm2pnm differs by up to %d grey levels' % (label, worst))
    for line in failures:
        print(line)
    print('%d pictures equal the model, %d agree with dcm2pnm, %d failures' % (
        checked - len([f for f in failures if 'differ' in f]), compared_dcmtk, len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
