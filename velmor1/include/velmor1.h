/*
 * velmor1.h - the C interface of the velmor1 utility library.
 *
 * Option strings, codec maps and the codec-library loader, codec parameters,
 * frame and PGM files, string lists, statistics lines, temporary names, a
 * chronometer, file masks and a directory walk.
 *
 * The codec-map functions (initCodecMap, loadCodecMap, getNameForUID,
 * init_DynamicCodecLibraries, freeCodecMap) and the directory functions
 * (nextfilemask, dir_open, dir_next, dir_close, dir_concat) are declared in
 * velmor.h, with the CodecMap record: the core library exports the same
 * implementation under the same names.
 *
 * Results are negative codes on failure unless a function says otherwise.
 * All name and UID comparisons ignore case.
 */
#ifndef VELMOR1_H
#define VELMOR1_H

#include <stdint.h>
#include <stdio.h>

#include "velmor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Option strings                                                            */
/* ------------------------------------------------------------------------ */
/* The core library's codec-map code defines the same record under the same
 * guard. */
#ifndef VELMOR_OPTS_RECORD
#define VELMOR_OPTS_RECORD
#define OPTS_MAX_SEPARATORS 10
#define OPTS_MAX_LETTERS 100

/* An option table, in the caller's storage (usually on the stack). */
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

/* The table's address on success (as an integer wide enough for it), or a
 * negative code. */
VELMOR_EXPORT intptr_t initOPTS(OPTS *table, const char *letters, char prefix, char assignment,
                                const char *separators, int allow_repeat, char reserved);
/* Command-line style: '-a:1 -b:2'. */
VELMOR_EXPORT intptr_t initOPTS_L1(OPTS *table, const char *letters);
/* Parameter lists: 'a=1,b=2'. */
VELMOR_EXPORT intptr_t initOPTS_L2(OPTS *table, const char *letters);
VELMOR_EXPORT int32_t reinitOPTS(OPTS *table);
VELMOR_EXPORT int32_t getnextopt(OPTS *table, const char *position, char *letter_out,
                                 char **position_out);
VELMOR_EXPORT int32_t vallen(OPTS *table, const char *position, char **end_out);
VELMOR_EXPORT int32_t copyval(OPTS *table, const char *position, char *buffer, int32_t maximum,
                              char **end_out);
VELMOR_EXPORT int32_t noptsfound(OPTS *table, const char *string);
VELMOR_EXPORT int32_t allocOPTStable(OPTS *table, int32_t count);
VELMOR_EXPORT int32_t buildoptstable(OPTS *table, const char *string, char ***names_out,
                                     char ***values_out);
VELMOR_EXPORT int32_t freeOPTStable(OPTS *table);
VELMOR_EXPORT int32_t freeOPTbufs(OPTS *table);
VELMOR_EXPORT int32_t freeOPTS(OPTS *table);
/* A new text (the caller frees it): name, name separator, value, entry
 * separator for each entry, without the last character. Null separators mean
 * "=" and tab. Null for a count of 0. */
VELMOR_EXPORT char *gettabbedoptsstr(char **names, char **values, int32_t count,
                                     const char *name_separator, const char *entry_separator);

/* ------------------------------------------------------------------------ */
/* Codec map (the rest of it is in velmor.h) and codec libraries             */
/* ------------------------------------------------------------------------ */
VELMOR_EXPORT int32_t addCodecToCodecMap(CodecMap *map, const char *uid, const char *codec,
                                         const char *library, const char *fourth);
VELMOR_EXPORT int32_t loadCodecMapFile(CodecMap *map, const char *path);
VELMOR_EXPORT const char *getLibForUID(const CodecMap *map, const char *uid);
VELMOR_EXPORT const char *getUIDForName(const CodecMap *map, const char *codec);
VELMOR_EXPORT const char *getLibForName(const CodecMap *map, const char *codec);

