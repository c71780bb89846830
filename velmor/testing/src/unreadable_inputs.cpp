#include "velmor_testing/unreadable_inputs.h"

#include <sys/stat.h>

#include "velmor_testing/dicom_bytes.h"
#include "velmor_testing/files.h"

namespace velmor_testing {

std::vector<UnreadableInput> unreadable_inputs(const std::string &directory) {
    std::vector<UnreadableInput> inputs;
    auto add = [&](const std::string &name, const std::string &file, const std::string &why) {
        const std::string path = directory + "/" + file;
        inputs.push_back({name, path, path + ": " + why});
        return path;
    };

    add("missing file", "missing.dcm", "No such file or directory");
    ::mkdir(add("directory", "folder.dcm", "is a directory").c_str(), 0755);
    write_file(add("empty file", "empty.dcm", "empty file"), std::string());
    write_file(add("not DICOM", "notes.dcm",
                   "not a DICOM file (no preamble, no \"DICM\", no data set) at offset 0"),
               std::string("hello, this is no DICOM file\n"));

    // A data set without meta header: (0008,0005) takes bytes 0 to 17; the
    // patient name at byte 18 claims 20 bytes of which 4 are there.
    DicomBytes truncated;
    truncated.explicit_text(0x0008, 0x0005, "CS", "ISO_IR 100");
    truncated.tag(0x0010, 0x0010).text("PN").u16(20).text("DOE^");
    write_file(add("truncated value", "truncated.dcm",
                   "value length 20 runs past the end of the file at offset 18"),
               truncated.bytes());

    // 65 sequences, each in the item of the one before: sequence k starts at
    // byte 20k (12 bytes of header, then an 8-byte item header); the 65th's
    // value, at 20 * 64 + 12 = 1292, is one level too deep.
    DicomBytes nested;
    for (int k = 0; k < 65; ++k) {
        nested.tag(0x0040, 0x0275).text("SQ").u16(0).u32(0xFFFFFFFFu);
        nested.item(0xFFFFFFFFu);
    }
    write_file(add("nested too deep", "nested.dcm",
                   "sequences nested deeper than 64 levels at offset 1292"),
               nested.bytes());
    return inputs;
}

}  // namespace velmor_testing
