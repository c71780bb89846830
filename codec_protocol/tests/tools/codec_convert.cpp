// Codes or decodes a DICOM file through a codec plug-in the way the
// toolkit's programs do: codec map, codec-library loader, then the writer.
// For the plug-in tests and the codec benchmark.
//
//   codec_convert [-l<log>] code <uid> <in.dcm> <out.dcm> [<parameters>]
//       writes the data set encapsulated (code 3) with (0002,0010) set to <uid>
//   codec_convert [-l<log>] decode <in.dcm> <out.dcm>
//       writes it as explicit VR little endian through the decoder of its syntax
//
// Errors go to the standard error stream, every message to the log file.
#include <cstdio>
#include <cstring>
#include <string>

#include "velmor.h"

namespace {

int fail(const std::string &text) {
    std::fprintf(stderr, "codec_convert: %s\n", text.c_str());
    return 1;
}

std::string trimmed(const char *text, size_t size) {
    std::string s(text, strnlen(text, size));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// Loads the plug-in that serves the UID, as the codec map names it.
int load_codec(AppData *app, const std::string &uid, const char *parameters) {
    CodecMap map;
    initCodecMap(&map);
    if (loadCodecMap(&map) != 0) return fail("the default codec map cannot be read");
    const char *name = getNameForUID(&map, uid.c_str());
    if (!name) {
        freeCodecMap(&map);
        return fail("no codec for " + uid + " in the codec map");
    }
    const char *names[] = {name};
    const char *parameter_list[] = {parameters};
    const int32_t status = init_DynamicCodecLibraries(app, &map, names, parameter_list, 1, nullptr);
    freeCodecMap(&map);
    if (status != 0) return fail("the codec library for " + uid + " cannot be loaded (" + std::to_string(status) + ")");
    return 0;
}

int convert(AppData *app, int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool code = mode == "code" && (argc == 5 || argc == 6);
    if (!code && !(mode == "decode" && argc == 4))
        return fail("usage: [-l<log>] code <uid> <in> <out> [<parameters>] | decode <in> <out>");
    const char *input = argv[code ? 3 : 2];
    const char *output = argv[code ? 4 : 3];
    IOObject io;
    init_IOObject(&io);
    if (DO_importObjectFromFile(app, input, &io) != 0) return fail(std::string(input) + " cannot be read");
    int status = 0;
    if (code) {
        const std::string uid = argv[2];
        status = load_codec(app, uid, argc == 6 ? argv[5] : nullptr);
        DicomElement element;
        std::memset(&element, 0, sizeof element);
        element.group = 0x0002;
        element.element = 0x0010;
        std::string value = uid;
        if (value.size() % 2) value.push_back('\0');
        element.value = value.data();
        element.length = uint32_t(value.size());
        DOU_defXVRTypeByTags(app, 0x0002, 0x0010, &element.vr);
        if (status == 0 && DO_addElement(app, io.object, &element) != 0) status = fail("(0002,0010) cannot be set");
        io.dataset_ts_write = TS_ENCAPSULATED;
    } else {
        status = load_codec(app, trimmed(io.ts_uid, sizeof io.ts_uid), nullptr);
        io.dataset_ts_write = TS_EXPLICIT_VR_LITTLE_ENDIAN;
    }
    io.meta_ts_write = -1;
    io.meta_header = 1;
    if (status == 0 && DO_copyObjectToFile(app, &io, output) != 0)
        status = fail(std::string(output) + " cannot be written");
    DO_closeObject(&io);
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    const char *log_file = nullptr;
    if (argc > 1 && std::strncmp(argv[1], "-l", 2) == 0) {
        log_file = argv[1] + 2;
        ++argv;
        --argc;
    }
    AppData app;
    std::memset(&app, 0, sizeof app);
    init_AppData(&app, "codec_convert", "1.0", nullptr);
    log_start(&app, log_file, "codec_convert 1.0", log_file ? 0x13 : 0x10, 0, argc, argv);
    InitTagDef(&app, 0);
    const int status = convert(&app, argc, argv);
    DoneTagDef(&app);
    log_end(&app.log_handle, &app);
    done_AppData(&app);
    return status;
}
