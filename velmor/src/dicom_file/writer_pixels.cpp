// The pixel data element: streamed from its source file in blocks (native to
// native, swapping words or samples when the byte order changes), copied
// fragment by fragment (encapsulated under the same syntax), decoded through the
// registered decoder (encapsulated to native), or coded by the registered
// coder of the target syntax (native to encapsulated).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "codec_kernel/kernel_state.h"
#include "element_tree/pixel_source.h"
#include "element_tree/tree.h"
#include "writer.h"

namespace velmor {
namespace {

// The block pixel data is swapped in: a multiple of every sample width,
// small enough to stay in the cache while it is read, swapped and written.
constexpr size_t kSwapBlock = 1u << 20;
// It is read and swapped in steps that are still in the nearest cache when
// they are swapped (a multiple of every sample width too).
constexpr size_t kSwapStep = 256u << 10;
constexpr size_t kPageSize = 4096;

// The pixel source file, opened for the length of one element.
class SourceFile {
public:
    explicit SourceFile(const char *name) {
        if (!name) return;
        fd_ = ::open(name, O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = uint64_t(info.st_size);
        else if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SourceFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;
    int fd() const { return fd_; }
    bool holds(uint64_t position, uint64_t length) const {
        return fd_ >= 0 && position <= size_ && length <= size_ - position;
    }
    bool read(uint64_t position, uint8_t *out, size_t length) const {
        if (!holds(position, length)) return false;
        while (length) {
            ssize_t got = ::pread(fd_, out, length, off_t(position));
            if (got <= 0) return false;
            out += got;
            position += uint64_t(got);
            length -= size_t(got);
        }
        return true;
    }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

std::string source_name(const PixelDataDescriptor *d) {
    return d->file_name ? d->file_name : "(no file)";
}

// A codec handle that runs the codec's own set-up and release around its use.
class KernelSession {
public:
    ~KernelSession() {
        if (!handle_) return;
        if (initialised_ && handle_->codec && handle_->codec->freePrivate)
            handle_->codec->freePrivate(handle_);
        done_kernelprivate(&handle_);
    }
    bool open(const AppData *app, const PixelDataDescriptor *d, const std::string *coder_uid) {
        if (open_kernel(&handle_, app, d, std::string(), coder_uid) != 0 || !handle_->codec)
            return false;
        if (handle_->codec->initPrivate &&
            handle_->codec->initPrivate(handle_, &handle_->descriptor->image) != 0)
            return false;
        initialised_ = true;
        return true;
    }
    KernelPrivate *get() const { return handle_; }

private:
    KernelPrivate *handle_ = nullptr;
    bool initialised_ = false;
};

const char *native_vr(const PixelDataDescriptor *d) {
    return d->image.bits_allocated > 8 ? "OW" : "OB";
}

// 8-bit samples that travel in 16-bit words: the element was given VR OW, or
// the bytes were read as OW. They are written as OW, a word swapped whole
// when the byte order changes (in big endian each pair of samples lies
// swapped).
bool in_words(const ElementNode *node, const PixelDataDescriptor *d) {
    return d->image.bits_allocated <= 8 && (d->word_samples || node->vr == VR_OW);
}

int32_t written_native_code(const WriteContext &ctx) {
    const TransferSyntax *written = native_transfer_syntax(ctx.encoding.explicit_vr, !ctx.encoding.big_endian);
    return written ? written->code : TS_IMPLICIT_VR_LITTLE_ENDIAN;
}

// Native bytes written at `start`: one piece per frame, as a reader lays them out.
void note_native(WriteContext &ctx, const ElementNode *node, const PixelDataDescriptor *d,
                 uint64_t start, uint64_t length) {
    Relocation r;
    r.node = const_cast<ElementNode *>(node);
    r.code = written_native_code(ctx);
    r.uid = native_uid(r.code);
    r.offset = start;
    r.length = length;
    if (d->frame_length == 0) {
        r.pieces.push_back({1, 0, uint32_t(start), uint32_t(length)});
    } else {
        for (uint32_t n = 1; n <= d->image.frames; ++n) {
            const uint64_t at = uint64_t(n - 1) * d->frame_length;
            const uint64_t part = at >= length ? 0 : std::min<uint64_t>(d->frame_length, length - at);
            r.pieces.push_back({uint16_t(n), 0, uint32_t(start + std::min(at, length)), uint32_t(part)});
        }
    }
    note_relocation(ctx, std::move(r));
}

bool write_padding(WriteContext &ctx, uint64_t length) {
    if (!(length & 1u)) return true;
    const uint8_t zero = 0;
    return ctx.out->write(&zero, 1);
}

// Copies `length` bytes from the source to the output, swapping every sample.
// One block is read, swapped in place and written at a time: a block this
// size stays in the cache between the three steps, so the samples cross
// memory no more often than in a plain read and write. (Mapping the source in
// large windows and swapping from the mapping into the output's buffer was
// half again slower than cp.) Where the block lies in memory matters too: the
// kernel copies it into the file's pages faster when it starts at the same
// place in a page as its bytes in the file, except at the page's very start,
// where a page-aligned block into page-aligned file bytes is slowest of all;
// there it starts half a page in.
bool copy_swapped(WriteContext &ctx, const SourceFile &source, uint64_t position, uint64_t length,
                  int width) {
    const size_t block_size = size_t(std::min<uint64_t>(length, kSwapBlock));
    std::vector<uint8_t> storage(block_size + kPageSize);
    size_t page_offset = size_t(ctx.out->tell() % kPageSize);
    if (page_offset == 0) page_offset = kPageSize / 2;
    const uintptr_t address = reinterpret_cast<uintptr_t>(storage.data());
    uint8_t *block = storage.data() + (page_offset - address % kPageSize + kPageSize) % kPageSize;
    for (uint64_t done = 0; done < length;) {
        const size_t part = size_t(std::min<uint64_t>(length - done, block_size));
        for (size_t at = 0; at < part; at += kSwapStep) {
            const size_t step = std::min(kSwapStep, part - at);
            if (!source.read(position + done + at, block + at, step)) return false;
            swap_groups(block + at, step, width);
        }
        if (!ctx.out->write(block, part)) return false;
        done += part;
    }
    return true;
}

// The bytes the descriptor's frames need, and the least they may hold:
// frames of bits that do not fill whole bytes run on without padding, so
// their total is up to a byte a frame less. Without a frame length or a
// frame, nothing can be told (both 0).
struct FrameBytes {
    uint64_t need = 0, least = 0;
};
FrameBytes frame_bytes(const PixelDataDescriptor *d) {
    const uint64_t frames = d->image.frames;
    const uint64_t need = uint64_t(d->frame_length) * frames;
    if (need == 0) return {};
    return {need, d->image.bits_allocated % 8 ? need - (frames - 1) : need};
}

std::string frames_text(const PixelDataDescriptor *d, uint64_t length) {
    return "pixel data hold " + std::to_string(length) + " bytes where " + std::to_string(d->image.frames) +
           " frame(s) of " + std::to_string(d->frame_length) + " bytes need " +
           std::to_string(frame_bytes(d).need);
}

// Native bytes as read are written whole. Short ones are refused: they would
// be read past their end. Longer ones (padding, or frames the header does not
// count) are kept as they were read, as other writers keep them, with a
// warning; a pad byte after an odd count is no surplus. (What the core makes
// itself, decoded or built frames, is exactly as long as its frames.)
bool check_native_length(WriteContext &ctx, const PixelDataDescriptor *d, uint64_t length) {
    const FrameBytes frames = frame_bytes(d);
    if (length < frames.least) {
        write_failed(ctx, source_name(d) + ": " + frames_text(d, length));
        return false;
    }
    if (frames.need && length > frames.need + (frames.need & 1u)) {
        const std::string warning = source_name(d) + ": " + frames_text(d, length) + "; the " +
                                    std::to_string(length - frames.need) +
                                    " bytes beyond them are written as read";
        log_message(ctx.app ? ctx.app->log_handle : nullptr, warning.c_str(), LOG_WARNING);
    }
    return true;
}

// The last byte of an odd count of bytes swapped as 16-bit words: it shares
// its word with the pad byte, which comes first once the word is swapped.
bool write_swapped_last_word(WriteContext &ctx, uint8_t last) {
    const uint8_t word[2] = {0, last};
    return ctx.out->write(word, 2);
}

bool stream_native(WriteContext &ctx, const ElementNode *node, const PixelDataDescriptor *d) {
    uint64_t length = d->length;
    if (d->length == VELMOR_UNDEFINED_LENGTH) length = frame_bytes(d).need;
    if (!check_native_length(ctx, d, length)) return false;
    if (length + (length & 1u) > 0xFFFFFFFEu) {
        write_failed(ctx, "pixel data too long for one element");
        return false;
    }
    SourceFile source(d->file_name);
    if (!source.holds(d->offset, length)) {
        write_failed(ctx, source_name(d) + ": pixel data cannot be read (file missing or shorter than its " +
                              std::to_string(length) + " pixel bytes at offset " +
                              std::to_string(d->offset) + ")");
        return false;
    }
    const uint64_t padded = length + (length & 1u);
    const bool words = in_words(node, d);
    if (!write_element_header(ctx, node->group, node->element, words ? "OW" : native_vr(d),
                              uint32_t(padded)))
        return false;
    note_native(ctx, node, d, ctx.out->tell(), length);
    const bool source_big = is_big_endian_code(d->ts_code);
    const int width = words ? 2 : native_swap_width(d->image.bits_allocated);
    if (source_big == ctx.encoding.big_endian || width == 1) {
        if (!ctx.out->copy_from(source.fd(), d->offset, length)) return false;
        return write_padding(ctx, length);
    }
    // Words run over the whole value, its pad byte included.
    const bool split_word = width == 2 && (length & 1u);
    const uint64_t whole = split_word ? length - 1 : length;
    uint8_t last = 0;
    if (!copy_swapped(ctx, source, d->offset, whole, width) ||
        (split_word && !source.read(d->offset + whole, &last, 1))) {
        if (!ctx.out->failed()) write_failed(ctx, source_name(d) + ": pixel data cannot be read");
        return false;
    }
    return split_word ? write_swapped_last_word(ctx, last) : write_padding(ctx, length);
}

bool decode_to_native(WriteContext &ctx, const ElementNode *node, const PixelDataDescriptor *d) {
    const std::string uid = descriptor_uid(d);
    KernelSession session;
    if (!session.open(ctx.app, d, nullptr)) {
        write_failed(ctx, "no decoder registered for the pixel data's transfer syntax " + uid);
        return false;
    }
    const uint64_t length = uint64_t(d->frame_length) * d->image.frames;
    if (length == 0 || length + (length & 1u) > 0xFFFFFFFEu) {
        write_failed(ctx, "decoded pixel data has no size or does not fit one element");
        return false;
    }
    if (!write_element_header(ctx, node->group, node->element, native_vr(d),
                              uint32_t(length + (length & 1u))))
        return false;
    note_native(ctx, node, d, ctx.out->tell(), length);
    const int width = native_swap_width(d->image.bits_allocated);
    const bool swap = width > 1 && ctx.encoding.big_endian != (bigendian() != 0);
    // Swapped as 16-bit words, frames of an odd length share a word with the
    // next frame (or the last one with the pad byte): its first byte waits.
    bool holding = false;
    uint8_t held = 0;
    for (int32_t n = 1; n <= d->image.frames; ++n) {
        FrameBuffer *frame = nullptr;
        if (GetDecodedFrame(session.get(), &frame, n) != 0 || frame->length != d->frame_length) {
            write_failed(ctx, "frame " + std::to_string(n) + " of " + source_name(d) +
                                  " could not be decoded (" + uid + ")");
            return false;
        }
        const uint8_t *bytes = frame->buffer + frame->offset;
        size_t count = frame->length;
        if (swap) {
            ctx.scratch.clear();
            if (holding) ctx.scratch.push_back(held);
            ctx.scratch.insert(ctx.scratch.end(), bytes, bytes + frame->length);
            holding = width == 2 && (ctx.scratch.size() & 1u);
            if (holding) {
                held = ctx.scratch.back();
                ctx.scratch.pop_back();
            }
            swap_groups(ctx.scratch.data(), ctx.scratch.size(), width);
            bytes = ctx.scratch.data();
            count = ctx.scratch.size();
        }
        if (count && !ctx.out->write(bytes, count)) return false;
    }
    return holding ? write_swapped_last_word(ctx, held) : write_padding(ctx, length);
}

bool write_item(WriteContext &ctx, const uint8_t *bytes, uint32_t length) {
    const uint32_t padded = length + (length & 1u);
    if (!write_element_header(ctx, ITEM_GROUP, ITEM_ELEMENT, nullptr, padded)) return false;
    if (length && !ctx.out->write(bytes, length)) return false;
    return write_padding(ctx, length);
}

bool write_sequence_end(WriteContext &ctx) {
    return write_element_header(ctx, ITEM_GROUP, SEQUENCE_DELIMITER, nullptr, 0);
}

// True when the bytes at the descriptor's offset are a whole encapsulated
// value: an item first and a sequence delimiter last.
bool is_verbatim_value(const SourceFile &source, const PixelDataDescriptor *d) {
    if (d->length == VELMOR_UNDEFINED_LENGTH || d->length < 16) return false;
    uint8_t head[4], tail[8];
    if (!source.read(d->offset, head, 4) || !source.read(uint64_t(d->offset) + d->length - 8, tail, 8))
        return false;
    static const uint8_t item[4] = {0xFE, 0xFF, 0x00, 0xE0};
    static const uint8_t end[8] = {0xFE, 0xFF, 0xDD, 0xE0, 0, 0, 0, 0};
    return std::memcmp(head, item, 4) == 0 && std::memcmp(tail, end, 8) == 0;
}

// Compressed pixel data described without a fragment whose bytes are no
// encapsulated value: what a defined length under a compressed syntax holds.
bool holds_unframed_bytes(const PixelDataDescriptor *d) {
    if (d->pieces != 0 || d->length == 0 || d->length == VELMOR_UNDEFINED_LENGTH) return false;
    const SourceFile source(d->file_name);
    return source.fd() >= 0 && !is_verbatim_value(source, d);
}

// Frame starts for a basic offset table from the pieces' frame numbers, or
// empty when they do not number the frames 1..n in order.
std::vector<uint32_t> offset_table(const PixelDataDescriptor *d) {
    std::vector<uint32_t> table;
    if (d->image.frames < 2) return table;
    uint64_t offset = 0;
    uint16_t expected = 1;
    for (uint16_t i = 0; i < d->pieces; ++i) {
        const PixelPiece &piece = d->piece[i];
        if (piece.frame == expected) {
            table.push_back(uint32_t(offset));
            ++expected;
        } else if (piece.frame != expected - 1) {
            return {};
        }
        offset += 8 + uint64_t(piece.length) + (piece.length & 1u);
        if (offset > 0xFFFFFFFFu) return {};
    }
    if (table.size() != d->image.frames) return {};
    return table;
}

bool copy_encapsulated(WriteContext &ctx, const ElementNode *node, const PixelDataDescriptor *d) {
    SourceFile source(d->file_name);
    if (source.fd() < 0) {
        write_failed(ctx, source_name(d) + ": pixel data source cannot be opened");
        return false;
    }
    if (!write_element_header(ctx, node->group, node->element, "OB", VELMOR_UNDEFINED_LENGTH))
        return false;
    Relocation r;
    r.node = const_cast<ElementNode *>(node);
    r.code = TS_ENCAPSULATED;
    r.uid = descriptor_uid(d);
    r.offset = ctx.out->tell();
    if (is_verbatim_value(source, d)) {
        const int64_t shift = int64_t(r.offset) - int64_t(d->offset);
        r.length = d->length;
        for (uint16_t i = 0; i < d->pieces; ++i) {
            PixelPiece piece = d->piece[i];
            piece.position = uint32_t(int64_t(piece.position) + shift);
            r.pieces.push_back(piece);
        }
        note_relocation(ctx, std::move(r));
        return ctx.out->copy_from(source.fd(), d->offset, d->length);
    }

    // Rebuild the value from the fragments the descriptor lists.
    const std::vector<uint32_t> table = offset_table(d);
    std::vector<uint8_t> table_bytes;
    for (uint32_t entry : table)
        for (int i = 0; i < 4; ++i) table_bytes.push_back(uint8_t(entry >> (8 * i)));
    if (!write_item(ctx, table_bytes.data(), uint32_t(table_bytes.size()))) return false;
    for (uint16_t i = 0; i < d->pieces; ++i) {
        const PixelPiece &piece = d->piece[i];
        if (!source.holds(piece.position, piece.length)) {
            write_failed(ctx, source_name(d) + ": fragment " + std::to_string(i + 1) +
                                  " lies beyond the end of the file");
            return false;
        }
        const uint32_t padded = piece.length + (piece.length & 1u);
        if (!write_element_header(ctx, ITEM_GROUP, ITEM_ELEMENT, nullptr, padded)) return false;
        r.pieces.push_back({piece.frame, 0, uint32_t(ctx.out->tell()), piece.length});
        if (!ctx.out->copy_from(source.fd(), piece.position, piece.length)) return false;
        if (!write_padding(ctx, piece.length)) return false;
    }
    if (!write_sequence_end(ctx)) return false;
    r.length = ctx.out->tell() - r.offset;
    note_relocation(ctx, std::move(r));
    return true;
}

bool code_frames(WriteContext &ctx, const ElementNode *node, const PixelDataDescriptor *d) {
    const uint16_t frames = d->image.frames;
    if (frames == 0 || d->frame_length == 0) {
        write_failed(ctx, "pixel data without frames cannot be coded");
        return false;
    }
    KernelSession session;
    if (!session.open(ctx.app, d, &ctx.target_uid)) {
        write_failed(ctx, "no coder registered for the transfer syntax " + ctx.target_uid);
        return false;
    }
    if (!write_element_header(ctx, node->group, node->element, "OB", VELMOR_UNDEFINED_LENGTH))
        return false;
    Relocation r;
    r.node = const_cast<ElementNode *>(node);
    r.code = TS_ENCAPSULATED;
    r.uid = ctx.target_uid;
    r.offset = ctx.out->tell();
    // The basic offset table: one entry per frame, filled in as frames arrive.
    std::vector<uint8_t> table(size_t(frames) * 4, 0);
    if (!write_element_header(ctx, ITEM_GROUP, ITEM_ELEMENT, nullptr, uint32_t(table.size())))
        return false;
    const uint64_t table_position = ctx.out->tell();
    if (!ctx.out->write(table.data(), table.size())) return false;
    const uint64_t first_fragment = ctx.out->tell();

    uint16_t last_frame = 0;
    set_fragment_sink(session.get(), [&](uint16_t frame, const uint8_t *bytes, uint32_t length) {
        if (frame != last_frame && frame != last_frame + 1) return false;  // frames in order
        if (frame != last_frame) {
            const uint64_t offset = ctx.out->tell() - first_fragment;
            if (offset > 0xFFFFFFFFu) return false;
            for (int i = 0; i < 4; ++i) table[size_t(frame - 1) * 4 + i] = uint8_t(offset >> (8 * i));
            last_frame = frame;
        }
        const uint32_t padded = length + (length & 1u);
        if (!write_element_header(ctx, ITEM_GROUP, ITEM_ELEMENT, nullptr, padded)) return false;
        r.pieces.push_back({frame, 0, uint32_t(ctx.out->tell()), length});
        return (!length || ctx.out->write(bytes, length)) && write_padding(ctx, length);
    });
    const int16_t status = session.get()->codec->process.code(session.get());
    if (ctx.out->failed()) return false;
    if (status != 0 || last_frame != frames) {
        write_failed(ctx, "the coder for " + ctx.target_uid + " failed (status " +
                              std::to_string(status) + ", " + std::to_string(last_frame) + " of " +
                              std::to_string(frames) + " frames coded)");
        return false;
    }
    if (!ctx.out->patch(table_position, table.data(), table.size()) || !write_sequence_end(ctx))
        return false;
    r.length = ctx.out->tell() - r.offset;
    note_relocation(ctx, std::move(r));
    return true;
}

}  // namespace

bool write_pixel_element(WriteContext &ctx, const ElementNode *node, const LevelFacts &) {
    const PixelDataDescriptor *d = pixel_descriptor(node);
    if (!descriptor_is_consistent(d, node->length)) {
        write_failed(ctx, "pixel data descriptor is inconsistent (its pieces do not fit its size)");
        return false;
    }
    const bool native_source = is_native_code(d->ts_code);
    if (!native_source && holds_unframed_bytes(d)) {
        write_failed(ctx, source_name(d) + ": pixel data of defined length (" + std::to_string(d->length) +
                              " bytes) under the compressed transfer syntax " + descriptor_uid(d) +
                              " are neither encapsulated nor native samples");
        return false;
    }
    if (ctx.dataset_code != TS_ENCAPSULATED)
        return native_source ? stream_native(ctx, node, d) : decode_to_native(ctx, node, d);
    if (!native_source) {
        if (same_text(descriptor_uid(d), ctx.target_uid)) return copy_encapsulated(ctx, node, d);
        write_failed(ctx, "pixel data in " + descriptor_uid(d) + " cannot be written as " +
                              ctx.target_uid + " (no transcoding between compressed syntaxes)");
        return false;
    }
    // Native pixel data nested in an item (an icon) stays native in a
    // compressed data set, as other readers and writers expect; only the
    // image itself is coded.
    const bool top_level = node->parent && (node->parent->flags & NODE_ROOT);
    if (!top_level) return stream_native(ctx, node, d);
    return code_frames(ctx, node, d);
}

}  // namespace velmor
