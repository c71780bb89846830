// sivrek's switches. The window switches (-m, -M, -w) clear each other's
// flags, as do the subsampling (-X, -Y) and size (-x, -y) pairs and the file
// (-i, -o) and directory (-I, -O) names: the one given last decides.
// A malformed number leaves its value as it was; the flags are set all the same.
#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sivrek {

const PictureFormat picture_formats[2] = {{"gif", "gif"}, {"png", "png"}};

PictureOptions &picture_options() {
    static PictureOptions options;
    return options;
}

namespace {

void window_flags_off(PictureOptions &o) {
    o.msb_mode = o.min_max_mode = o.minimum_given = o.maximum_given = false;
    o.window_center_given = o.window_width_given = false;
}

// "-m<min>:<max>": the form decides which ends are given; an empty argument
// is ":" (neither).
void read_min_max(PictureOptions &o, const char *argument) {
    const size_t length = std::strlen(argument);
    long minimum = 0, maximum = 0;
    if (length == 0 || std::strcmp(argument, ":") == 0) {
    } else if (argument[0] == ':') {
        if (std::sscanf(argument, ":%ld", &maximum) == 1) o.maximum = maximum;
        o.maximum_given = true;
    } else if (argument[length - 1] == ':') {
        if (std::sscanf(argument, "%ld:", &minimum) == 1) o.minimum = minimum;
        o.minimum_given = true;
    } else {
        const int read = std::sscanf(argument, "%ld:%ld", &minimum, &maximum);
        if (read >= 1) o.minimum = minimum;
        if (read == 2) o.maximum = maximum;
        o.minimum_given = o.maximum_given = true;
    }
}

// "-#<framenum>": a decimal number, with the sign and blanks that "%hd"
// reads, but of any size: a frame of an object holds a 16-bit unsigned
// number, and a number beyond it is still the number the user gave.
void read_frame_number(PictureOptions &o, const char *argument) {
    char *end = nullptr;
    const long long number = std::strtoll(argument, &end, 10);
    if (end == argument) return;
    o.frame_number = number;
}

}  // namespace

void apply_option(PictureOptions &o, int letter, const char *argument) {
    switch (letter) {
    case 'f':
        for (int i = 0; i < 2; ++i) {
            if (std::strcmp(argument, picture_formats[i].name) == 0) {
                o.format = i;
                break;
            }
        }
        break;
    case 'm':
        window_flags_off(o);
        o.min_max_mode = true;
        read_min_max(o, argument);
        break;
    case 'M':
        std::sscanf(argument, "%hd", &o.msb);
        window_flags_off(o);
        o.msb_mode = o.msb >= 0;
        break;
    case 'w':
        std::sscanf(argument, "%f:%f", &o.window_center, &o.window_width);
        window_flags_off(o);
        o.window_center_given = o.window_width_given = true;
        break;
    case 's':
        o.interpolation = 0;
        break;
    case 'X':
    case 'Y': {
        int16_t &sub = letter == 'X' ? o.sub_x : o.sub_y;
        std::sscanf(argument, "%hd", &sub);
        (letter == 'X' ? o.subsample_x : o.subsample_y) = sub >= 1;
        o.size_x_given = o.size_y_given = false;
        break;
    }
    case 'x':
    case 'y': {
        long size = letter == 'x' ? long(o.size_x) : long(o.size_y);
        std::sscanf(argument, "%ld", &size);
        (letter == 'x' ? o.size_x : o.size_y) = size;
        (letter == 'x' ? o.size_x_given : o.size_y_given) = size >= 1;
        o.subsample_x = o.subsample_y = false;
        break;
    }
    case 'z':
        o.excluded_extension = std::string(".") + argument;
        o.has_excluded_extension = true;
        break;
    case '#':
        read_frame_number(o, argument);
        break;
    default:
        break;
    }
}

int own_option(toolframe::ToolState &state, int letter) {
    const char *argument = state.scanner.optarg ? state.scanner.optarg : "";
    switch (letter) {
    case 'i':
    case 'o':
        (letter == 'i' ? state.input_name : state.output_name) = argument;
        state.input_dir_name.reset();
        state.output_dir_name.reset();
        return 0;
    case 'I':
    case 'O':
        (letter == 'I' ? state.input_dir_name : state.output_dir_name) = argument;
        state.input_name.reset();
        state.output_name.reset();
        return 0;
    case 'f': case 'm': case 'M': case 'w': case 's': case 'X': case 'Y':
    case 'x': case 'y': case 'z': case '#':
        apply_option(picture_options(), letter, argument);
        return 0;
    default:
        return 1;
    }
}

}  // namespace sivrek
