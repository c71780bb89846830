// LibraryInit's registration and the private-record operations shared by
// the plug-ins.
#include <cstdio>
#include <cstring>
#include <new>

#include "codec_plugin/plugin.h"

namespace codec_plugin {
namespace {

// The record passes through the library descriptor as void *, so it must be cast back to the type
// register_plugin allocated.
int16_t free_library_private(void *record) {
    delete static_cast<PluginLibraryPrivate *>(record);
    return 0;
}

// The coder's and the decoder's private records differ only in the pair of
// kernel functions that hand them over.
int16_t init_private(KernelPrivate *handle, ImageDescription *image, void *(*library_of)(KernelPrivate *),
                     int16_t (*attach)(KernelPrivate *, void *), bool coder) {
    // The library record may be null; the codec then has no AppData and its messages are dropped.
    const auto *library = static_cast<const PluginLibraryPrivate *>(library_of(handle));
    // The nothrow form turns a failed allocation into a status instead of an exception leaving the
    // callback.
    auto *codec = new (std::nothrow) PluginCodecPrivate;
    if (!codec) {
        if (library) log_text(library->app, std::string(plugin_spec().log_prefix) + "memalloc failed in initPrivate()!", LOG_ERROR);
        return -1;
    }
    codec->image = image;
    codec->handle = handle;
    codec->app = library ? library->app : nullptr;
    const PluginSpec &spec = plugin_spec();
    // Only the coder reads parameters. The step gets null when none were given or when the spec
    // does not keep them, so it must cope with null; a codec it leaves alone has level 5.
    if (coder && spec.parse_parameters)
        spec.parse_parameters(codec, library && library->parameters ? library->parameters->c_str() : nullptr);
    // Until attach succeeds the record belongs to this function, so a refusal must delete it here;
    // afterwards free_private deletes it.
    if (attach(handle, codec) != 0) {
        delete codec;
        return -1;
    }
    return 0;
}

int16_t free_private(KernelPrivate *handle, void *(*get)(KernelPrivate *),
                     int16_t (*attach)(KernelPrivate *, void *)) {
    // Deleting null does nothing, so a handle that never got its record can be freed too.
    delete static_cast<PluginCodecPrivate *>(get(handle));
    // Clears the handle's pointer so that it does not go on pointing at the deleted record.
    attach(handle, nullptr);
    return 0;
}

// The kernel's callback takes only a handle and an image; these wrappers bind the matching pair of
// functions. Mixing a coder getter with a decoder setter would put the record where the other
// process looks for it.
int16_t init_coder_private(KernelPrivate *handle, ImageDescription *image) {
    return init_private(handle, image, GetCoderLibraryPrivate, SetCoderPrivate, true);
}
int16_t init_decoder_private(KernelPrivate *handle, ImageDescription *image) {
    return init_private(handle, image, GetDecoderLibraryPrivate, SetDecoderPrivate, false);
}
int16_t free_coder_private(KernelPrivate *handle) { return free_private(handle, GetCoderPrivate, SetCoderPrivate); }
int16_t free_decoder_private(KernelPrivate *handle) {
    return free_private(handle, GetDecoderPrivate, SetDecoderPrivate);
}

// Logs a failed status and hands it back unchanged, so callers can return the result directly. The
// format comes from the spec and must take exactly one int.
int16_t report(const PluginCodecPrivate *codec, const char *format, int16_t status) {
    char text[160];
    // snprintf cuts a message longer than 159 characters and still ends it with a zero byte.
    std::snprintf(text, sizeof text, format, int(status));
    if (codec) log_text(codec->app, text, LOG_ERROR);
    return status;
}

// The coder's process: every frame in order, each handed over as it is coded.
int16_t coder(KernelPrivate *handle) {
    const PluginSpec &spec = plugin_spec();
    auto *codec = static_cast<PluginCodecPrivate *>(GetCoderPrivate(handle));
    if (!codec || !codec->image) return kNoPrivateRecord;  // no record, no AppData to log through
    // One fragment record serves all frames and is deleted here on every path once it is
    // allocated.
    auto *fragment = new (std::nothrow) CodedFragment;
    int16_t status = 0;
    if (!fragment) {
        log_text(codec->app, spec.memalloc_message, LOG_ERROR);
        status = -1;
    } else {
        // Cleared once, before the loop: from the second frame on, code_one_frame finds whatever
        // the previous frame left in the record.
        std::memset(fragment, 0, sizeof *fragment);
        // Frames count from 1 to the image's number of frames; with none the loop is skipped and
        // the result is 0.
        for (int32_t n = 1; n <= codec->image->frames; ++n) {
            FrameBuffer *frame = nullptr;
            if (GetDecodedFrame(handle, &frame, n) != 0 || !frame) {
                // Logged here because only this place knows the frame number; report then adds the
                // spec's general message with the status.
                log_error(codec, "frame " + std::to_string(n) + " cannot be delivered, so it is not coded");
                status = kFrameUnavailable;
                break;
            }
            fragment->frame_number = uint16_t(n);
            status = spec.code_one_frame(codec, frame, fragment);
            // The first failure ends the loop before its fragment is handed over; fragments of
            // earlier frames have already gone to the kernel.
            if (status != 0) break;
            PutCodedFragment(handle, fragment);
        }
        delete fragment;
    }
    return status == 0 ? 0 : report(codec, spec.coder_error_format, status);
}

// The decoder's process: the frame whose number the frame buffer holds.
int16_t decoder(KernelPrivate *handle, FrameBuffer *frame) {
    const PluginSpec &spec = plugin_spec();
    auto *codec = static_cast<PluginCodecPrivate *>(GetDecoderPrivate(handle));
    // Without a record there is no AppData, so this status is returned without a message.
    if (!codec || !frame) return kNoPrivateRecord;
    FrameBuffer *coded = nullptr;
    // Reset before the step runs, so decoding does not start from an offset left by an earlier use
    // of the buffer.
    frame->offset = 0;
    int16_t status;
    // A zero status with a null buffer also counts as a failure, so decode_one_frame always gets
    // coded data to look at.
    if (GetCodedFrame(handle, &coded, uint16_t(frame->frame_number)) != 0 || !coded) {
        log_error(codec, "the coded data of frame " + std::to_string(frame->frame_number) + " cannot be read");
        status = kFrameUnavailable;
    } else {
        status = spec.decode_one_frame(codec, frame, coded);
    }
    return status == 0 ? 0 : report(codec, spec.decoder_error_format, status);
}

}  // namespace

// A null AppData makes this a no-op, so callers need not check for one.
void log_text(AppData *app, const std::string &text, int level) {
    if (app) log_message(app->log_handle, text.c_str(), level);
}

bool make_frame_directory(const PluginCodecPrivate *codec, ScratchDirectory *directory) {
    std::string error;
    if (directory->make(&error)) return true;
    log_error(codec, error);
    return false;
}

// Tolerates a null codec as well, and puts the spec's prefix before the text.
void log_error(const PluginCodecPrivate *codec, const std::string &text) {
    if (codec) log_text(codec->app, plugin_spec().log_prefix + text, LOG_ERROR);
}

// The library record is made before anything is registered, so both failure returns leave no codec
// behind. Then come the coder, the decoder and the library, and the done message is logged only
// after all three.
int16_t register_plugin(AppData *app, const char *parameters) {
    const PluginSpec &spec = plugin_spec();
    log_text(app, spec.init_message, LOG_INFO);
    auto *library_private = new (std::nothrow) PluginLibraryPrivate;
    if (!library_private) return 1;
    library_private->app = app;
    if (spec.keep_parameters && parameters) {
        // Copying the string can throw. The exception is turned into the failure result, and the
        // record is deleted because no descriptor holds it yet.
        try {
            library_private->parameters = std::string(parameters);
        } catch (const std::bad_alloc &) {
            delete library_private;
            return 1;
        }
    }

    CodecDescriptor codec;
    // Zeroing first and copying at most size - 1 characters keeps each text field terminated; a
    // longer name is cut.
    std::memset(&codec, 0, sizeof codec);
    std::strncpy(codec.library, spec.library, sizeof codec.library - 1);
    std::strncpy(codec.kind, "coder", sizeof codec.kind - 1);
    std::strncpy(codec.uid, spec.uid, sizeof codec.uid - 1);
    codec.is_coder = 1;
    codec.initPrivate = init_coder_private;
    codec.freePrivate = free_coder_private;
    codec.process.code = coder;
    RegisterCodec(app, &codec);

    // The same descriptor now becomes the decoder's: the library name is carried over, while the
    // kind, UID, flag and callbacks are set again.
    std::memset(codec.kind, 0, sizeof codec.kind);
    std::strncpy(codec.kind, "decoder", sizeof codec.kind - 1);
    codec.is_coder = 0;
    codec.initPrivate = init_decoder_private;
    codec.freePrivate = free_decoder_private;
    codec.process.decode = decoder;
    std::memset(codec.uid, 0, sizeof codec.uid);
    std::strncpy(codec.uid, spec.uid, sizeof codec.uid - 1);
    RegisterCodec(app, &codec);

    CodecLibraryDescriptor library;
    std::memset(&library, 0, sizeof library);
    std::strncpy(library.name, spec.library, sizeof library.name - 1);
    // From here the record is reached through the library descriptor, and free_library_private is
    // the function that deletes it.
    library.library_private = library_private;
    library.free_private = free_library_private;
    RegisterCodecLibrary(app, &library);

    log_text(app, spec.done_message, LOG_INFO);
    return 0;
}

}  // namespace codec_plugin
