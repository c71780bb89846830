// The transfer syntaxes the toolkit knows: one row of facts per UID. The
// reader, the writer, the kernel, the built-in codecs, the programs and the
// default codec map (velmor/data/defcodec.map, written from this table) all
// ask here; a new syntax is a new row.
#pragma once

#include <cstdint>
#include <string>

#include "velmor.h"

namespace velmor {

struct TransferSyntax {
    const char *uid;
    // The name the default codec map gives it.
    const char *name;
    // The code (TS_*) of the data set as the library holds it once read: a
    // deflated data set is held inflated, as explicit VR little endian.
    int32_t code;
    bool explicit_vr;
    bool little_endian;
    // Pixel data in fragments (items), each frame coded by a codec.
    bool encapsulated;
    // The whole data set after the meta header is deflated.
    bool deflated;
    // Pixel bytes stand as plain samples in the file: one of the three
    // uncompressed syntaxes that the reader and writer handle themselves.
    bool native;
    // The codec that decodes its pixel data, and the library word of the
    // codec map that provides it ("builtin" for a codec of the core).
    const char *codec;
    const char *library;
    // Listed in the default codec map (a syntax only the library itself
    // produces may stay out of it).
    bool in_codec_map;
};

// Every row, in the order of the default codec map.
const TransferSyntax *transfer_syntaxes(std::size_t *count);

// The row of a UID (trailing blanks and zeros of padding ignored), or null for
// a UID the toolkit does not know (the reader takes those as encapsulated).
const TransferSyntax *find_transfer_syntax(const std::string &uid);

// The uncompressed syntax of a code 0, 1, 2; null for other codes.
const TransferSyntax *native_transfer_syntax(int32_t code);
// The uncompressed syntax of that VR form and byte order, or null (implicit
// VR big endian has none).
const TransferSyntax *native_transfer_syntax(bool explicit_vr, bool little_endian);

// True for the codes of the uncompressed syntaxes.
bool is_native_code(int32_t code);
// The UID of an uncompressed code (0, 1, 2); empty for others.
const char *native_uid(int32_t code);
// The code of an uncompressed syntax's UID (ignoring case), or -1.
int32_t native_code_of_uid(const std::string &uid);
// True for the code of an uncompressed syntax whose samples are big endian.
bool is_big_endian_code(int32_t code);
// True for the codes a data set can be written in (native or encapsulated).
inline bool is_data_set_code(int32_t code) { return is_native_code(code) || code == TS_ENCAPSULATED; }

}  // namespace velmor