/* 1-based position of the registered codec library of that name, or 0. */
VELMOR_EXPORT int32_t isLibraryLoaded(const AppData *app, const char *library);

/* Loads a shared library (dlopen: a name with a '/' is a path, a bare name is
 * searched by the system's loader) and looks a function up. Null when either
 * fails; a library loaded for it is then closed again. */
VELMOR_EXPORT void *getDynLibFunc(const char *library, const char *function, void **handle_out);
/* The same with a status: 0 found, 1 library not loaded, 2 function missing. */
VELMOR_EXPORT int32_t loadDynLibFunc(const char *library, const char *function,
                                     void **handle_out, void **function_out);
VELMOR_EXPORT void freeDynLib(void *handle);

/* Two parallel lists of texts, owned by the list. */
typedef struct DynLibList {
    int32_t count;
    char **first;
    char **second;
} DynLibList;

VELMOR_EXPORT void initDynLibList(DynLibList *list);
VELMOR_EXPORT void freeDynLibList(DynLibList *list);
VELMOR_EXPORT int32_t addDynLibToList(DynLibList *list, const char *first, const char *second);

/* Lists of registered codecs and codec libraries in registration order, of
 * the shape the AppData holds its libraries in (a 16-bit count and an array
 * of pointers). */
typedef struct CodecList {
    uint16_t count;
    CodecDescriptor **codecs;
} CodecList;

typedef struct CodecLibraryList {
    uint16_t count;
    CodecLibraryDescriptor **libraries;
} CodecLibraryList;

/* The latest registered codec for the UID and coder flag, or null. */
VELMOR_EXPORT CodecDescriptor *get_codec(const CodecList *list, const char *uid,
                                         uint16_t is_coder);
/* The latest registered codec library of that name, or null. */
VELMOR_EXPORT CodecLibraryDescriptor *get_codeclib(const CodecLibraryList *list,
                                                   const char *name);

/* ------------------------------------------------------------------------ */
/* Codec parameters                                                          */
/* ------------------------------------------------------------------------ */
/* 0, or -1 when no registered codec library of that name has a private record. */
VELMOR_EXPORT int32_t passCmdlineParametersToCodec(AppData *app, const char *codec,
                                                   const char *parameters);
/* 0; -2 a value holds no number; -3 a number outside its accepted values. */
VELMOR_EXPORT int32_t setPNGPrivate(PNGPrivate *settings, const char *parameters);
/* A new text "m=..\tf=..\tc=..\ti=.." (the caller frees it). */
VELMOR_EXPORT char *getPNGOptStr(const PNGPrivate *settings, const char *name_separator,
                                 const char *entry_separator);

/* ------------------------------------------------------------------------ */
/* Frame files and PGM files                                                 */
/* ------------------------------------------------------------------------ */
VELMOR_EXPORT int32_t saveCodedFrameInFile(const FrameBuffer *frame, const char *path);
VELMOR_EXPORT int32_t loadCodedFragmentFromFile(KernelPrivate *handle, const char *path,
                                                CodedFragment *fragment);
/* Size of the file in bytes; -1 it cannot be opened (or is no regular file),
 * -2 its end cannot be reached. */
VELMOR_EXPORT int64_t get_file_length(const char *path);

/* PGM ("P5") with rows before columns and 16-bit samples least significant
 * byte first: the form the external lossless JPEG programs exchange. */
VELMOR_EXPORT int32_t saveFrameInPGM(const ImageDescription *image, const FrameBuffer *frame,
                                     const char *path, void *work, int32_t work_size);
VELMOR_EXPORT int32_t loadFrameFromPGMFile(const ImageDescription *image, FrameBuffer *frame,
                                           const char *path);
VELMOR_EXPORT int32_t savePGM(FILE *raw_in, FILE *pgm_out, int32_t bytes_per_sample,
                              int32_t swap, int32_t rows, int32_t samples_per_row,
                              void *row_buffer);
