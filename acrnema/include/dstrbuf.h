/*
 * dstrbuf.h - a chunked pool of zero-terminated strings. Strings never span
 * chunks and are freed all at once with the pool. Chunk 0 starts with the
 * shared empty string.
 */
#ifndef ACRNEMA_DSTRBUF_H
#define ACRNEMA_DSTRBUF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DStrBuf {
    int32_t chunk_size;
    int16_t chunk_count;
    uint32_t *used; /* bytes used in each chunk */
    char **chunks;
} DStrBuf;

DStrBuf *dstrbuf_new(int32_t chunk_size);
const char *dstrbuf_add(DStrBuf *pool, const char *text);
void dstrbuf_free(DStrBuf **pool);

#ifdef __cplusplus
}
#endif

#endif
