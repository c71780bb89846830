// The picture of one frame. The arithmetic is 32-bit floating point
// throughout, as the tool has always computed it, so grey values stay the
// same from release to release: the scale 255 / (maximum - minimum) first,
// then (v - minimum) x scale, cut toward zero.
#include "frame_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace sivrek {

namespace {

// The largest side that a 16-bit field, such as those of GIF, can hold.
constexpr uint32_t kMaxPictureSide = 65535;
constexpr float kIntegerLimit = 2305843009213693952.0f;  // 2^61: differences of two ends fit

// The Bits Stored bits that end at High Bit, sign-extended for signed samples.
struct SampleReader {
    unsigned shift;
    uint32_t mask;
    uint32_t sign_bit;
    bool is_signed;

    // Needs attributes that unsupported_frame has accepted, or the shifts could be negative or too
    // wide. With Bits Stored 12 and High Bit 11 the shift is 0, the mask 0xFFF and the sign bit
    // 0x800; with High Bit 15 the shift is 4.
    explicit SampleReader(const ImageAttributes &a)
        : shift(unsigned(a.high_bit + 1 - a.bits_stored)),
          mask(uint32_t((uint64_t(1) << a.bits_stored) - 1)),
          sign_bit(uint32_t(1) << (a.bits_stored - 1)),
          is_signed(a.pixel_representation == 1) {}

    // Bits outside the stored range are dropped first. For signed 12-bit samples 0xFFF becomes
    // 4095 - 4095 - 1 = -1 and 0x800 becomes -2048.
    int64_t value(uint32_t raw) const {
        const uint32_t bits = (raw >> shift) & mask;
        if (is_signed && (bits & sign_bit)) return int64_t(bits) - int64_t(mask) - 1;
        return int64_t(bits);
    }
};

struct Rescale {
    bool on;
    float slope;
    float intercept;

