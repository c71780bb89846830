// From the pixel data element to the picture file: the codec handle is
// opened for the pixel data, the decoder's private operations run around the
// one frame taken, and the picture is written through the toolkit's output
// file, whose temporary file replaces (or, in directory mode, claims) the
// output name only once the picture is complete.
#include "store_frame.h"

#include <cerrno>
#include <cstdio>

#include "picture_encoding.h"
#include "velmor_support/output_file.h"

namespace sivrek {

const char *const kStoreFailureText = "Error in storing picture data.";
const char *const kOpenFailureText = "Error in opening DICOM object.";

namespace {

// How many taken names a picture passes over before it gives up.
constexpr int kNameAttempts = 1000;

// The caller's copy of the pixel data element's descriptor.
class PixelDataElement {
public:
    PixelDataElement(AppData *app, DicomObject *object) {
        element_.group = 0x7FE0;
        element_.element = 0x0010;
        DOU_defXVRTypeByTags(app, 0x7FE0, 0x0010, &element_.vr);
        found_ = DO_searchForElement(object, &element_) == 0 && element_.value &&
                 element_.length >= PIXEL_DESCRIPTOR_HEAD_SIZE;
    }
    ~PixelDataElement() { D_Free(&element_); }
    PixelDataElement(const PixelDataElement &) = delete;
    PixelDataElement &operator=(const PixelDataElement &) = delete;

    PixelDataDescriptor *descriptor() const {
        return found_ ? static_cast<PixelDataDescriptor *>(element_.value) : nullptr;
    }

private:
    DicomElement element_{};
    bool found_ = false;
};

// A codec handle with the decoder's private operations run around its use.
class CodecHandle {
public:
    ~CodecHandle() {
        if (handle_ && private_started_ && handle_->codec && handle_->codec->freePrivate)
            handle_->codec->freePrivate(handle_);
        if (handle_) done_kernelprivate(&handle_);
    }
    int16_t open(AppData *app, IOObject &io, PixelDataDescriptor *descriptor) {
        return init_kernelprivate(&handle_, app, &io, descriptor);
    }
    KernelPrivate *get() const { return handle_; }
    int16_t start_private() {
        private_started_ = true;
        if (!handle_->codec->initPrivate) return 0;
        return handle_->codec->initPrivate(handle_, &handle_->descriptor->image);
    }

private:
    KernelPrivate *handle_ = nullptr;
    bool private_started_ = false;
};

class OutputSink : public gifwr::ByteSink {
public:
    explicit OutputSink(velmor_support::OutputFile &file) : file_(file) {}
    bool write(const uint8_t *bytes, size_t length) override { return file_.write(bytes, length); }

private:
    velmor_support::OutputFile &file_;
};

std::string frame_text(int64_t n) {
    char text[80];
    std::snprintf(text, sizeof text, "Requested frame (no. %lld) does not exist!", static_cast<long long>(n));
    return text;
}

// The frame decoded and made into a picture.
Outcome decode_picture(AppData *app, IOObject &io, const ImageAttributes &attributes,
                       const PictureOptions &options, const std::string &input, Picture &picture) {
    auto failed = [&](const std::string &why) { return Failure{kStoreFailureText, input + ": " + why}; };
    if (auto reason = unsupported_frame(attributes)) return failed(*reason);
    PictureSize size;
    if (auto reason = picture_size(attributes, options, size)) return failed(*reason);

    PixelDataElement pixels(app, io.object);
    PixelDataDescriptor *descriptor = pixels.descriptor();
    if (!descriptor) return failed("no pixel data element (7FE0,0010)");
    if (descriptor->length == 0 || descriptor->pieces == 0)
        return failed("the pixel data element (7FE0,0010) is empty");
    const int64_t n = options.frame_number;
    if (n < 0 || n >= descriptor->image.frames)
        return Failure{frame_text(n), input + ": the object holds " +
                                          std::to_string(descriptor->image.frames) +
                                          " frame(s), counted from 0"};

    CodecHandle codec;
    if (codec.open(app, io, descriptor) != 0)
        return failed("the codec kernel cannot open the pixel data");
    if (!codec.get()->codec)
        return failed(std::string("no registered codec decodes transfer syntax ") +
                      (descriptor->ts_uid[0] ? descriptor->ts_uid : io.ts_uid));
    if (const int16_t status = codec.start_private())
        return failed("the decoder cannot start (status " + std::to_string(status) + ")");
    FrameBuffer *frame = nullptr;
    if (GetDecodedFrame(codec.get(), &frame, int32_t(n + 1)) != 0 || !frame || !frame->buffer ||
        frame->offset > frame->length)
        return failed("frame " + std::to_string(n) +
                      " cannot be decoded: its pixel data are missing, truncated or damaged");
    if (auto reason = make_picture(attributes, options, frame->buffer + frame->offset,
                                   frame->length - frame->offset, picture))
        return failed(*reason);
    return std::nullopt;
}

// Puts the written picture under its name: over the old file, or in
// directory mode under the first name nothing holds.
bool commit_picture(velmor_support::OutputFile &file, PictureTarget &target) {
    if (!target.claim_new_name) return file.commit();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (file.commit_without_replacing(target.name)) return true;
        if (file.error_number() != EEXIST || !target.next_name) return false;
        target.name = target.next_name();
    }
    return false;
}

}  // namespace

Outcome storeFrameAsPicture(AppData *app, IOObject &io, const ImageAttributes &attributes,
                            const PictureOptions &options, const std::string &input_name,
                            PictureTarget &target) {
    log_message(app->log_handle, ("Saving image data into " + target.name).c_str(), LOG_INFO);
    velmor_support::OutputFile file;
    velmor_support::OutputOptions output_options;
    output_options.new_name_only = target.claim_new_name;
    bool opened = file.open(target.name, output_options);
    // In directory mode another run may take the name first: the next one serves.
    for (int attempt = 0; !opened && target.claim_new_name && target.next_name &&
                          file.error_number() == EEXIST && attempt < kNameAttempts;
         ++attempt) {
        target.name = target.next_name();
        opened = file.open(target.name, output_options);
    }
    if (!opened) return Failure{kStoreFailureText, file.error()};

    Picture picture;
    if (Outcome failure = decode_picture(app, io, attributes, options, input_name, picture))
        return failure;
    OutputSink sink(file);
    std::string error;
    const PictureKind kind = options.format == 1 ? PictureKind::png : PictureKind::gif;
    if (!encode_picture(picture, kind, sink, error) || file.failed())
        return Failure{kStoreFailureText,
                       target.name + ": " + (file.failed() ? file.error() : error)};
    if (!commit_picture(file, target)) return Failure{kStoreFailureText, file.error()};
    log_message(app->log_handle, ("Image data successfully saved into " + target.name).c_str(),
                LOG_INFO);
    return std::nullopt;
}

}  // namespace sivrek
