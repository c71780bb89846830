// The listing of a whole object and the tool's work around it.

#include <cstdio>

#include "listing.h"
#include "listing_output.h"
#include "toolframe/frame.h"
#include "velmor_support/same_file.h"

namespace lorvat {

namespace {

constexpr uint16_t item_group = 0xFFFE, item_element = 0xE000;

bool is_item(const ElementNode *node) {
    return node->group == item_group && node->element == item_element;
}

// Looks at direct children only; listElement uses it to recognise a sequence by its shape when the
// dictionary gives another code.
bool has_item_children(const ElementNode *node) {
    for (const ElementNode *child = node->child; child; child = child->next)
        if (is_item(child)) return true;
    return false;
}

// Codes of elements that "-un" hides.
bool is_unknown_or_retired(int32_t code) {
    return code == VR_UNKNOWN || code == VR_RETIRED || code == VR_NA;
}

void write_preamble(const ListingContext &context, const DicomObject &object) {
    int sum = 0;
    // Bytes are added as signed values, so 01 and FF cancel out; a preamble whose sum is 0 is
    // written as hex digits, zeros or not.
    for (uint8_t byte : object.preamble) sum += static_cast<int8_t>(byte);
    if (sum != 0) {
        // Some writers leave a readable text in the preamble.
        std::size_t length = 0;
        while (length < sizeof object.preamble && object.preamble[length] != 0) ++length;
        std::fwrite(object.preamble, 1, length, context.out);
        std::fputc('\n', context.out);
    } else {
        // Each snprintf writes two digits and a zero, and the next one starts on that zero. For N
        // bytes the last zero lands at index 2N, inside the 2N + 2 characters.
        char digits[2 * sizeof object.preamble + 2];
        for (std::size_t i = 0; i < sizeof object.preamble; ++i)
            std::snprintf(digits + 2 * i, 3, "%02X", object.preamble[i]);
        std::fputs(digits, context.out);
        std::fputc('\n', context.out);
    }
    std::fputs("DICM", context.out);
    if (field_on(context.switches, FIELD_DESCRIPTION))
        std::fputs("   # MetaHeader Information\n", context.out);
    std::fputc('\n', context.out);
}


}  // namespace

// Codes outside the four cases share the default text, so the "%s" in listObject gets a string for
// every code.
const char *transfer_syntax_name(int32_t code) {
    switch (code) {
    case TS_IMPLICIT_VR_LITTLE_ENDIAN:
        return "ImplicitVRLittleEndian";
    case TS_EXPLICIT_VR_LITTLE_ENDIAN:
        return "ExplicitVRLittleEndian";
    case TS_EXPLICIT_VR_BIG_ENDIAN:
        return "ExplicitVRBigEndian";
    case TS_ENCAPSULATED:
        return "Encapsulated";
    default:
        return "Unknown/Not present";
    }
}

// Writes a node before its children and raises the depths only while the children are walked, so
// siblings start at equal depths. For a sequence at the top holding one item, the item's line is
// built at sequence depth 1 and item depth 0, its elements' lines at 1 and 1. The shared line
// buffer can be reused by the children because the parent's line is already written.
void listElement(ListingContext &context, const ElementNode *node) {
    const uint32_t tag = (uint32_t(node->group) << 16) | node->element;
    // Preset, so that a lookup that leaves the code alone counts the tag as unknown.
    int32_t code = VR_UNKNOWN;
    getVR(context.app, tag, &code);

    if (field_on(context.switches, FIELD_UNKNOWN_RETIRED) || !is_unknown_or_retired(code)) {
        formatElementLine(context, node, context.line, sizeof context.line);
        std::fputs(context.line, context.out);
        std::fputc('\n', context.out);
    }

    // A sequence the dictionary does not call SQ (private, retired or unknown
    // tags) still nests its items, so it indents them like any sequence.
    const bool sequence = code == VR_SQ || (!is_item(node) && has_item_children(node));
    // Sequence wins over item, so one node raises at most one of the two depths.
    const bool item = !sequence && is_item(node);
    if (sequence) ++context.sequence_depth;
    if (item) ++context.item_depth;
    // Children of an element that was not written are written all the same.
    for (const ElementNode *child = node->child; child; child = child->next)
        listElement(context, child);
    if (sequence) --context.sequence_depth;
    if (item) --context.item_depth;
}

// Resets switches and depths, so nothing from an earlier use of the context carries over. The two
// header lines are written even when there is no object; the preamble and the elements need one.
int16_t listObject(ListingContext &context, const std::string &switch_text) {
    context.switches = parseFieldSwitches(switch_text);
    context.sequence_depth = 0;
    context.item_depth = 0;

    std::fprintf(context.out, "DICOM File Meta Information Header (%s)\n",
                 transfer_syntax_name(context.io->meta_ts_read));
    std::fprintf(context.out, "DICOM Data Set (%s)\n",
                 transfer_syntax_name(context.io->dataset_ts_read));

    DicomObject *object = context.io->object;
    if (context.io->meta_header != 0 && object) write_preamble(context, *object);

    if (object && object->root) {
        // Sorted before root->child is read: the loop writes nodes in the order of their links,
        // and the listing is to be in tag order.
        SortCodes(object->root);
        for (const ElementNode *node = object->root->child; node; node = node->next)
            listElement(context, node);
    }
    log_message(context.app->log_handle, "DICOM object elements listed.", LOG_INFO);
    return 0;
}

// The dictionary comes first because listElement looks up each tag through app. The steps after a
// failed check rely on the abort calls not returning.
int16_t listObjectFile(const ListRequest &request) {
    AppData *app = request.app;
    if (InitTagDef(app, 0) != 0)
        toolframe::abort_with_reason(app, "Error while parsing DICOM Tag definition files.");

    IOObject io;
    init_IOObject(&io);
    io.meta_ts_write = request.meta_ts_write;
    io.dataset_ts_write = request.dataset_ts_write;
    io.meta_header = request.meta_header;
    if (DO_importObjectFromFile(app, request.input_name, &io) != 0)
        toolframe::abort_with_reason(app, "Error while opening DICOM object.");

    // Checked before ListingOutput gets the name, so the input is not yet touched. Without an
    // output name there is nothing to compare.
    if (request.output_name && velmor_support::same_file(request.input_name, request.output_name)) {
        // A slip of the keyboard must not replace the DICOM file by its listing.
        std::fprintf(stderr, "%s: is the input file; the listing is not written over it\n",
                     request.output_name);
        log_abort(app->log_handle, "Error while writing the listing.");
    }
    ListingOutput output(request.output_name);
    // Static because the stream may be standard output, which stays open after this function
    // returns and must not be left with a dead buffer. The setvbuf call has to come before the
    // first write to the stream.
    static char buffer[1 << 16];
    std::setvbuf(output.stream(), buffer, _IOFBF, sizeof buffer);

    ListingContext context;
    context.app = app;
    context.io = &io;
    context.out = output.stream();
    listObject(context, request.switch_text);

    // A listing cut short (a full disk) is a failure, not a success.
    if (!output.finish()) {
        std::fprintf(stderr, "%s: cannot write the listing\n", output.shown_name());
        if (!output.error().empty()) std::fprintf(stderr, "%s\n", output.error().c_str());
        log_abort(app->log_handle, "Error while writing the listing.");
    }
    DO_closeObject(&io);
    DoneTagDef(app);
    return 0;
}

}  // namespace lorvat
