// The codec kernel: codec handles over a pixel data descriptor, decoded and
// coded frames, and the fragments a coder hands back.
//
// A handle copies everything it needs (the descriptor with its file name, the
// chosen codec, its library's private record) so it never depends on the
// AppData or IOObject it was opened with.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "codec_registry.h"
#include "kernel_state.h"
#include "element_tree/pixel_source.h"

struct VelmorKernelState {
    std::vector<uint8_t> descriptor_bytes;  // the copied descriptor
    std::string file_name;
    std::string source_uid;
    int32_t source_code = -1;

    CodecDescriptor codec{};
    bool has_codec = false;
    void *library_private = nullptr;
    void *coder_private = nullptr;
    void *decoder_private = nullptr;

    int fd = -1;
    uint64_t file_size = 0;
    bool file_failed = false;

    FrameBuffer decoded{};
    std::vector<uint8_t> decoded_storage;
    bool decoded_zero = false;  // decoded_storage holds zeros only
    FrameBuffer coded{};
    std::vector<uint8_t> coded_storage;

    velmor::FragmentSink sink;
    std::vector<velmor::CodedPiece> fragments;

    // The pieces of each frame in descriptor order: those of frame n are
    // frame_pieces[piece_start[n - 1]] up to frame_pieces[piece_start[n]],
    // so that a frame of many does not search every piece.
    std::vector<uint16_t> frame_pieces;
    std::vector<uint32_t> piece_start;

    ~VelmorKernelState() {
        if (fd >= 0) ::close(fd);
    }
};

