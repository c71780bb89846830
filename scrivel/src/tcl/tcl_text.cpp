#include "tcl_text.h"

#include "list_text.h"

namespace scrivel {

void append_result(Tcl_Interp *interp, std::string_view latin1_text) {
    std::string utf8 = latin1_to_utf8(latin1_text);
    Tcl_AppendResult(interp, utf8.c_str(), static_cast<char *>(nullptr));
}

void append_message(Tcl_Interp *interp, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) {
        std::string text(part);
        Tcl_AppendResult(interp, text.c_str(), static_cast<char *>(nullptr));
    }
}

void set_number_result(Tcl_Interp *interp, long number) {
    Tcl_SetObjResult(interp, Tcl_NewLongObj(number));
}

void set_text_result(Tcl_Interp *interp, std::string_view latin1_text) {
    std::string utf8 = latin1_to_utf8(latin1_text);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(utf8.data(), static_cast<int>(utf8.size())));
}

bool argument_bytes(const char *argument, std::string &bytes) {
    return utf8_to_latin1(argument ? argument : "", bytes);
}

}  // namespace scrivel