VELMOR_EXPORT int32_t loadPGM(FILE *pgm_in, FILE *raw_out, int32_t bytes_per_sample,
                              int32_t swap, int32_t rows, int32_t samples_per_row,
                              void *row_buffer);

/* The pixel data descriptor of (7FE0,0010), or null. */
VELMOR_EXPORT PixelDataDescriptor *get_ppds(AppData *app, DicomObject *object);
/* The transfer-syntax UID of the pixel data (the object's text), or null. */
VELMOR_EXPORT const char *GetPixelTransferSyntax(AppData *app, DicomObject *object);
/* Length of a DICOM file's pixel data; -1 not importable, 0 no pixel data. */
VELMOR_EXPORT int64_t getDCMFileImageDataLength(AppData *app, const char *path);

/* ------------------------------------------------------------------------ */
/* String lists                                                              */
/* ------------------------------------------------------------------------ */
typedef struct StringList {
    int32_t count;
    char **strings; /* copies owned by the list */
} StringList;

VELMOR_EXPORT void initStringList(StringList *list);
VELMOR_EXPORT int32_t addStringToList(StringList *list, const char *text);
VELMOR_EXPORT void freeStringList(StringList *list);

/* ------------------------------------------------------------------------ */
/* Statistics lines                                                          */
/* ------------------------------------------------------------------------ */
typedef struct Statistics {
    const char *text1, *text2, *text3, *text4; /* the caller's */
    int32_t long1, long2, long3, long4;        /* default -1 */
    float float1, float2;                      /* default -1.0 */
    int32_t int1, int2, int3, int4;            /* default -1 */
    const char *text5;                         /* the caller's */
    char *line;                                /* owned; made by getStatisticsStr */
} Statistics;

VELMOR_EXPORT void initStatistics(Statistics *record);
/* The record as one tab-separated line ending in a line feed (owned by the
 * record), or the constant "STAT error" when text 1 or 2 is missing. */
VELMOR_EXPORT const char *getStatisticsStr(Statistics *record);
VELMOR_EXPORT void freeStatistics(Statistics *record);

/* ------------------------------------------------------------------------ */
/* Numbered temporary names: "~~0000~~.tmp" ...                              */
/* ------------------------------------------------------------------------ */
#define MTN_NAME_SIZE 13
#define MTN_MAX_NAMES 10000

/* A block of n names of 13 bytes; null for n outside 1..10000 or no memory. */
VELMOR_EXPORT char *MTN_Init(int32_t n);
VELMOR_EXPORT char *MTN_GetEntryN(char *table, int32_t i);
VELMOR_EXPORT void MTN_Free(char *table);

/* ------------------------------------------------------------------------ */
/* Chronometer: wall-clock milliseconds from a monotonic clock               */
/* ------------------------------------------------------------------------ */
typedef struct Chronometer {
    int32_t start;       /* tick at the last start, ms */
    int32_t accumulated; /* ms of the runs before */
    int32_t initialised;
    int32_t running;
} Chronometer;

VELMOR_EXPORT void CHRONO_init(Chronometer *chrono);
VELMOR_EXPORT void CHRONO_start(Chronometer *chrono);
VELMOR_EXPORT void CHRONO_stop(Chronometer *chrono);
VELMOR_EXPORT float CHRONO_read(Chronometer *chrono);
VELMOR_EXPORT float CHRONO_restart(Chronometer *chrono);
VELMOR_EXPORT void CHRONO_warn(const char *text);

/* ------------------------------------------------------------------------ */
/* Directory walk (the rest of it is in velmor.h)                            */
/* ------------------------------------------------------------------------ */
#define DIR_ATTRIBUTE_DIRECTORY 0x10u
#define DIR_ATTRIBUTE_NORMAL 0x80u

/* The attribute word of the walk's current entry (0x10 for a directory). */
VELMOR_EXPORT uint32_t dir_getfiletype(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VELMOR1_H */
