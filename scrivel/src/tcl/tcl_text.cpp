/*
 * Converts texts between Tcl's UTF-8 and the one-byte-per-character form and writes the
 * interpreter's result. The appending functions add to what the result holds, so a message can
 * grow over several calls, while the setting ones replace it. Nothing is kept between calls
 * outside the interpreter.
 */
#include "tcl_text.h"

#include "list_text.h"

namespace scrivel {

void append_result(Tcl_Interp *interp, std::string_view latin1_text) {
    std::string utf8 = latin1_to_utf8(latin1_text);
    Tcl_AppendResult(interp, utf8.c_str(), static_cast<char *>(nullptr));
}

void append_message(Tcl_Interp *interp, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) {
        // Tcl_AppendResult reads up to a zero byte, which a string_view need not end in, hence the
        // copy.
        std::string text(part);
        Tcl_AppendResult(interp, text.c_str(), static_cast<char *>(nullptr));
    }
}

void append_reason(Tcl_Interp *interp, std::string_view reason) {
    if (!reason.empty()) append_message(interp, {": ", reason});
}

void append_unknown_subcommand(Tcl_Interp *interp, const char *command, const char *word,
                               const std::vector<std::string_view> &names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        // Three names give "a, b or c", two give "a or b", and one stands alone.
        if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
        list += names[i];
    }
    append_message(interp, {"\"", word, "\" is not a subcommand of ", command, ": use ", list});
}

void set_number_result(Tcl_Interp *interp, long number) {
    Tcl_SetObjResult(interp, Tcl_NewLongObj(number));
}

void set_text_result(Tcl_Interp *interp, std::string_view latin1_text) {
    std::string utf8 = latin1_to_utf8(latin1_text);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(utf8.data(), static_cast<int>(utf8.size())));
}

bool argument_bytes(const char *argument, std::string &bytes) {
    // A null argument counts as empty and succeeds. On failure bytes keeps its old content.
    return utf8_to_latin1(argument ? argument : "", bytes);
}

std::string quoted_word(const char *word) {
    constexpr size_t kShownCharacters = 64;
    const std::string_view text = word ? word : "";
    // Characters of Tcl's UTF-8: each begins with a byte that is no continuation.
    size_t characters = 0, cut = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // The 65th character begins here, so the cut never splits one; counting goes on for the
        // total. With 70 two-byte characters, cut is 128.
        if (characters == kShownCharacters) cut = i;
        ++characters;
    }
    if (characters <= kShownCharacters) return "\"" + std::string(text) + "\"";
    return "\"" + std::string(text.substr(0, cut)) + "...\" (" + std::to_string(characters) + " characters)";
}

}  // namespace scrivel
