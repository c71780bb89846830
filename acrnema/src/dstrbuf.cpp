// Chunked string pool of the dictionary: texts are packed into fixed-size
// chunks instead of being allocated one by one, and released in one step.
#include "dstrbuf.h"

#include <cstdlib>
#include <cstring>

// Builds a pool on two parallel arrays that share one index: the start of each chunk and the bytes
// used in it. Adding a text copies it into the first chunk with room, or into a new chunk at the
// end. Chunks never move or grow, so a returned pointer stays valid until the whole pool is freed.
extern "C" DStrBuf *dstrbuf_new(int32_t chunk_size) {
    if (chunk_size < 1) return nullptr;
    auto *pool = static_cast<DStrBuf *>(std::calloc(1, sizeof(DStrBuf)));
    if (!pool) return nullptr;
    pool->used = static_cast<uint32_t *>(std::calloc(1, sizeof(uint32_t)));
    pool->chunks = static_cast<char **>(std::calloc(1, sizeof(char *)));
    char *chunk = static_cast<char *>(std::malloc(size_t(chunk_size)));
    if (!pool->used || !pool->chunks || !chunk) {
        std::free(chunk);
        std::free(pool->chunks);
        std::free(pool->used);
        std::free(pool);
        return nullptr;
    }
    chunk[0] = '\0';  // the shared empty string
    pool->chunk_size = chunk_size;
    pool->chunk_count = 1;
    // The empty string's terminator takes byte 0, so the first text added starts at offset 1.
    pool->used[0] = 1;
    pool->chunks[0] = chunk;
    return pool;
}

namespace {

// One more chunk; the pool is unchanged when any allocation fails.
bool add_chunk(DStrBuf *pool) {
    // The count is a signed 16-bit number, so 32767 chunks is the limit.
    if (pool->chunk_count >= INT16_MAX) return false;
    const size_t count = size_t(pool->chunk_count);
    auto *used = static_cast<uint32_t *>(std::malloc((count + 1) * sizeof(uint32_t)));
    auto *chunks = static_cast<char **>(std::malloc((count + 1) * sizeof(char *)));
    char *chunk = static_cast<char *>(std::malloc(size_t(pool->chunk_size)));
    if (!used || !chunks || !chunk) {
        std::free(used);
        std::free(chunks);
        std::free(chunk);
        return false;
    }
    std::memcpy(used, pool->used, count * sizeof(uint32_t));
    std::memcpy(chunks, pool->chunks, count * sizeof(char *));
    used[count] = 0;
    chunks[count] = chunk;
    // Only the arrays are replaced; the chunks keep their addresses, and so do the texts already
    // handed out.
    std::free(pool->used);
    std::free(pool->chunks);
    pool->used = used;
    pool->chunks = chunks;
    pool->chunk_count = int16_t(count + 1);
    return true;
}

}  // namespace

extern "C" const char *dstrbuf_add(DStrBuf *pool, const char *text) {
    if (!pool || !text) return nullptr;
    if (text[0] == '\0') return pool->chunks[0];
    const size_t needed = std::strlen(text) + 1;
    const size_t chunk_size = size_t(pool->chunk_size);
    // With chunks of 4096 bytes, 4095 characters and the terminator just fit.
    if (needed > chunk_size) return nullptr;
    // First fit: earlier chunks keep being filled while short texts still fit.
    int chunk = 0;
    while (chunk < pool->chunk_count && pool->used[chunk] + needed > chunk_size) ++chunk;
    // When no chunk has room, the index equals the old count, which is where add_chunk puts the
    // new, empty chunk.
    if (chunk == pool->chunk_count && !add_chunk(pool)) return nullptr;
    char *copy = pool->chunks[chunk] + pool->used[chunk];
    std::memcpy(copy, text, needed);
    pool->used[chunk] += uint32_t(needed);
    return copy;
}

// Invalidates every text the pool returned; the caller's pointer becomes null, so a repeated call
// does nothing.
extern "C" void dstrbuf_free(DStrBuf **pool) {
    if (!pool || !*pool) return;
    DStrBuf *p = *pool;
    for (int i = 0; i < p->chunk_count; ++i) std::free(p->chunks[i]);
    std::free(p->chunks);
    std::free(p->used);
    std::free(p);
    *pool = nullptr;
}
