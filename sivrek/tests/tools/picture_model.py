"""The grey picture sivrek makes of a frame, modelled with numpy.

Written from the tool's description, not from its code: the picture size
from -x/-y or -X/-Y, the stepping positions in 32-bit floats (never past the
last column or row), the Bits Stored bits ending at High Bit (sign-extended
for signed samples), rescale when the object has a Rescale Slope, the window
choice (-M, -w, -m, the object's window, or the visited samples' range), the
mapping (v - min) x (255 / (max - min)) in 32-bit floats cut toward zero,
MONOCHROME1 inverted, and 8-bit samples copied (signed ones moved up by 128).
"""
import numpy as np
import pydicom

F = np.float32
LIMIT = 2 ** 61


def cut(x):
    """32-bit float(s) cut toward zero to integers, clamped to +-2^61."""
    x = np.asarray(x, dtype=np.float32)
    x = np.where(np.isnan(x), F(0), np.clip(x, F(-LIMIT), F(LIMIT)))
    return np.trunc(x).astype(np.int64)


def parse_options(words):
    """The switches of one run, as the tool reads them."""
    o = dict(msb_mode=False, minmax=False, min_given=False, max_given=False, window=False,
             minimum=0, maximum=0, msb=0, centre=F(0), width=F(0),
             sub_x=0, sub_y=0, subsample_x=False, subsample_y=False,
             size_x=0, size_y=0, size_x_on=False, size_y_on=False, frame=0)

    def window_off():
        for k in ('msb_mode', 'minmax', 'min_given', 'max_given', 'window'):
            o[k] = False

    # A switch written apart from its argument ("-m", "") is one switch.
    joined, index = [], 0
    while index < len(words):
        if len(words[index]) == 2 and index + 1 < len(words):
            joined.append(words[index] + words[index + 1])
            index += 2
        else:
            joined.append(words[index])
            index += 1
    for word in joined:
        letter, arg = word[1], word[2:]
        if letter == 'm':
            window_off()
            o['minmax'] = True
            if arg in ('', ':'):
                pass
            elif arg.startswith(':'):
                o['maximum'], o['max_given'] = int(arg[1:]), True
            elif arg.endswith(':'):
                o['minimum'], o['min_given'] = int(arg[:-1]), True
            else:
                low, high = arg.split(':')
                o['minimum'], o['maximum'] = int(low), int(high)
                o['min_given'] = o['max_given'] = True
        elif letter == 'M':
            window_off()
            o['msb'] = int(arg)
            o['msb_mode'] = o['msb'] >= 0
        elif letter == 'w':
            window_off()
            c, w = arg.split(':')
            o['centre'], o['width'], o['window'] = F(c), F(w), True
        elif letter in 'XY':
            key = 'sub_' + letter.lower()
            o[key] = int(arg)
            o['subsample_' + letter.lower()] = o[key] >= 1
            o['size_x_on'] = o['size_y_on'] = False
        elif letter in 'xy':
            o['size_' + letter] = int(arg)
            o['size_%s_on' % letter] = int(arg) >= 1
            o['subsample_x'] = o['subsample_y'] = False
        elif letter == '#':
            o['frame'] = int(arg)
    return o


def ceil_div(a, b):
    return (a + b - 1) // b


def picture_size(rows, cols, o):
    if o['size_x_on'] and o['size_y_on']:
        return o['size_x'], o['size_y']
    if o['size_x_on']:
        w = o['size_x']
        return w, ceil_div(rows * w, cols)
    if o['size_y_on']:
        h = o['size_y']
        return ceil_div(cols * h, rows), h
    if o['subsample_x'] and o['subsample_y']:
        return ceil_div(cols, o['sub_x']), ceil_div(rows, o['sub_y'])
    if o['subsample_x'] or o['subsample_y']:
        s = min(o['sub_x'], cols) if o['subsample_x'] else min(o['sub_y'], rows)
        return ceil_div(cols, s), ceil_div(rows, s)
    return cols, rows


