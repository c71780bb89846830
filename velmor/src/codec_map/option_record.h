/* The option-table record and its result codes, in the caller's storage.
 * velmor1.h publishes the same record under the same guard, so a source that
 * sees both headers gets one definition; velmor1's tests check that the two
 * texts agree field by field. */
#ifndef VELMOR_OPTS_RECORD
#define VELMOR_OPTS_RECORD

#include <stdint.h>

#define OPTS_MAX_SEPARATORS 10
#define OPTS_MAX_LETTERS 100

typedef struct OPTS {
    int32_t initialised;                      /* 1 after a successful initOPTS */
    char separators[OPTS_MAX_SEPARATORS + 1]; /* terminated */
    int32_t separator_count;                  /* 0 = none */
    char prefix;                              /* introduces a letter; 0 = none */
    char assignment;                          /* between letter and value; 0 = none */
    char letters[OPTS_MAX_LETTERS + 1];       /* an option's index is its letter's position */
    int32_t found[OPTS_MAX_LETTERS];          /* set per letter when repeats are not allowed */
    int32_t letter_count;
    int32_t allow_repeat;                     /* 1 = a letter may occur more than once */
    int32_t last_index;                       /* letter of the last scan step; -1 before */
    const char *scan_start;                   /* null until the first scan step */
    char reserved;                            /* stored, not used by the scan */
    char **names;                             /* built by buildoptstable; owned */
    char **values;                            /* built by buildoptstable; owned */
    int32_t entries;                          /* entries of names and values */
} OPTS;

/* Result codes of the option tables */
enum {
    OPTS_NULL_TABLE = -1,
    OPTS_NOT_INITIALISED = -2,
    OPTS_TOO_MANY_SEPARATORS = -11, /* initOPTS */
    OPTS_NO_FURTHER_OPTION = -11,   /* getnextopt */
    OPTS_TOO_MANY_LETTERS = -12,    /* initOPTS */
    OPTS_UNKNOWN_LETTER = -12,      /* getnextopt */
    OPTS_REPEATED_LETTER = -13,
    OPTS_NO_MEMORY = -100,
    OPTS_EMPTY_STRING = -101
};

#endif /* VELMOR_OPTS_RECORD */
