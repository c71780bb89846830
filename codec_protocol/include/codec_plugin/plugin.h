// The codec plug-in protocol as the toolkit's plug-ins follow it: the
// registration made by LibraryInit, the private records of the library and of
// each codec handle, the coder's loop over the frames, and the messages.
//
// Every plug-in registers one coder and one decoder for one transfer syntax
// (one descriptor record registered twice), then its library. What differs
// between plug-ins is a PluginSpec of names, messages and the three steps
// code_one_frame, decode_one_frame and parse_parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec_plugin/scratch_directory.h"
#include "velmor.h"

namespace codec_plugin {

// Statuses of failures the plug-ins report besides the ones of their own
// steps (-1 to -5). Each comes with a level-1 message saying what happened.
enum Status : int16_t {
    kNoPrivateRecord = -20,    // an operation on a handle without its private record
    kFrameUnavailable = -21,   // the core could not deliver the frame to code or decode
    kScratchDirectory = -22,   // no private directory for the frame's files
    kFrameFile = -23,          // a frame file could not be written
    kFrameRefused = -24,       // a frame the plug-in's format cannot carry
    kGzipFailed = -25,         // zlib refused to open, write or close a gzip file
    kCodedDataWrong = -26,     // coded data that do not give exactly the frame's bytes
};

// The library's private record, made by LibraryInit and freed through the
// library descriptor.
struct PluginLibraryPrivate {
    AppData *app = nullptr;
    std::optional<std::string> parameters;  // LibraryInit's parameter string, when given
};

// The private record of one codec handle.
struct PluginCodecPrivate {
    ImageDescription *image = nullptr;
    KernelPrivate *handle = nullptr;
    AppData *app = nullptr;
    int level = 5;  // the gzip compression level; unused by other plug-ins
};

using CodeOneFrame = int16_t (*)(PluginCodecPrivate *codec, const FrameBuffer *frame,
                                 CodedFragment *fragment);
using DecodeOneFrame = int16_t (*)(PluginCodecPrivate *codec, FrameBuffer *frame,
                                   const FrameBuffer *coded);
// Sets the coder's settings from the library's parameter string (may be null).
using ParseParameters = void (*)(PluginCodecPrivate *codec, const char *parameters);

struct PluginSpec {
    const char *library;       // library and codec name
    const char *uid;           // transfer-syntax UID
    const char *init_message;  // logged at level 3 when LibraryInit starts
    const char *done_message;  // and when it is done
    const char *memalloc_message;       // the coder's fragment record cannot be allocated
    const char *coder_error_format;     // "%d": a coder status
    const char *decoder_error_format;   // "%d": a decoder status
    const char *log_prefix;    // starts the plug-in's own messages
    bool keep_parameters;      // the library's record keeps the parameter string
    CodeOneFrame code_one_frame;
    DecodeOneFrame decode_one_frame;
    ParseParameters parse_parameters;  // may be null
};

// The plug-in's spec, defined once by each plug-in.
const PluginSpec &plugin_spec();

// LibraryInit's work: 0, or non-zero when the library's record cannot be made.
int16_t register_plugin(AppData *app, const char *parameters);

// Makes the private directory of one frame's files; false, with a level-1
// message, when it cannot be made.
bool make_frame_directory(const PluginCodecPrivate *codec, ScratchDirectory *directory);

// Logs a level-1 message "<prefix><text>" through the codec's AppData.
void log_error(const PluginCodecPrivate *codec, const std::string &text);
void log_text(AppData *app, const std::string &text, int level);

}  // namespace codec_plugin
