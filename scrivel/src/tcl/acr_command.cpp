// The PACS_Acr command: one ACR-NEMA object at a time, opened, walked as rows
// of text, edited by tag text, asked about the dictionary and saved. Each
// subcommand is one call of the ACR-NEMA library; this layer checks the word
// counts, keeps the object and the remembered file name, and turns statuses
// into results.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "acr_session.h"
#include "dicom_state.h"
#include "list_text.h"
#include "scrivel.h"
#include "tcl_text.h"

namespace scrivel {
namespace {

using Words = const char **;

const char kUsageWithColon[] = "wrong # args, should be :\"";
const char kUsage[] = "wrong # args, should be \"";

// The object of a subcommand that needs one, or null with the reason in the
// result.
AcrObject *open_object(Tcl_Interp *interp, Words argv) {
    AcrObject *object = acr_session().object;
    if (!object) append_message(interp, {"no acr object open, use \"", argv[0], " open filename \""});
    return object;
}

// The reader keeps the name of the file read (for its pixel bytes) in a
// field of fixed size; a longer name is refused before anything is closed.
bool refuse_long_name(Tcl_Interp *interp, const char *file) {
    if (std::strlen(file) <= kLongestAcrFileName) return false;
    append_message(interp, {"file name longer than ", std::to_string(kLongestAcrFileName),
                            " characters: \"", file, "\""});
    return true;
}

// Group and element of a tag text: two hexadecimal words of up to four
// digits separated by a blank, as PACS_Dicom reads them. The library would
// read a text that does not scan as (0000,0000), or a tag with a tail as
// another tag; false, with the reason in the result, for such a text.
bool read_tag(Tcl_Interp *interp, Words argv, uint16_t &group, uint16_t &element) {
    if (read_tag_text(argv[2], group, element)) return true;
    append_message(interp, {argv[0], " ", argv[1], ": \"", argv[2],
                            "\" is not a tag text: two hexadecimal words of up to four digits separated "
                            "by a blank, like \"0028 0010\""});
    return false;
}

bool is_pixel_data(uint16_t group, uint16_t element) { return group == 0x7FE0 && element == 0x0010; }

// Appends the row "{tag} {name} {value}" of an element; false when the
// library cannot make its text.
bool append_element_row(Tcl_Interp *interp, const char *command, const AcrElement *element) {
    AcrRow row{};
    if (acr_object_element_text(acr_session().object, element, &row) != 0) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%04X %04X", unsigned(element->group), unsigned(element->element));
        append_message(interp, {command, ": the row of element \"", tag, "\" cannot be made"});
        return false;
    }
    const std::unique_ptr<char, decltype(&std::free)> value(row.value, &std::free);
    append_result(interp, list_of({row.tag, row.name ? row.name : "N/A", value ? value.get() : ""}));
    return true;
}

int open_file(Tcl_Interp *interp, int, Words argv) {
    const char *file = argv[2];
    if (refuse_long_name(interp, file)) return TCL_ERROR;
    AcrSession &session = acr_session();
    if (session.object) append_message(interp, {argv[0], ": acr object already open, ", " closing"});
    // The library adds a load to what is loaded: the dictionary is freed
    // first, whether or not an object was open.
    close_acr_session();
    if (acr_def_load(0) != 0) {
        acr_def_free();
        append_message(interp, {"Error at opening acr definition file."});
        return TCL_ERROR;
    }
    session.remembered_file = file;
    AcrObject *object = nullptr;
    if (acr_object_read(file, &object) != 0) {
        // A failed read may leave what it read so far: no object is open.
        if (object) acr_object_free(&object);
        session.remembered_file.clear();
        Tcl_SetErrorCode(interp, "SCRIVEL", "ACR", "READ", acr_read_last_error(), static_cast<char *>(nullptr));
        append_message(interp, {"error opening acr file \"", file, "\""});
        append_reason(interp, acr_read_last_error());
        return TCL_ERROR;
    }
    session.object = object;
    return TCL_OK;
}

int get_type(Tcl_Interp *interp, int argc, Words argv) {
    const int32_t type = acr_get_type(argc == 3 ? argv[2] : nullptr);
    if (type < 0)
        set_text_result(interp, "N/A");
    else
        set_number_result(interp, type);
    return TCL_OK;
}

int set_type(Tcl_Interp *interp, int, Words argv) {
    int type = 0;
    if (Tcl_GetInt(interp, argv[2], &type) != TCL_OK) return TCL_ERROR;
    acr_set_type(type);  // outside 0..3 it changes nothing
    return TCL_OK;
}

int close_file(Tcl_Interp *, int, Words) {
    close_acr_session();
    return TCL_OK;
}

int save_file(Tcl_Interp *interp, int argc, Words argv) {
    AcrSession &session = acr_session();
    if (argc == 2 && session.remembered_file.empty()) {
        append_message(interp, {"no acr file loaded, use \"", argv[0], " save filename \""});
        return TCL_ERROR;
    }
    AcrObject *object = open_object(interp, argv);
    if (!object) return TCL_ERROR;
    const std::string target = argc == 3 ? argv[2] : session.remembered_file;
    if (acr_object_write(object, target.c_str(), 2) != 0) {
        append_message(interp, {"error saving acr file \"", target, "\""});
        append_reason(interp, acr_write_last_error());
        return TCL_ERROR;
    }
    if (argc == 3) session.remembered_file = target;
    return TCL_OK;
}

int first_row(Tcl_Interp *interp, int, Words argv) {
    AcrObject *object = open_object(interp, argv);
    if (!object) return TCL_ERROR;
    AcrElement *element = nullptr;
    if (acr_first_element(object, &element) != 0) {
        append_message(interp, {argv[0], ": the elements cannot be sorted"});
        return TCL_ERROR;
    }
    if (!element) return TCL_OK;  // an object without elements
    return append_element_row(interp, argv[0], element) ? TCL_OK : TCL_ERROR;
}

int next_row(Tcl_Interp *interp, int, Words argv) {
    AcrObject *object = open_object(interp, argv);
    if (!object) return TCL_ERROR;
    if (!object->cursor) return TCL_OK;  // past the last element
    AcrElement *element = nullptr;
    if (acr_next_element(object, &element) != 0 || !element) return TCL_OK;
    return append_element_row(interp, argv[0], element) ? TCL_OK : TCL_ERROR;
}

int delete_element(Tcl_Interp *interp, int, Words argv) {
    AcrObject *object = open_object(interp, argv);
    if (!object) return TCL_ERROR;
    uint16_t group = 0, element = 0;
    if (!read_tag(interp, argv, group, element)) return TCL_ERROR;
    // Without the pixel data element the next save would write a file
    // without its image.
    if (is_pixel_data(group, element) || acr_delete_text(object, argv[2]) != 0) {
        append_message(interp, {kUsage, argv[0], " delete tag1_tag2 \""});
        if (is_pixel_data(group, element)) append_reason(interp, "the pixel data (7FE0,0010) cannot be deleted");
        return TCL_ERROR;
    }
    return TCL_OK;
}

int modify_element(Tcl_Interp *interp, int argc, Words argv) {
    AcrObject *object = open_object(interp, argv);
    if (!object) return TCL_ERROR;
    uint16_t group = 0, element = 0;
    if (!read_tag(interp, argv, group, element)) return TCL_ERROR;
    std::string value;
    std::string reason;
    // The pixel data element holds the reference to the pixel bytes in the
    // file; a value of text in its place would lose the image at the next
    // save. Its row's own text written back changes nothing, like any row's.
    if (argc == 4 && !argument_bytes(argv[3], value))
        reason = "the value holds a character outside ISO 8859-1";
    else if (is_pixel_data(group, element) && !(argc == 4 && acr_element_shows_text(object, argv[2], value.c_str())))
        reason = "the pixel data (7FE0,0010) cannot be modified";
    else if (acr_modify_text(object, argv[2], argc == 4 ? value.c_str() : nullptr) != 0)
        reason = latin1_to_utf8(acr_modify_last_error());  // it quotes the value
    if (reason.empty()) return TCL_OK;
    append_message(interp, {"wrong arg value, should be \"", argv[0], " modify tag1_tag2 BI_value \""});
    append_reason(interp, reason);
    return TCL_ERROR;
}

int is_multi(Tcl_Interp *interp, int, Words argv) {
    uint16_t group = 0, element = 0;
    if (!read_tag(interp, argv, group, element)) return TCL_ERROR;
    set_text_result(interp, acr_is_multi(argv[2]) ? "yes" : "no");
    return TCL_OK;
}

int vr_of_tag(Tcl_Interp *interp, int, Words argv) {
    uint16_t group = 0, element = 0;
    if (!read_tag(interp, argv, group, element)) return TCL_ERROR;
    set_number_result(interp, acr_vr_of_text(argv[2]));
    return TCL_OK;
}

int definition_count(Tcl_Interp *interp, int, Words) {
    set_number_result(interp, acr_def_count());
    return TCL_OK;
}

int definition_entry(Tcl_Interp *interp, int, Words argv) {
    int index = 0;
    if (Tcl_GetInt(interp, argv[2], &index) != TCL_OK) return TCL_ERROR;
    AcrRow row{};
    if (acr_def_entry_text(index, &row) != 0) {
        append_message(interp, {"wrong parameter \"", argv[2], ", should be a number"});
        return TCL_ERROR;
    }
    append_result(interp, list_of({row.tag, row.name ? row.name : "N/A"}));
    return TCL_OK;
}

struct Subcommand {
    const char *name;
    int fewest_words;  // counting the command name
    int most_words;
    const char *usage_start;
    const char *usage_end;
    int (*run)(Tcl_Interp *interp, int argc, Words argv);
};

const Subcommand kSubcommands[] = {
    {"open", 3, 3, kUsageWithColon, " open filename \"", open_file},
    {"gettype", 2, 3, kUsageWithColon, " gettype [filename]\"", get_type},
    {"settype", 3, 3, kUsageWithColon, " settype type\"", set_type},
    {"close", 2, 2, kUsageWithColon, " close\"", close_file},
    {"save", 2, 3, kUsage, " save [filaname] \"", save_file},
    {"first", 2, 2, kUsage, " first \"", first_row},
    {"next", 2, 2, kUsage, " next \"", next_row},
    {"delete", 3, 3, kUsage, " delete tag1_tag2 \"", delete_element},
    {"modify", 3, 4, kUsage, " modify tag1_tag2 [value]\"", modify_element},
    {"multi", 3, 3, kUsage, " multi tag1_tag2 \"", is_multi},
    {"VR_def", 3, 3, kUsage, " VR_def tag1_tag2 \"", vr_of_tag},
    {"defsize", 2, 2, kUsage, " defsize \"", definition_count},
    {"getdef", 3, 3, kUsage, " getdef index \"", definition_entry},
};

int run_subcommand(Tcl_Interp *interp, int argc, Words argv) {
    if (argc < 2) {
        append_message(interp, {"wrong # args: should be \"", argv[0], " open, close, save, first or next \""});
        return TCL_ERROR;
    }
    for (const Subcommand &subcommand : kSubcommands) {
        if (std::strcmp(argv[1], subcommand.name) != 0) continue;
        if (argc < subcommand.fewest_words || argc > subcommand.most_words) {
            append_message(interp, {subcommand.usage_start, argv[0], subcommand.usage_end});
            return TCL_ERROR;
        }
        return subcommand.run(interp, argc, argv);
    }
    std::vector<std::string_view> names;
    for (const Subcommand &subcommand : kSubcommands) names.push_back(subcommand.name);
    append_unknown_subcommand(interp, argv[0], argv[1], names);
    return TCL_ERROR;
}

}  // namespace
}  // namespace scrivel

extern "C" int PACS_AcrCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]) {
    try {
        return scrivel::run_subcommand(interp, argc, argv);
    } catch (const std::bad_alloc &) {
        Tcl_AppendResult(interp, argv[0], ": out of memory", static_cast<char *>(nullptr));
    } catch (...) {
        Tcl_AppendResult(interp, argv[0], ": internal error", static_cast<char *>(nullptr));
    }
    return TCL_ERROR;
}
