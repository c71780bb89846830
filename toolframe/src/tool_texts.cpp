// Every text the three small tools print: synopses, switch lines, terms.
#include "toolframe/tool_texts.h"

namespace toolframe {

// run_tool hands this to init_AppData, so the tools share one version. The extern declaration in
// the included header gives the const pointer external linkage; without it the name would be local
// to this file and main_sequence.cpp would not link.
const char *const tool_version = "2.3";

namespace {

// A macro and not a constant, because it has to join the string literals before it into one piece
// of a terms table, which a pointer could not do. The digits are those parse_verbosity_mask reads:
// "-v31" means 3 for stderr and 1 for the log file, "-v2" means 2 for both.
#define VERBOSE_BLOCK                                                              \
    "Verbose levels:\n"                                                            \
    "  Valid values for both <E> (stderr) and <F> (log file) digits are\n"        \
    "    0   do not print any messages\n"                                          \
    "    1   print only errors\n"                                                  \
    "    2   print errors and warnings\n"                                          \
    "    3   print errors, warnings and other information\n"                       \
    "If <F> is omitted <E> is used instead.\n"

// help_text prints the entries in order and adds nothing between them, so each carries its own
// newline. The nullptr must stay last: it is the only thing that stops the loop.
const char *const lorvat_switches[] = {
    "  -V \tprint version information and exit\n",
    "  -i \tname of input file (DICOM format)\n",
    "  -o \tname of output (list) file (ASCII text)\n",
    "  -v \tverbose level\n",
    "  -l \tname of log file\n",
    "  @  \tname of file containing command line arguments\n",
    "  -f \tflags for listing\n",
    "     \tif -f is present, it must be the last option\n",
    "     \tbecause all the rest of the command line is treated as\n",
    "     \tswitches for listing\n",
    nullptr,
};

// One piece only: without commas between them the literals are joined, VERBOSE_BLOCK included.
// Flags such as -gc are not in lorvat's option string, where f stands without an argument; the
// frame passes that letter on to own_option.
const char *const lorvat_terms[] = {
    "Terms:\n"
    "<file>\tis a file name (with or without path)\n"
    "<flags>\tare options to switch off fields in listing\n"
    "  -gc\tdo not print Group Code\n"
    "  -ec\tdo not print Element Code\n"
    "  -vr\tdo not print Value Representation\n"
    "  -vl\tdo not print Value Length\n"
    "  -vf\tdo not print Value Field\n"
    "  -de\tdo not print Description\n"
    "  -un\tdo not print attributes of Retired and Unknown types\n"
    VERBOSE_BLOCK,
    nullptr,
};

// The option string knows only the letters m and d, each with an argument, so the "o" after them
// is already part of that argument: "-mon" is letter m with "on". Both go to own_option.
const char *const quenby_switches[] = {
    "  -V \tprint version information and exit\n",
    "  -p \tforces not to copy the pixel data (default is copy)\n",
    "  -mo\ttransfer syntax for metaheader on output\n",
    "     \t-mon means no metaheader on output\n",
    "  -do\ttransfer syntax for DICOM object on output\n",
    "  -E \targuments for encapsulation of pixel data\n",
    "  -i \tname of input file (Interfile format)\n",
    "  -o \tname of output file (DICOM format)\n",
    "  -v \tverbose level\n",
    "  -l \tname of log file\n",
    "  @  \tname of file containing command line arguments\n",
    nullptr,
};

// Plain text that sets nothing: the defaults named here are applied elsewhere, so a change to them
// has to be repeated in this table.
const char *const quenby_terms[] = {
    "Terms:\n"
    "<file>\tis a file name (with or without path)\n"
    "<TS>\tis one of the characters below to specify transfer syntax to use\n"
    "  i \tImplicit VR Little Endian\n"
    "  e \tExplicit VR Little Endian\n"
    "  b \tExplicit VR Big Endian\n"
    "  c \tEncapsulated Pixel Data\n"
    "<enc>\tspecifies the type and parameters of encapsulation\n"
    "This argument is used only when -doc is specified.\n"
    "Default values are -moe -doi (implicit little endian object with\n"
    "explicit little endian metaheader)\n"
    VERBOSE_BLOCK,
    nullptr,
};

// A line here does not make a switch work. A new one also needs its letter in the option string of
// sivrek_texts, with a colon if it takes an argument, and a place in the synopses.
const char *const sivrek_switches[] = {
    "  -V \tprint version information and exit\n",
    "  -f \tformat of the output file\n",
    "  -m \tmin:max value to be stored\n",
    "  -M \tmost significant bit to be stored\n",
    "  -w \twindow center:width\n",
    "  -s \tslow interpolation (otherwise subsampling)\n",
    "  -X \tsubsampling interval in x direction\n",
    "  -Y \tsubsampling interval in y direction\n",
    "  -x \tpixmap size in x direction\n",
    "  -y \tpixmap size in y direction\n",
    "  -z \tfilename extension not allowed for input files\n",
    "  -# \tframe number\n",
    "  -i \tname of input file (DICOM format)\n",
    "  -o \tname of output file (graphics format)\n",
    "  -I \tname of input directory (for DICOM format files)\n",
    "  -O \tname of output directory (for graphics format files)\n",
    "  -v \tverbose level\n",
    "  -l \tname of log file\n",
    "  @  \tname of file containing command line arguments\n",
    nullptr,
};

// Written in five pieces: the heading with the format line, each format, the rest.
const char *const sivrek_terms[] = {
    "Terms:\n"
    "<format>\tis one of the following graphics format\n",
    "  gif \tCompuServe's Graphics Interchange Format\n",
    "  png \tPortable Network Graphics\n",
    "Default format is gif.\n",
    "<min>\tis a decimal integer\n"
    "<max>\tis a decimal integer\n"
    "<msb>\tis a decimal integer (0 <= msb < Bits Stored)\n"
    "<center>\tis a decimal number\n"
    "<width>\tis a decimal number\n"
    "<sub>\tis a decimal integer\n"
    "<size>\tis a decimal integer\n"
    "<framenum>\tis a decimal integer\n"
    "<file>\tis a file name (with or without path)\n"
    "<dir>\tis a directory name\n"
    "<TS>\tis one of the characters below to specify transfer syntax to use\n"
    "  i \tImplicit VR Little Endian\n"
    "  e \tExplicit VR Little Endian\n"
    "  b \tExplicit VR Big Endian\n"
    VERBOSE_BLOCK,
    nullptr,
};

#undef VERBOSE_BLOCK

}  // namespace

// The values follow the member order of ToolTexts, and neighbouring strings have the same type, so
// two swapped ones would still compile. Only "-i" is required; a run without "-o" passes the scan.
const ToolTexts lorvat_texts = {
    "lorvat",
    "?hVi:o:v:l:f",
    "[-?|h] [-V] -i<file> [-o<file>] [-v[<E>[<F>]]] [-l<file>] [@<file>] [-f<flags>]",
    "[-?|h] [-V] -i<file> [-o<file>] [-v[<E>[<F>]]] [-l<file>] [@<file>] [-f<flags>]",
    lorvat_switches,
    lorvat_terms,
    RequiredNames::input,
    false,
    "Error while parsing command line parameters.",
    "Error while in commandline mode.",
};

// The usage and help synopses are separate members and differ here: only the first shows "-z".
// With true for mask_during_scan, each "-v" with a digit or other text clears the old mask and
// passes the new one to log_mask at once, so "-v3 -vx" leaves 0.
const ToolTexts sivrek_texts = {
    "sivrek",
    "?hVf:m:M:w:sX:Y:x:y:#:i:o:I:O:v:l:z:",
    "[-?|h] [-V] [-f<format>] [-m<min>:<max>] [-M<msb>] [-w<center>:<width>] [-s] "
    "[[-X<sub>] [-Y<sub>]|[-x<size>] [-y<size>]] [-z<ext>] [-#<framenum>] "
    "[-i<file> [-o<file>]|-I<dir> [-O<dir>]][-v[<E>[<F>]]] [-l<file>] [@<file>]",
    "[-?|h] [-V] [-f<format>] [-m<min>:<max>] [-M<msb>] [-w<center>:<width>] [-s] "
    "[[-X<sub>] [-Y<sub>]|[-x<size>] [-y<size>]] [-#<framenum>] "
    "[-i<file> [-o<file>]|-I<dir> [-O<dir>]][-v[<E>[<F>]]] [-l<file>] [@<file>]",
    sivrek_switches,
    sivrek_terms,
    RequiredNames::input_or_input_dir,
    true,
    "Error in parsing command line parameters.",
    "Error in commandline mode.",
};

// Both names are required, so "-i" alone counts as one error and ends in the usage text. The scan
// failure text is also the heading when the log would overwrite a file of the run.
const ToolTexts quenby_texts = {
    "quenby",
    "?hVpm:d:E:i:o:v:l:",
    "[-?|h] [-V] [-p] [-mo[n|<TS>]] [-do<TS>] [-E<enc>] -i<file> -o<file> [-v[<E>[<F>]]] "
    "[-l<file>] [@<file>]",
    "[-?|h] [-V] [-p] [-mo[n|<TS>]] [-do<TS>] [-E<enc>] -i<file> -o<file> [-v[<E>[<F>]]] "
    "[-l<file>] [@<file>]",
    quenby_switches,
    quenby_terms,
    RequiredNames::input_and_output,
    false,
    "Error while parsing command line parameters.",
    "Error while in commandline mode.",
};

}  // namespace toolframe
