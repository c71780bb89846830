// Building Tcl list texts without Tcl: a result row or a value list must stay
// a valid list, whatever bytes a stored value holds.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace scrivel {

// Appends `text` as one list element: in braces ("{text}") whenever braces
// keep it as it is, otherwise with its special characters backslash-quoted.
void append_list_element(std::string &list, std::string_view text);
// The texts as one list, each an element, separated by a blank.
std::string list_of(std::initializer_list<std::string_view> texts);

// Tcl's strings are UTF-8; values cross as ISO 8859-1, one character per byte.
// A zero byte becomes C0 80, as Tcl writes U+0000.
std::string latin1_to_utf8(std::string_view bytes);
// False when the text holds a character outside ISO 8859-1 (or is not UTF-8).
bool utf8_to_latin1(std::string_view utf8, std::string &bytes);

}  // namespace scrivel
