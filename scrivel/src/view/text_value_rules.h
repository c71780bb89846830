// The forms and lengths of the text VRs (PS 3.5's table of VRs, with the
// maximum lengths of the extension's VR table): a text that does not read
// as its VR would be saved as an invalid value, so it is refused instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scrivel {

// Whether the VR code is one of the text VRs (AE, AS, CS, DA, DS, DT, IS,
// LO, LT, PN, SH, ST, TM, UI).
bool is_text_vr(int32_t vr);

// Why `text` is no value of the text VR `vr`: its two letters and its rule
// ("DA takes dates YYYYMMDD"); empty when every value of the text reads as
// one. Several values are separated by backslashes (LT and ST hold one); an
// empty value, and an empty text, are allowed.
std::string text_value_problem(int32_t vr, std::string_view text);

}  // namespace scrivel