    // The value is cut toward zero twice, after the product and after the sum: 3 with slope 0.5
    // and intercept 0.7 gives 1.5, cut to 1, then 1.7, cut to 1. A single cut at the end would
    // give 2 and change grey values.
    int64_t apply(int64_t v) const {
        if (!on) return v;
        const int64_t scaled = cut_to_integer(float(v) * slope);
        return cut_to_integer(float(scaled) + intercept);
    }
};

// Rounds up, so a side of at least one sample never shrinks to zero: 7 over 2 gives 4. `b` must
// not be zero.
uint64_t ceil_div(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// memcpy allows an odd address in the frame; the bytes are taken in the machine's own order.
uint16_t read_u16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Calls `visit` with the raw 16-bit value of every sample the stepping visits.
template <typename Visit>
void for_each_visited_word(const uint8_t *frame, uint32_t columns,
                           const std::vector<uint32_t> &xs, const std::vector<uint32_t> &ys,
                           Visit visit) {
    // Rows are the outer loop, left to right within each; make_picture writes its output in this
    // order.
    for (uint32_t y : ys) {
        const uint8_t *row = frame + size_t(y) * columns * 2;
        for (uint32_t x : xs) visit(read_u16(row + size_t(x) * 2));
    }
}

// The smallest and largest value among the visited samples, rescaled.
Window scanned_window(const ImageAttributes &a, const uint8_t *frame,
                      const std::vector<uint32_t> &xs, const std::vector<uint32_t> &ys) {
    // Marking raw values first means each distinct value is converted once, however many pixels
    // hold it. Only visited samples count, so the window can change with the picture size.
    std::vector<bool> seen(65536, false);
    for_each_visited_word(frame, a.columns, xs, ys, [&](uint16_t raw) { seen[raw] = true; });
    const SampleReader reader(a);
    bool any = false;
    Window w;
    for (uint32_t raw = 0; raw < 65536; ++raw) {
        if (!seen[raw]) continue;
        const int64_t v = reader.value(raw);
        if (!any || v < w.minimum) w.minimum = v;
        if (!any || v > w.maximum) w.maximum = v;
        any = true;
    }
    const Rescale rescale{a.rescale, a.rescale_slope, a.rescale_intercept};
    w.minimum = rescale.apply(w.minimum);
    w.maximum = rescale.apply(w.maximum);
    // A negative slope turns the ends round: 0 and 100 with slope -1 become 0 and -100.
    if (w.minimum > w.maximum) std::swap(w.minimum, w.maximum);
    return w;
}

// Centre 40 and width 400 give -160 to 240.
Window centre_and_width(float centre, float width) {
    return {cut_to_integer(centre - width / 2.0f), cut_to_integer(centre + width / 2.0f)};
}

// Keeps both ends within 2^61 of zero, so that word_table can subtract them without overflow.
int64_t clamp_given(int64_t value) {
    const int64_t limit = int64_t(1) << 61;
    return std::clamp(value, -limit, limit);
}

// The first rule that applies wins: the msb mode, a given centre and width, both given ends, the
// scan with one given end, the image's own window, and last a plain scan. Half a window, such as a
// centre without a width, is passed over.
Window choose_window(const ImageAttributes &a, const PictureOptions &o, const uint8_t *frame,
                     const std::vector<uint32_t> &xs, const std::vector<uint32_t> &ys) {
    if (o.msb_mode) {
        // The top bit is held to the highest stored one: 12 asked for with 12 Bits Stored becomes
        // 11, and the window runs from 2^3 = 8 to 2047. Up to bit 8 it starts at 0.
        const int msb = o.msb >= a.bits_stored ? a.bits_stored - 1 : o.msb;
        return {msb > 8 ? int64_t(1) << (msb - 8) : 0, (int64_t(1) << msb) - 1};
    }
    if (o.window_center_given && o.window_width_given)
        return centre_and_width(o.window_center, o.window_width);
    if (o.minimum_given && o.maximum_given) return {clamp_given(o.minimum), clamp_given(o.maximum)};
    if (o.min_max_mode) {
        Window w = scanned_window(a, frame, xs, ys);
        // At most one end is given here, since both together returned above. It replaces the
        // scanned end only if the window stays in order: with a scan of 0 to 1000, a minimum of
        // 200 is taken and one of 1200 ignored.
        if (o.minimum_given && clamp_given(o.minimum) < w.maximum) w.minimum = clamp_given(o.minimum);
        if (o.maximum_given && clamp_given(o.maximum) > w.minimum) w.maximum = clamp_given(o.maximum);
        return w;
    }
    if (a.has_window_center && a.has_window_width)
        return centre_and_width(a.window_center, a.window_width);
    return scanned_window(a, frame, xs, ys);
}

// The grey value of every possible 16-bit sample under the window.
std::array<uint8_t, 65536> word_table(const ImageAttributes &a, const Window &w) {
    std::array<uint8_t, 65536> table{};
    const SampleReader reader(a);
    const Rescale rescale{a.rescale, a.rescale_slope, a.rescale_intercept};
    const float minimum = float(w.minimum);
    // With equal ends this quotient is not used; the loop then takes the threshold branch, white
    // above the one value and black elsewhere.
    const float scale = 255.0f / float(w.maximum - w.minimum);
    for (uint32_t raw = 0; raw < 65536; ++raw) {
        const int64_t v = rescale.apply(reader.value(raw));
        uint8_t grey;
        if (w.maximum == w.minimum) {
            grey = v > w.minimum ? 255 : 0;
        } else {
            // In a window of 0 to 1000, the value 500 gives about 127.5 and is cut to 127. The
            // limits must come before the cast, as converting a float outside the range of uint8_t
            // is undefined.
            float t = (float(v) - minimum) * scale;
            if (t < 0.0f) t = 0.0f;
            if (t > 255.0f) t = 255.0f;
            grey = uint8_t(t);
        }
        table[raw] = grey;
    }
    return table;
}

}  // namespace

// Not-a-number becomes 0 and values too large stop at 2^61 either way, because a plain cast of
// them is undefined. Others lose their fraction: -1.7 becomes -1.
int64_t cut_to_integer(float value) {
    if (std::isnan(value)) return 0;
    if (value >= kIntegerLimit) return int64_t(1) << 61;
    if (value <= -kIntegerLimit) return -(int64_t(1) << 61);
    return int64_t(value);
}

// Returns the reason for a refusal, or nothing when the frame can be used. Later steps divide by
// the sides and shift by the bit counts without testing them again, so this has to run first.
std::optional<std::string> unsupported_frame(const ImageAttributes &a) {
    const std::string bits = std::to_string(a.bits_allocated);
    if (a.bits_allocated != 8 && a.bits_allocated != 16)
        return "Bits Allocated " + bits + ": only 8- and 16-bit samples make a grey picture";
    if (a.samples_per_pixel != 1)
        return "Samples per Pixel " + std::to_string(a.samples_per_pixel) +
               ": only one grey sample per pixel makes a grey picture";
    // An empty value is let through and drawn without inversion, like MONOCHROME2.
    if (!a.photometric.empty() && a.photometric != "MONOCHROME1" && a.photometric != "MONOCHROME2")
        return "Photometric Interpretation " + a.photometric + ": not a grey image";
    if (a.rows == 0 || a.columns == 0)
        return "Rows " + std::to_string(a.rows) + ", Columns " + std::to_string(a.columns) +
               ": the image has no pixel";
    if (a.bits_stored < 1 || a.bits_stored > a.bits_allocated)
        return "Bits Stored " + std::to_string(a.bits_stored) + " does not fit Bits Allocated " + bits;
    // Twelve stored bits need High Bit 11 or more, and High Bit must lie inside the allocated
    // bits.
    if (a.high_bit + 1 < a.bits_stored || a.high_bit >= a.bits_allocated)
        return "High Bit " + std::to_string(a.high_bit) + " does not fit Bits Stored " +
               std::to_string(a.bits_stored) + " and Bits Allocated " + bits;
    if (a.pixel_representation > 1)
        return "Pixel Representation " + std::to_string(a.pixel_representation) +
               ": neither unsigned (0) nor signed (1)";
    return std::nullopt;
}

// `size` is written only on success. Columns and rows must not be zero.
std::optional<std::string> picture_size(const ImageAttributes &a, const PictureOptions &o,
                                        PictureSize &size) {
    const uint64_t columns = a.columns, rows = a.rows;
    uint64_t w = columns, h = rows;
    const uint64_t too_large = uint64_t(kMaxPictureSide) + 1;
    // A request is capped at 65536, one above the limit, so the products below stay small and the
    // check at the end still refuses it. A negative request turns into a huge unsigned number and
    // is refused the same way.
    auto requested = [&](int64_t value) { return std::min<uint64_t>(uint64_t(value), too_large); };
    if (o.size_x_given && o.size_y_given) {
        w = requested(o.size_x);
        h = requested(o.size_y);
    } else if (o.size_x_given) {
        w = requested(o.size_x);
        // The other side follows the image's proportions, rounded up: 512 columns by 400 rows at
        // width 100 gives 78.125, so 79.
        h = ceil_div(rows * w, columns);
    } else if (o.size_y_given) {
        h = requested(o.size_y);
        w = ceil_div(columns * h, rows);
    } else if (o.subsample_x && o.subsample_y) {
        w = ceil_div(columns, uint64_t(o.sub_x));
        h = ceil_div(rows, uint64_t(o.sub_y));
    } else if (o.subsample_x || o.subsample_y) {
        // One factor serves both sides, capped at the side it was given for: 1000 across on 512
        // columns by 2000 rows acts as 512 and gives 1 x 4.
        const uint64_t s = o.subsample_x ? std::min<uint64_t>(uint64_t(o.sub_x), columns)
                                         : std::min<uint64_t>(uint64_t(o.sub_y), rows);
        w = ceil_div(columns, s);
        h = ceil_div(rows, s);
    }
    if (w == 0 || h == 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
        auto side = [&](uint64_t v) { return v >= too_large ? std::string("over 65535") : std::to_string(v); };
        return "a picture of " + side(w) + " x " + side(h) +
               " pixels: each side must be 1 to 65535 pixels";
    }
    size.width = uint32_t(w);
    size.height = uint32_t(h);
    return std::nullopt;
}

// Picks the sample for each picture position by adding up a fractional step: 5 samples onto 2
// positions give 0, 2, and 2 onto 4 give 0, 0, 1, 1. Both counts must be at least 1.
std::vector<uint32_t> stepping_positions(uint32_t samples, uint32_t picture) {
    std::vector<uint32_t> positions(picture);
    const float step = float(samples) / float(picture);
    uint64_t position = 0;
    float fraction = 0.0f;
    for (uint32_t i = 0; i < picture; ++i) {
        // The cap keeps rounding in the float sums from leading past the last sample, and so past
        // the frame.
        positions[i] = uint32_t(std::min<uint64_t>(position, samples - 1));
        fraction += step;
        if (fraction >= 1.0f) {
            const uint32_t whole = uint32_t(fraction);
            // Whole steps move into the integer position, so the float holds only a small
            // remainder and keeps its precision over long rows.
            position += whole;
            fraction -= float(whole);
        }
    }
    return positions;
}

// All checks come before the picture is touched, so a refusal leaves the caller's picture as it
// was.
std::optional<std::string> make_picture(const ImageAttributes &a, const PictureOptions &o,
                                        const uint8_t *frame, size_t length, Picture &picture) {
    if (auto reason = unsupported_frame(a)) return reason;
    PictureSize size;
    if (auto reason = picture_size(a, o, size)) return reason;
    const size_t bytes_per_sample = a.bits_allocated / 8u;
    // Worked out in 64 bits, as 65535 x 65535 x 2 does not fit in 32. Since positions stay below
    // rows and columns, this one length check covers every later read.
    const uint64_t needed = uint64_t(a.rows) * a.columns * bytes_per_sample;
    if (!frame || length < needed)
        return "the frame holds " + std::to_string(length) + " bytes, " + std::to_string(needed) +
               " are needed";

    const std::vector<uint32_t> xs = stepping_positions(a.columns, size.width);
    const std::vector<uint32_t> ys = stepping_positions(a.rows, size.height);
    picture = Picture{};
    picture.width = size.width;
    picture.height = size.height;
    picture.pixels.resize(size_t(size.width) * size.height);
    uint8_t *out = picture.pixels.data();
    const bool invert = a.photometric == "MONOCHROME1";

    // 8-bit frames return from this branch, so neither window options nor rescale affect them.
    if (bytes_per_sample == 1) {
        // Copied as stored; signed samples are moved up by 128 so that the
        // darkest stays black.
        const uint8_t offset = a.pixel_representation == 1 ? 0x80 : 0;
        const uint8_t flip = invert ? 0xFF : 0;
        for (uint32_t y : ys) {
            const uint8_t *row = frame + size_t(y) * a.columns;
            // A signed -128 is stored as 0x80 and becomes 0, and 127 becomes 255; the flip then
            // turns v into 255 - v.
            for (uint32_t x : xs) *out++ = uint8_t((row[x] ^ offset) ^ flip);
        }
        return std::nullopt;
    }

    picture.has_window = true;
    picture.window = choose_window(a, o, frame, xs, ys);
    std::array<uint8_t, 65536> table = word_table(a, picture.window);
    // Inverting the table once spares doing it per pixel.
    if (invert)
        for (uint8_t &grey : table) grey = uint8_t(255 - grey);
    // Every 16-bit value has an entry, so the lookup needs no range check.
    for_each_visited_word(frame, a.columns, xs, ys, [&](uint16_t raw) { *out++ = table[raw]; });
    return std::nullopt;
}

}  // namespace sivrek
