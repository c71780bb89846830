// The forms, lengths and characters of the text VRs (PS 3.5's table of VRs,
// with the maximum lengths of the extension's VR table): a text that does
// not read as its VR would be saved as an invalid value, so it is refused
// instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "value_charset.h"

namespace scrivel {

// Whether the VR code is one of the text VRs (AE, AS, CS, DA, DS, DT, IS,
// LO, LT, PN, SH, ST, TM, UI; UC, UR and UT come as LO, ST and LT).
bool is_text_vr(int32_t vr);

// Why `text` (value bytes in `charset`) is no value of the text VR named by
// `vr_letters` ("LO", "UT", ...): its letters and its rule ("DA takes dates
// YYYYMMDD"); empty when every value of the text reads as one, and for
// letters that name no text VR. Several values are separated by
// backslashes (LT, ST, UT and UR hold one); an empty value, and an empty
// text, are allowed. Under ISO_IR 192 lengths count characters, not bytes.
std::string text_value_problem(std::string_view vr_letters, std::string_view text,
                               ValueCharset::Kind charset = ValueCharset::Kind::unnamed);

}  // namespace scrivel