namespace velmor {
namespace {

VelmorKernelState *state_of(const KernelPrivate *handle) {
    return handle ? handle->state : nullptr;
}

const PixelDataDescriptor *descriptor_of(const KernelPrivate *handle) {
    return handle ? handle->descriptor : nullptr;
}

// Sorts the pieces by frame (a counting sort that keeps their order).
void index_pieces(VelmorKernelState &state, const PixelDataDescriptor *d) {
    uint16_t last_frame = 0;
    for (uint16_t i = 0; i < d->pieces; ++i) last_frame = std::max(last_frame, d->piece[i].frame);
    state.piece_start.assign(size_t(last_frame) + 1, 0);
    for (uint16_t i = 0; i < d->pieces; ++i)
        if (d->piece[i].frame) ++state.piece_start[d->piece[i].frame];
    for (size_t n = 1; n < state.piece_start.size(); ++n) state.piece_start[n] += state.piece_start[n - 1];
    state.frame_pieces.assign(state.piece_start.back(), 0);
    std::vector<uint32_t> next(state.piece_start.begin(), state.piece_start.end() - 1);
    for (uint16_t i = 0; i < d->pieces; ++i)
        if (d->piece[i].frame) state.frame_pieces[next[d->piece[i].frame - 1]++] = i;
}

// The pieces of frame n, as indexes into the descriptor's pieces.
std::pair<const uint16_t *, const uint16_t *> pieces_of_frame(const VelmorKernelState &state, uint16_t n) {
    if (n == 0 || n >= state.piece_start.size()) return {nullptr, nullptr};
    const uint16_t *pieces = state.frame_pieces.data();
    return {pieces + state.piece_start[n - 1], pieces + state.piece_start[n]};
}

bool open_source(VelmorKernelState &state) {
    if (state.fd >= 0) return true;
    if (state.file_failed || state.file_name.empty()) return false;
    state.fd = ::open(state.file_name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (state.fd < 0 || ::fstat(state.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (state.fd >= 0) ::close(state.fd);
        state.fd = -1;
        state.file_failed = true;
        return false;
    }
    state.file_size = uint64_t(info.st_size);
    return true;
}

// Reads exactly `length` bytes at `position`; false when the file is shorter.
bool read_exact(VelmorKernelState &state, uint64_t position, uint8_t *out, size_t length) {
    if (!open_source(state)) return false;
    if (position > state.file_size || length > state.file_size - position) return false;
    while (length) {
        ssize_t got = ::pread(state.fd, out, length, off_t(position));
        if (got <= 0) return false;
        out += got;
        position += uint64_t(got);
        length -= size_t(got);
    }
    return true;
}

// Prepares a frame buffer of `length` zero bytes; false when it is too large
// or memory runs out (the frame then has length 0).
bool prepare_frame(FrameBuffer &frame, std::vector<uint8_t> &storage, int32_t n, uint32_t length) {
    frame.frame_number = int16_t(n);
    frame.offset = 0;
    frame.length = 0;
    try {
        if (length > kMaxFrameBytes) throw std::bad_alloc();
        storage.assign(size_t(length) + 1, 0);  // +1: never a null buffer
    } catch (const std::bad_alloc &) {
        storage.assign(1, 0);
        frame.buffer = storage.data();
        frame.capacity = 0;
        return false;
    }
    frame.buffer = storage.data();
    frame.capacity = length;
    frame.length = length;
    return true;
}

void zero_frame(FrameBuffer &frame, std::vector<uint8_t> &storage) {
    frame.buffer = storage.data();
    frame.offset = 0;
    frame.length = frame.capacity;
    std::memset(storage.data(), 0, storage.size());
}

// Where native frame n lies in the file, or false when the pixel bytes do not
// hold all of it.
bool native_frame_span(const PixelDataDescriptor *d, int32_t n, uint64_t *position) {
    if (n < 1 || n > d->image.frames || d->frame_length == 0) return false;
    const uint64_t start = uint64_t(n - 1) * d->frame_length;
    if (d->length != VELMOR_UNDEFINED_LENGTH && start + d->frame_length > d->length) return false;
    *position = uint64_t(d->offset) + start;
    return true;
}

// True when native frame n lies whole in the pixel bytes and in the file.
bool native_frame_readable(VelmorKernelState &state, const PixelDataDescriptor *d, int32_t n) {
    uint64_t position = 0;
    if (!native_frame_span(d, n, &position) || !open_source(state)) return false;
    return position <= state.file_size && d->frame_length <= state.file_size - position;
}

}  // namespace

int16_t open_kernel(KernelPrivate **handle, const AppData *app,
                    const PixelDataDescriptor *descriptor, const std::string &fallback_uid,
                    const std::string *coder_uid) {
    if (!handle) return 1;
    *handle = nullptr;
    if (!descriptor_is_consistent(descriptor, descriptor ? descriptor->size : 0)) return 1;
    try {
        auto state = std::make_unique<VelmorKernelState>();
        auto kernel = std::make_unique<KernelPrivate>();
        const auto *bytes = reinterpret_cast<const uint8_t *>(descriptor);
        state->descriptor_bytes.assign(bytes, bytes + descriptor->size);
        auto *copy = reinterpret_cast<PixelDataDescriptor *>(state->descriptor_bytes.data());
        if (descriptor->file_name) state->file_name = descriptor->file_name;
        copy->file_name = const_cast<char *>(state->file_name.c_str());
        index_pieces(*state, copy);
        state->source_code = descriptor->ts_code;
        state->source_uid = descriptor_uid(descriptor);
        if (state->source_uid.empty()) state->source_uid = fallback_uid;

        const CodecDescriptor *codec =
            coder_uid ? find_codec(app, *coder_uid, true) : find_codec(app, state->source_uid, false);
        if (codec) {
            state->codec = *codec;
            state->has_codec = true;
            const CodecLibraryDescriptor *library =
                find_codec_library(app, field_text(codec->library, sizeof codec->library));
            if (library) state->library_private = library->library_private;
        }
        kernel->descriptor = copy;
        kernel->codec = state->has_codec ? &state->codec : nullptr;
        kernel->state = state.release();
        *handle = kernel.release();
    } catch (const std::bad_alloc &) {
        return 1;
    }
    return 0;
}

void set_fragment_sink(KernelPrivate *handle, FragmentSink sink) {
    if (VelmorKernelState *state = state_of(handle)) state->sink = std::move(sink);
}

const std::vector<CodedPiece> &collected_fragments(const KernelPrivate *handle) {
    static const std::vector<CodedPiece> none;
    const VelmorKernelState *state = state_of(handle);
    return state ? state->fragments : none;
}

bool read_native_frame_raw(KernelPrivate *handle, int32_t n, uint8_t *out) {
    VelmorKernelState *state = state_of(handle);
    const PixelDataDescriptor *d = descriptor_of(handle);
    uint64_t position = 0;
    if (!state || !d || !is_native_code(d->ts_code) || !native_frame_span(d, n, &position))
        return false;
    return read_exact(*state, position, out, d->frame_length);
}

bool read_native_frame_host(KernelPrivate *handle, int32_t n, uint8_t *out) {
    VelmorKernelState *state = state_of(handle);
    const PixelDataDescriptor *d = descriptor_of(handle);
    if (!state || !d) return false;
    const bool swap = is_big_endian_code(d->ts_code) != (bigendian() != 0);
    const int width = pixel_swap_width(d);
    uint64_t position = 0;
    const uint64_t first = uint64_t(n - 1) * d->frame_length;
    if (!swap || width != 2 || ((first | d->frame_length) & 1u) == 0) {
        if (!read_native_frame_raw(handle, n, out)) return false;
        if (swap) swap_groups(out, d->frame_length, width);
        return true;
    }
    // Bytes in swapped 16-bit words (8-bit samples read as OW, packed 12-bit
    // samples, 24 bits): byte i of the pixel bytes lies at i ^ 1, so a frame
    // starting or ending inside a word takes in the whole words around it
    // (the last word of an odd count holds a pad byte).
    if (!is_native_code(d->ts_code) || !native_frame_span(d, n, &position)) return false;
    const uint64_t word_start = first & ~uint64_t(1);
    const uint64_t word_end = (first + d->frame_length + 1) & ~uint64_t(1);
    if (d->length != VELMOR_UNDEFINED_LENGTH && word_end > d->length) {
        // Pixel bytes without the pad byte: the frame as it lies.
        if (!read_native_frame_raw(handle, n, out)) return false;
        swap_groups(out, d->frame_length, 2);
        return true;
    }
    std::vector<uint8_t> words;
    try {
        words.resize(size_t(word_end - word_start));
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!read_exact(*state, uint64_t(d->offset) + word_start, words.data(), words.size())) return false;
    swap_groups(words.data(), words.size(), 2);
    std::memcpy(out, words.data() + (first - word_start), d->frame_length);
    return true;
}

const PixelPiece *first_piece_of_frame(const KernelPrivate *handle, uint16_t n) {
    const VelmorKernelState *state = state_of(handle);
    if (!state) return nullptr;
    const auto [first, end] = pieces_of_frame(*state, n);
    return first == end ? nullptr : &handle->descriptor->piece[*first];
}

int32_t kernel_source_code(const KernelPrivate *handle) {
    const VelmorKernelState *state = state_of(handle);
    return state ? state->source_code : -1;
}

const std::string &kernel_source_uid(const KernelPrivate *handle) {
    static const std::string none;
    const VelmorKernelState *state = state_of(handle);
    return state ? state->source_uid : none;
}

}  // namespace velmor

using namespace velmor;

namespace {

// Native frames straight from the file, turned to host order.
bool decode_native(KernelPrivate *handle, FrameBuffer &frame, int32_t n) {
    return read_native_frame_host(handle, n, frame.buffer);
}

}  // namespace

extern "C" {

int16_t init_kernelprivate(KernelPrivate **handle, AppData *app, IOObject *io,
                           PixelDataDescriptor *descriptor) {
    std::string fallback;
    if (io) fallback = field_text(io->ts_uid, sizeof io->ts_uid);
    return open_kernel(handle, app, descriptor, fallback, nullptr);
}

int16_t done_kernelprivate(KernelPrivate **handle) {
    if (!handle || !*handle) return 1;
    delete (*handle)->state;
    delete *handle;
    *handle = nullptr;
    return 0;
}

int16_t GetDecodedFrame(KernelPrivate *handle, FrameBuffer **frame, int32_t n) {
    VelmorKernelState *state = state_of(handle);
    if (!state || !frame) return 1;
    const PixelDataDescriptor *d = handle->descriptor;
    FrameBuffer &out = state->decoded;
    *frame = &out;
    // A frame that cannot be delivered is handed out as zeros. Frames a file
    // only claims can be large and many, so zeros already in place are reused
    // rather than written again for every such frame.
    if (state->decoded_zero && state->decoded_storage.size() == size_t(d->frame_length) + 1) {
        out.frame_number = int16_t(n);
        out.buffer = state->decoded_storage.data();
        out.offset = 0;
        out.capacity = out.length = d->frame_length;
    } else if (!prepare_frame(out, state->decoded_storage, n, d->frame_length)) {
        state->decoded_zero = false;
        return 1;
    }
    state->decoded_zero = true;
    if (n < 1 || n > d->image.frames) return 1;
    // Native frames beyond the pixel bytes or the file: no decoder is asked.
    if (is_native_code(d->ts_code) && !native_frame_readable(*state, d, n)) return 1;
    // Nor for a coded frame without a fragment: there is nothing to decode
    // (pixel data of defined length under a compressed syntax have none).
    if (!is_native_code(d->ts_code)) {
        const auto [first, end] = pieces_of_frame(*state, uint16_t(n));
        if (first == end) return 1;
    }

    bool delivered = false;
    state->decoded_zero = false;
    if (state->has_codec && !state->codec.is_coder) {
        // A decoder fills the buffer from its start; give it a fresh view.
        delivered = state->codec.process.decode(handle, &out) == 0;
        const bool sane = out.buffer == state->decoded_storage.data() && out.offset == 0 &&
                          out.length == out.capacity;
        if (!sane) delivered = false;
    } else if (is_native_code(d->ts_code)) {
        delivered = decode_native(handle, out, n);
    }
    if (!delivered) {
        zero_frame(out, state->decoded_storage);
        state->decoded_zero = true;
        return 1;
    }
    return 0;
}

int16_t GetCodedFrame(KernelPrivate *handle, FrameBuffer **frame, uint16_t n) {
    VelmorKernelState *state = state_of(handle);
    if (!state || !frame) return 1;
    const PixelDataDescriptor *d = handle->descriptor;
    FrameBuffer &out = state->coded;
    *frame = &out;
    out.frame_number = int16_t(n);
    out.offset = 0;
    out.length = 0;
    state->coded_storage.assign(1, 0);
    out.buffer = state->coded_storage.data();
    out.capacity = 0;

    if (is_native_code(d->ts_code)) {
        if (!prepare_frame(out, state->coded_storage, n, d->frame_length)) return 1;
        if (!read_native_frame_raw(handle, n, out.buffer)) {
            zero_frame(out, state->coded_storage);
            return 1;
        }
        return 0;
    }
    // Encapsulated: the fragments of frame n, one after the other.
    const auto [first, end] = pieces_of_frame(*state, n);
    uint64_t total = 0;
    for (const uint16_t *i = first; i != end; ++i) total += d->piece[*i].length;
    if (total == 0 || total > kMaxFrameBytes) return 1;
    if (!prepare_frame(out, state->coded_storage, n, uint32_t(total))) return 1;
    uint8_t *cursor = out.buffer;
    for (const uint16_t *i = first; i != end; ++i) {
        const PixelPiece &piece = d->piece[*i];
        if (!read_exact(*state, piece.position, cursor, piece.length)) {
            zero_frame(out, state->coded_storage);
            out.length = 0;
            return 1;
        }
        cursor += piece.length;
    }
    return 0;
}

int16_t PutCodedFragment(KernelPrivate *handle, CodedFragment *fragment) {
    VelmorKernelState *state = state_of(handle);
    if (!fragment) return 1;
    // The buffer passes to us whatever happens next.
    uint8_t *buffer = fragment->buffer;
    fragment->buffer = nullptr;
    struct Releaser {
        uint8_t *buffer;
        ~Releaser() { std::free(buffer); }
    } release{buffer};
    if (!state || !buffer) return 1;
    const uint64_t end = uint64_t(fragment->offset) + fragment->length;
    if (fragment->capacity != 0 && end > fragment->capacity) return 1;  // does not fit its buffer
    const uint16_t frames = handle->descriptor->image.frames;
    if (fragment->frame_number < 1 || fragment->frame_number > frames) return 1;
    const uint8_t *bytes = buffer + fragment->offset;
    if (state->sink) return state->sink(fragment->frame_number, bytes, fragment->length) ? 0 : 1;
    try {
        state->fragments.push_back({fragment->frame_number,
                                    std::vector<uint8_t>(bytes, bytes + fragment->length)});
    } catch (const std::bad_alloc &) {
        return 1;
    }
    return 0;
}

int16_t SetCoderPrivate(KernelPrivate *handle, void *record) {
    VelmorKernelState *state = state_of(handle);
    if (!state) return 1;
    state->coder_private = record;
    return 0;
}

void *GetCoderPrivate(KernelPrivate *handle) {
    VelmorKernelState *state = state_of(handle);
    return state ? state->coder_private : nullptr;
}

int16_t SetDecoderPrivate(KernelPrivate *handle, void *record) {
    VelmorKernelState *state = state_of(handle);
    if (!state) return 1;
    state->decoder_private = record;
    return 0;
}

void *GetDecoderPrivate(KernelPrivate *handle) {
    VelmorKernelState *state = state_of(handle);
    return state ? state->decoder_private : nullptr;
}

void *GetCoderLibraryPrivate(KernelPrivate *handle) {
    VelmorKernelState *state = state_of(handle);
    return state ? state->library_private : nullptr;
}

void *GetDecoderLibraryPrivate(KernelPrivate *handle) {
    VelmorKernelState *state = state_of(handle);
    return state ? state->library_private : nullptr;
}

}  // extern "C"
