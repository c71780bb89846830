/*
 * parsedef.h - scanner for the brace-and-quote syntax of definition files.
 * Results: 1 found, 0 something else is next, -1 end of file. The skipping
 * readers first skip blanks and '#' comments.
 */
#ifndef ACRNEMA_PARSEDEF_H
#define ACRNEMA_PARSEDEF_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PARSEDEF_PIECE 256

typedef struct DefScanner {
    FILE *stream;                   /* the caller's */
    char line[PARSEDEF_PIECE + 1];  /* the current piece of a line */
    int32_t position;               /* next unread character in line */
} DefScanner;

DefScanner *parsedef_open(FILE *stream);
void parsedef_close(DefScanner **scanner);

int16_t parsedef_accept(DefScanner *scanner, int c);
int16_t parsedef_peek(DefScanner *scanner);
int16_t parsedef_getc(DefScanner *scanner);
int16_t parsedef_skip_set(DefScanner *scanner, const char *set);
int16_t parsedef_skip(DefScanner *scanner);
int16_t parsedef_skip_blanks(DefScanner *scanner);

int16_t parsedef_read_string(DefScanner *scanner, char *out, int32_t max);
int16_t parsedef_read_short(DefScanner *scanner, int16_t *value);
int16_t parsedef_read_hex(DefScanner *scanner, uint32_t *value);
int16_t parsedef_match(DefScanner *scanner, int c);

int16_t parsedef_string(DefScanner *scanner, char *out, int32_t max);
int16_t parsedef_short(DefScanner *scanner, int16_t *value);
int16_t parsedef_hex(DefScanner *scanner, uint32_t *value);
int16_t parsedef_expect(DefScanner *scanner, int c);

#ifdef __cplusplus
}
#endif

#endif
