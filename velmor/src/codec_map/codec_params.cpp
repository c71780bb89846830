// Codec parameters: the parameter string of a built-in codec ('c=9,i=1')
// turned into its codec library's private record.
#include <cctype>
#include <climits>
#include <cstdlib>

#include "codec_params.h"

#include "codec_libraries.h"
#include "option_table.h"
#include "text_compare.h"

namespace velmor_codec_map {
namespace {

enum class NumberRead { number, empty, not_a_number };

// Reads a decimal number the way "%hd" does: leading blanks and a sign
// allowed, trailing characters ignored. Out-of-range numbers saturate.
NumberRead read_number(const char *text, int16_t *number) {
    const char *p = text;
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') return NumberRead::empty;
    char *end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (end == p) return NumberRead::not_a_number;
    *number = static_cast<int16_t>(value < SHRT_MIN ? SHRT_MIN : value > SHRT_MAX ? SHRT_MAX : value);
    return NumberRead::number;
}

struct OptionTable {
    OPTS table{};
    ~OptionTable() { opts_free(&table); }
};

}  // namespace

int32_t set_png_private(PNGPrivate *settings, const char *parameters) {
    if (!settings) return -1;
    settings->mode = 0;
    settings->filter_flags = 128;
    settings->reserved = 0;
    settings->compression_level = 4;
    settings->interlace = 0;
    if (!parameters || *parameters == '\0') return 0;

    OptionTable options;
    if (opts_init_parameter_list(&options.table, "mfci") < 0) return 0;
    opts_reinit(&options.table);
    char **names = nullptr;
    char **values = nullptr;
    const int32_t count = opts_build_table(&options.table, parameters, &names, &values);
    if (count <= 0) return 0;  // nothing scanned: the defaults stay

    for (int32_t i = 0; i < count; ++i) {
        if (!names[i] || !values[i]) return 0;
        const int letter = std::tolower(static_cast<unsigned char>(names[i][0]));
        int16_t *field = letter == 'm'   ? &settings->mode
                         : letter == 'f' ? &settings->filter_flags
                         : letter == 'c' ? &settings->compression_level
                                         : &settings->interlace;
        // The number goes into its field before it is checked: a rejected
        // number stays there for the caller to see.
        if (read_number(values[i], field) == NumberRead::not_a_number) return -2;
        const int16_t value = *field;
        switch (letter) {
            case 'm':
                if (value != 0) return -3;
                break;
            case 'f':
                if (value < 0 || value > 6) return -3;
                *field = kPngFilterFlags[value];
                break;
            case 'c':
                if (value < 0 || value > 9) return -3;
                break;
            default:
                if (value < 0 || value > 1) return -3;
                break;
        }
    }
    return 0;
}

int32_t pass_parameters_to_codec(AppData *app, const char *codec, const char *parameters) {
    if (!codec) return 0;
    const int32_t position = library_position(app, codec);
    if (position == 0) return -1;
    CodecLibraryDescriptor *library = app->codec_libraries[position - 1];
    if (!library || !library->library_private) return -1;
    if (equal_ignoring_case(codec, "png")) {
        set_png_private(static_cast<PNGPrivate *>(library->library_private), parameters);
    }
    // "JPEGLS" and every other codec take no parameters here.
    return 0;
}

}  // namespace velmor_codec_map
