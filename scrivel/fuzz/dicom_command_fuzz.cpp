// Scripts call PACS_Dicom's subcommands in any order with any words: every
// sequence of calls on an object with nested sequences gives a result or a
// failure, never a read of a row, cursor or element that an edit took away.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tcl.h>

#include "scrivel.h"

namespace {

// Builds a small DICOM object with nested sequences, writes it to disk once per process, and turns
// each fuzz input into a run of PACS_DICOMCmd calls on it. The object is built from the inside
// out, because a sequence can write its lengths only when the bytes of its items are finished. A
// static fixture keeps the interpreter and the two file paths for all inputs. Each input starts
// with an open, then its bytes pick subcommands and words from fixed tables, and a close and an
// Sclose end it, so that the next input does not start from its objects.
void put16(std::string &out, uint16_t value) {
    out += char(value & 0xFF);
    out += char(value >> 8);
}
void put32(std::string &out, uint32_t value) {
    put16(out, uint16_t(value & 0xFFFF));
    put16(out, uint16_t(value >> 16));
}
// The 16-bit length counts the padding blank: "SCATTER" has seven characters and is written as
// eight bytes with length 8.
void text(std::string &out, uint16_t group, uint16_t element, const char *vr, std::string value) {
    if (value.size() % 2) value += ' ';
    put16(out, group);
    put16(out, element);
    out += vr;
    put16(out, uint16_t(value.size()));
    out += value;
}
// An item has a tag and a 32-bit length but no VR; the SQ header has two reserved zero bytes
// before its 32-bit length. Lengths are explicit, so no delimiters follow. One item of 12 bytes
// gives a body of 8 + 12 = 20 bytes and an element of 12 + 20 = 32.
void sequence(std::string &out, uint16_t group, uint16_t element, const std::vector<std::string> &items) {
    std::string body;
    for (const std::string &item : items) {
        put16(body, 0xFFFE);
        put16(body, 0xE000);
        put32(body, uint32_t(item.size()));
        body += item;
    }
    put16(out, group);
    put16(out, element);
    out += "SQ";
    put16(out, 0);
    put32(out, uint32_t(body.size()));
    out += body;
}

// An NM object, explicit VR little endian without meta header, whose Energy
// Window Information Sequence holds two items with a nested sequence each.
std::string nm_object() {
    std::string bytes;
    text(bytes, 0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.20");
    text(bytes, 0x0008, 0x0020, "DA", "20240102");
    text(bytes, 0x0010, 0x0010, "PN", "DOE^JANE");
    text(bytes, 0x0010, 0x0020, "LO", "P1");
    std::vector<std::string> windows;
    for (const char *name : {"PEAK", "SCATTER"}) {
        std::string range, item;
        text(range, 0x0054, 0x0014, "DS", "100");
        sequence(item, 0x0054, 0x0013, {range});
        text(item, 0x0054, 0x0018, "SH", name);
        windows.push_back(item);
    }
    sequence(bytes, 0x0054, 0x0012, windows);
    text(bytes, 0x0029, 0x0010, "LO", "PRIVATE");
    return bytes;
}

struct Fixture {
    Tcl_Interp *interp = nullptr;
    std::string file, copy;

    Fixture() {
        // The last argument 0 leaves a path already set in the environment as it is.
        setenv("VELMOR_DEF_PATH", VELMOR_BUILD_DATA_DIR, 0);
        char folder[] = "/tmp/dicom_command_fuzz.XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        file = std::string(folder) + "/nm.dcm";
        copy = std::string(folder) + "/saved.dcm";
        const std::string bytes = nm_object();
        FILE *out = std::fopen(file.c_str(), "wb");
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) std::abort();
        std::fclose(out);
        interp = Tcl_CreateInterp();
        if (Scrivel_Init(interp) != TCL_OK) std::abort();
        folder_ = folder;
    }
    ~Fixture() {
        // rmdir removes only an empty folder, so both files go first. Without a save_as there is
        // no copy, and the failed remove is ignored.
        std::remove(file.c_str());
        std::remove(copy.c_str());
        rmdir(folder_.c_str());
    }

private:
    std::string folder_;
};

// Mixes tags the object holds, at the top and inside its items, with absent ones such as 7FE0 0010
// and with texts that are no full tag.
const char *const kTags[] = {"0054 0012", "0054 0013", "0054 0018", "0054 0014", "0010 0010", "0008 0020",
                             "7FE0 0010", "0029 0010", "0054 0016", "0008 1110", "zz", "0010"};
const char *const kGroups[] = {"0054", "0010", "0008", "7FE0", "0029", "FFFF", "x"};
const char *const kElements[] = {"0012", "0013", "0010", "0020", "1110", "FFFF", "0016"};
// Covers the empty value, the backslash that separates DICOM values, a number past 16 bits, and
// braces that would unbalance a Tcl list if not quoted.
const char *const kValues[] = {"", "X", "1\\2", "20240101", "-1", "70000", "1.5", "{", "a}b\\", "00\\FF"};
const char *const kNumbers[] = {"0", "1", "2", "3", "5", "30", "-1", "x", "65536", "99999999999999999999"};
// With 32 names the low five bits of a byte choose: 34 % 32 = 2 gives save_as. Adding or moving a
// name changes what a stored input does.
const char *const kSubcommands[] = {
    "open", "close", "save_as", "firstmodul", "nextmodul", "firstelem", "nextelem", "CLASS", "smstest",
    "getinfo", "upadd", "upappend", "risadd", "risdel", "updel", "firstseq", "nextseq", "setFirstUp",
    "initFirstRow", "setFirstRow", "isSQEmpty", "resetFirst", "walk_on_path", "addsq", "additem",
    "isFirstItem", "isSQ", "fillris", "tr", "SearchTag", "Sopen", "Sclose"};

template <size_t N>
const char *pick(const char *const (&table)[N], const uint8_t *&data, size_t &size) {
    // Used-up input leaves the byte at 0, so the remaining words of a call become the first entry
    // of their tables and the call is still complete.
    uint8_t byte = 0;
    if (size) {
        byte = *data++;
        --size;
    }
    return table[byte % N];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Fixture fixture;
    // The longest call, upadd, fills six slots. Words of an earlier, longer call may stay in the
    // later slots, so argc alone tells what belongs to the current one.
    const char *argv[7] = {"PACS_Dicom"};
    argv[1] = "open";
    argv[2] = fixture.file.c_str();
    PACS_DICOMCmd(nullptr, fixture.interp, 3, argv);
    while (size > 0) {
        const char *sub = pick(kSubcommands, data, size);
        argv[1] = sub;
        const std::string name = sub;
        int argc = 2;
        auto word = [&](const char *w) { argv[argc++] = w; };
        // The number of words added in each branch matches the subcommand's count in the command
        // table; otherwise the call would end at the count check. Saving goes to the copy, so the
        // file that later opens read stays unchanged.
        if (name == "open" || name == "save_as") word(name == "open" ? fixture.file.c_str() : fixture.copy.c_str());
        else if (name == "Sopen") { word(fixture.file.c_str()); word(pick(kNumbers, data, size)); }
        else if (name == "firstelem" || name == "getinfo" || name == "firstseq") word(pick(kNumbers, data, size));
        else if (name == "smstest" || name == "addsq") word(pick(kTags, data, size));
        else if (name == "upadd") {
            // Bytes 10, 1, 2, 3, 0 become "upadd 1 {0054 0018} 20240101 0".
            word(pick(kNumbers, data, size));
            word(pick(kTags, data, size));
            word(pick(kValues, data, size));
            word(pick(kNumbers, data, size));
        } else if (name == "risadd") { word(pick(kTags, data, size)); word(pick(kValues, data, size)); }
        else if (name == "updel") { word(pick(kNumbers, data, size)); word(pick(kNumbers, data, size)); }
        else if (name == "upappend" || name == "risdel" || name == "additem" || name == "SearchTag") {
            word(pick(kGroups, data, size));
            word(pick(kElements, data, size));
        } else if (name == "setFirstRow" || name == "walk_on_path") {
            word(pick(kGroups, data, size));
            word(pick(kElements, data, size));
            word(pick(kNumbers, data, size));
        } else if (name == "tr") { word("ab"); word("x"); word(pick(kValues, data, size)); }
        else if (name == "Sclose") word("1");
        PACS_DICOMCmd(nullptr, fixture.interp, argc, argv);
        // The status is ignored because a failure is a valid outcome; the reset keeps messages
        // from piling up in the shared interpreter.
        Tcl_ResetResult(fixture.interp);
    }
    argv[1] = "close";
    PACS_DICOMCmd(nullptr, fixture.interp, 2, argv);
    argv[1] = "Sclose";
    argv[2] = "1";
    PACS_DICOMCmd(nullptr, fixture.interp, 3, argv);
    return 0;
}
