// The table of transfer syntaxes (see transfer_syntax.h).
#include "transfer_syntax.h"

#include <strings.h>

#include <iterator>

namespace velmor {
namespace {

// All six pairs are plain bool, so the compiler does not notice a constant set in the wrong
// column. The values of a row must follow the field order of TransferSyntax.
constexpr bool kExplicit = true, kImplicit = false;
constexpr bool kLittle = true, kBig = false;
constexpr bool kEncapsulated = true, kInline = false;
constexpr bool kDeflated = true, kPlain = false;
constexpr bool kNative = true, kCoded = false;
constexpr bool kListed = true, kUnlisted = false;

// One row per syntax: uid, name, code once read, VR form, byte order,
// encapsulated, deflated, native, codec, library, in the default codec map.
constexpr TransferSyntax kSyntaxes[] = {
    {UID_IMPLICIT_VR_LITTLE_ENDIAN, "ImplicitVRLittleEndian", TS_IMPLICIT_VR_LITTLE_ENDIAN, kImplicit, kLittle, kInline, kPlain, kNative, "native", "builtin", kListed},
    {UID_EXPLICIT_VR_LITTLE_ENDIAN, "ExplicitVRLittleEndian", TS_EXPLICIT_VR_LITTLE_ENDIAN, kExplicit, kLittle, kInline, kPlain, kNative, "native", "builtin", kListed},
    {UID_EXPLICIT_VR_BIG_ENDIAN, "ExplicitVRBigEndian", TS_EXPLICIT_VR_BIG_ENDIAN, kExplicit, kBig, kInline, kPlain, kNative, "native", "builtin", kListed},
    {"1.2.840.10008.1.2.1.99", "DeflatedExplicitVRLittleEndian", TS_EXPLICIT_VR_LITTLE_ENDIAN, kExplicit, kLittle, kInline, kDeflated, kCoded, "native", "builtin", kListed},
    {UID_VELMOR_PNG, "PNG", TS_ENCAPSULATED, kExplicit, kLittle, kEncapsulated, kPlain, kCoded, "png", "builtin", kListed},
    {UID_GZIP, "gzip", TS_ENCAPSULATED, kExplicit, kLittle, kEncapsulated, kPlain, kCoded, "gzip", "mirtle", kListed},
    {UID_JPEG_LOSSLESS_SV1, "LosslessJPEG", TS_ENCAPSULATED, kExplicit, kLittle, kEncapsulated, kPlain, kCoded, "ljpeg1", "fenlow", kListed},
    {UID_VELMOR_INTERFILE_RAW, "InterfileRaw", TS_ENCAPSULATED, kExplicit, kLittle, kEncapsulated, kPlain, kCoded, "interfile", "builtin", kUnlisted},
};

// A UID of odd length is padded to an even one in files, so the padded and the bare form have to
// compare equal. The argument is a copy, and the caller's text stays as it was.
std::string without_padding(std::string uid) {
    while (!uid.empty() && (uid.back() == ' ' || uid.back() == '\0')) uid.pop_back();
    return uid;
}

// Compares whole texts, so a UID that merely begins like a longer one does not match it.
bool same_uid(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

// The table is static: the pointer stays valid for the whole run and is not to be freed. `count`
// must not be null.
const TransferSyntax *transfer_syntaxes(std::size_t *count) {
    *count = std::size(kSyntaxes);
    return kSyntaxes;
}

const TransferSyntax *find_transfer_syntax(const std::string &uid) {
    const std::string bare = without_padding(uid);
    for (const TransferSyntax &syntax : kSyntaxes)
        if (same_uid(bare, syntax.uid)) return &syntax;
    return nullptr;
}

const TransferSyntax *native_transfer_syntax(int32_t code) {
    // The native test is needed because the deflated row carries the same code as plain explicit
    // VR little endian. Without it the answer would hang on the order of the rows.
    for (const TransferSyntax &syntax : kSyntaxes)
        if (syntax.native && syntax.code == code) return &syntax;
    return nullptr;
}

const TransferSyntax *native_transfer_syntax(bool explicit_vr, bool little_endian) {
    // The deflated and encapsulated rows are explicit little endian too, and only the native test
    // keeps them out.
    for (const TransferSyntax &syntax : kSyntaxes)
        if (syntax.native && syntax.explicit_vr == explicit_vr && syntax.little_endian == little_endian)
            return &syntax;
    return nullptr;
}

bool is_native_code(int32_t code) { return native_transfer_syntax(code) != nullptr; }

bool is_big_endian_code(int32_t code) {
    const TransferSyntax *syntax = native_transfer_syntax(code);
    // False also covers codes without a native row, so it does not by itself mean little endian.
    return syntax && !syntax->little_endian;
}

const char *native_uid(int32_t code) {
    const TransferSyntax *syntax = native_transfer_syntax(code);
    return syntax ? syntax->uid : "";
}

int32_t native_code_of_uid(const std::string &uid) {
    const TransferSyntax *syntax = find_transfer_syntax(uid);
    // The deflated UID is found in the table but yields -1, although its row holds the explicit
    // little endian code: its bytes in the file are not plain samples.
    return syntax && syntax->native ? syntax->code : -1;
}

}  // namespace velmor
