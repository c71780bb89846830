// The commands' side of Tcl: results and arguments. Tcl's strings are UTF-8;
// the library's own texts (names, types) and ACR-NEMA values cross as
// ISO 8859-1, one character per byte. DICOM values come as the script's
// texts already, in their object's character set (value_charset.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tcl.h>

namespace scrivel {

// Appends an ISO 8859-1 text to the interpreter's result.
void append_result(Tcl_Interp *interp, std::string_view latin1_text);
// Appends texts that are already UTF-8: messages and the script's own words.
void append_message(Tcl_Interp *interp, std::initializer_list<std::string_view> parts);
// Appends ": " and the reason a library gave for a failure (UTF-8, like the
// file names it quotes) after the message's fixed text; nothing for "".
void append_reason(Tcl_Interp *interp, std::string_view reason);
// The message of a word that is no subcommand: "\"<word>\" is not a
// subcommand of <command>: use a, b or c", the names in the order given.
void append_unknown_subcommand(Tcl_Interp *interp, const char *command, const char *word,
                               const std::vector<std::string_view> &names);
// Sets the result to a number or a text, replacing what it held.
void set_number_result(Tcl_Interp *interp, long number);
void set_text_result(Tcl_Interp *interp, std::string_view latin1_text);
// An argument as ISO 8859-1 bytes; false when it holds another character.
bool argument_bytes(const char *argument, std::string &bytes);
// A script's word as a message echoes it: in double quotes, and when it is
// longer than 64 characters only its first 64, then "..." and its length
// ("\"AAAA...\" (10241 characters)"), so a refused long value gives a short
// message.
std::string quoted_word(const char *word);

}  // namespace scrivel