def positions(samples, count):
    step = F(samples) / F(count)
    position, fraction, out = 0, F(0), []
    for _ in range(count):
        out.append(min(position, samples - 1))
        fraction = F(fraction + step)
        if fraction >= F(1):
            whole = int(fraction)
            position += whole
            fraction = F(fraction - F(whole))
    return np.array(out, dtype=np.int64)


def first_value(ds, keyword):
    """The first value of a DS element as a 32-bit float, or None."""
    if keyword not in ds:
        return None
    value = ds.data_element(keyword).value
    if isinstance(value, pydicom.multival.MultiValue):
        value = value[0]
    return F(str(value))


def read_frame(ds, n):
    rows, cols, bits = ds.Rows, ds.Columns, ds.BitsAllocated
    frames = int(ds.get('NumberOfFrames', 1) or 1)
    if bits == 8:
        dtype = np.uint8
    else:
        dtype = np.dtype('<u2' if ds.is_little_endian else '>u2')
    data = np.frombuffer(ds.PixelData, dtype=dtype, count=frames * rows * cols)
    return data.reshape(frames, rows, cols)[n].astype(np.int64)


class Rescale:
    def __init__(self, ds):
        self.slope = first_value(ds, 'RescaleSlope')
        intercept = first_value(ds, 'RescaleIntercept')
        self.intercept = F(0) if intercept is None else intercept

    def __call__(self, v):
        if self.slope is None:
            return np.asarray(v, dtype=np.int64)
        scaled = cut(np.asarray(v).astype(np.float32) * self.slope)
        return cut(scaled.astype(np.float32) + self.intercept)


def stored_bits(raw, ds):
    bs, hb = ds.BitsStored, ds.HighBit
    v = (raw >> (hb + 1 - bs)) & ((1 << bs) - 1)
    if ds.PixelRepresentation == 1:
        v = np.where(v & (1 << (bs - 1)), v - (1 << bs), v)
    return v


def window(ds, o, visited, rescale):
    def scanned():
        v = stored_bits(visited, ds)
        low, high = rescale(v.min()), rescale(v.max())
        return (low, high) if low <= high else (high, low)

    def centre_width(c, w):
        return int(cut(c - w / F(2))), int(cut(c + w / F(2)))

    if o['msb_mode']:
        msb = ds.BitsStored - 1 if o['msb'] >= ds.BitsStored else o['msb']
        return (2 ** (msb - 8) if msb > 8 else 0), 2 ** msb - 1
    if o['window']:
        return centre_width(o['centre'], o['width'])
    if o['min_given'] and o['max_given']:
        return o['minimum'], o['maximum']
    if o['minmax']:
        low, high = (int(x) for x in scanned())
        if o['min_given'] and o['minimum'] < high:
            low = o['minimum']
        if o['max_given'] and o['maximum'] > low:
            high = o['maximum']
        return low, high
    c, w = first_value(ds, 'WindowCenter'), first_value(ds, 'WindowWidth')
    if c is not None and w is not None:
        return centre_width(c, w)
    return tuple(int(x) for x in scanned())


def picture(path, words):
    """(pixels as a 2-D uint8 array, (min, max) window or None) of one run."""
    ds = pydicom.dcmread(path, force=True)
    o = parse_options(words)
    width, height = picture_size(ds.Rows, ds.Columns, o)
    frame = read_frame(ds, o['frame'])
    visited = frame[np.ix_(positions(ds.Rows, height), positions(ds.Columns, width))]
    mono1 = str(ds.get('PhotometricInterpretation', '')).strip() == 'MONOCHROME1'
    if ds.BitsAllocated == 8:
        grey = visited ^ (0x80 if ds.PixelRepresentation == 1 else 0)
        win = None
    else:
        rescale = Rescale(ds)
        low, high = window(ds, o, visited, rescale)
        v = rescale(stored_bits(visited, ds))
        if low == high:
            grey = np.where(v > low, 255, 0)
        else:
            scale = F(255) / F(high - low)
            t = (v.astype(np.float32) - F(low)) * scale
            grey = np.trunc(np.clip(t, F(0), F(255))).astype(np.int64)
        win = (low, high)
    if mono1:
        grey = 255 - grey
    return grey.astype(np.uint8), win
