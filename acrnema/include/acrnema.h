/*
 * acrnema.h - the ACR-NEMA 2.0 library shared by the converter and the Tcl
 * extension: the dictionary loaded from "acr.def" and "acr2.def", the object
 * (element tree, four byte orders, reading, saving with group lengths) and
 * access to elements and dictionary entries as text rows.
 *
 * Records are plain C records that callers read field by field. Statuses are
 * 16-bit: 0 for success or found, 1 for failure or not found (the dictionary
 * loader: 0 or -1). The library keeps process-wide state (the dictionary and
 * the current byte-order type) and is meant for one thread.
 */
#ifndef ACRNEMA_H
#define ACRNEMA_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Value representations and byte orders                                     */
/* ------------------------------------------------------------------------ */
enum {
    ACR_VR_UNKNOWN = -1,
    ACR_VR_BI = 0, /* binary, 16-bit integers */
    ACR_VR_BD = 1, /* binary, one 32-bit number */
    ACR_VR_AT = 2, /* ASCII text */
    ACR_VR_AN = 3  /* ASCII numeric */
};

/*
 * Byte-order types: how 16- and 32-bit numbers lie in a file (H/L the high and
 * low byte of a 16-bit number, B3..B0 the bytes of a 32-bit one):
 *   0: H L, B3 B2 B1 B0 (big endian)     1: L H, B2 B3 B0 B1
 *   2: L H, B0 B1 B2 B3 (little endian)  3: H L, B1 B0 B3 B2
 * -1: not detectable.
 */
enum {
    ACR_ORDER_UNKNOWN = -1,
    ACR_ORDER_BIG = 0,
    ACR_ORDER_WORDS_SWAPPED = 1,
    ACR_ORDER_LITTLE = 2,
    ACR_ORDER_BYTES_SWAPPED = 3
};

/* ------------------------------------------------------------------------ */
/* Dictionary                                                                */
/* ------------------------------------------------------------------------ */
typedef struct AcrDefEntry {
    uint32_t tag;       /* group in the high half, element in the low half */
    int32_t vr;         /* ACR_VR_* index */
    const char *name;
    const char *multiplicity; /* first character 'S' or 'M' */
    const char *text4;  /* kept verbatim */
    const char *text5;  /* kept verbatim */
} AcrDefEntry;

typedef struct AcrDefTable {
    AcrDefEntry *entries;
    int16_t capacity;
    int16_t count;
} AcrDefTable;

int16_t acr_def_load(int16_t flag);
/* selector 1: the main table ("acr.def"), 0: the second table ("acr2.def") */
int16_t acr_def_parse(const char *path, int16_t selector);
void acr_def_free(void);
int32_t acr_vr_index(const char *text);
void acr_def_vr(uint16_t group, uint16_t element, int32_t *vr);
void acr_def_name(uint16_t group, uint16_t element, const char **name);
void acr_def_multiplicity(uint16_t group, uint16_t element, const char **text);
void acr_def_text4(uint16_t group, uint16_t element, const char **text);
void acr_def_text5(uint16_t group, uint16_t element, const char **text);
/* The two tables, read-only, for callers that list them. */
const AcrDefTable *acr_def_main_table(void);
const AcrDefTable *acr_def_second_table(void);
/* The text of the last failed parse ("" after a clean one). */
const char *acr_def_last_error(void);

/* ------------------------------------------------------------------------ */
/* Object                                                                    */
/* ------------------------------------------------------------------------ */
typedef struct AcrElement {
    void *value;         /* owned by the element; null when it has none */
    uint16_t group;
    uint16_t element;
    uint32_t length;     /* value bytes (for a pixel reference: sizeof(AcrPixelRef)) */
    int32_t byte_order;  /* type of the file it was read from; 0 when made from text */
    int32_t vr;          /* ACR_VR_* index */
    /* 1 when the value is an AcrPixelRef made by the reader or the save; an
     * element built by a caller (text editing included) is never taken for one. */
    int32_t pixel_reference;
} AcrElement;

typedef struct AcrNode {
    AcrElement element;
    struct AcrNode *next;
    struct AcrNode *previous;
    struct AcrNode *first_child;
    struct AcrNode *last_child;
    struct AcrNode *parent;
} AcrNode;

#define ACR_PIXEL_FILE_SIZE 256

typedef struct AcrObject {
    AcrNode *root;      /* no element; its children are the top-level elements */
    AcrNode *insert_at; /* where the next appended element goes */
    AcrNode *cursor;    /* where seeking, putting, removing and walking start */
    /* Images (messages, one after the other) in the file the object was read
     * from; only the first is read. 1 for a file of one image, 0 for an object
     * not read from a file. An object read from a file of more than one image
     * is not saved, to any file: it lacks the others. */
    int32_t source_images;
    char source_file[ACR_PIXEL_FILE_SIZE]; /* the file read, "" when not read */
} AcrObject;

typedef struct AcrPixelRef {
    char file[ACR_PIXEL_FILE_SIZE]; /* file holding the pixel bytes */
    int32_t offset;                 /* position of the first pixel byte */
    uint32_t length;                /* number of pixel bytes */
    int16_t bytes_per_sample;       /* (0028,0100) / 8, 2 when absent */
    int32_t byte_order;             /* type of the pixel bytes in that file */
} AcrPixelRef;

int16_t acr_object_new(AcrObject **object);
/* Reads the first image of the file (a warning on the standard error stream
 * names the count when the file holds more). */
int16_t acr_object_read(const char *path, AcrObject **object);
/* Why the last acr_object_read failed: the file and what was wrong with it
 * (missing, a directory, byte order undetectable, cut short at a byte, an
 * undefined length, a name too long), one line without a line end; "" after a
 * read that succeeded. */
const char *acr_read_last_error(void);
/* What the last acr_object_read that succeeded passed over: zero bytes after
 * the last element, which archives add to fill a block, are read as padding
 * (the file, their count and where they start, one line without a line end);
 * "" when there was nothing. Callers print it as a warning or ignore it. */
const char *acr_read_last_warning(void);
int16_t acr_object_append(AcrObject *object, const AcrElement *element);
int16_t acr_object_get(AcrObject *object, AcrElement *element);
int16_t acr_object_seek(AcrObject *object, AcrNode **node, uint16_t group, uint16_t element);
int16_t acr_object_put(AcrObject *object, const AcrElement *element);
int16_t acr_object_remove(AcrObject *object, const AcrElement *element);
void acr_sort(AcrNode *node);
int16_t acr_object_free(AcrObject **object);
void acr_release_node(AcrNode *node);
void *acr_value_alloc(AcrElement *element);

void acr_swap_value(void *bytes, int32_t vr, uint32_t length, int32_t from, int32_t to);
void acr_swap_pairs(void *bytes, uint32_t length);
void acr_swap_halves(void *bytes);
int32_t acr_byte_order(const char *path);
int32_t acr_host_order(void);
int16_t acr_is_acr_nema(const char *path);
int64_t acr_file_length(FILE *stream);

/* Writes in the current byte-order type; the third argument has no effect.
 * Prints nothing: why a save failed is kept for acr_write_last_error. */
int16_t acr_object_write(AcrObject *object, const char *path, int16_t unused);
/* Why the last acr_object_write failed: the file and what was wrong, one line
 * without a line end; "" after a save that succeeded. */
const char *acr_write_last_error(void);

/* ------------------------------------------------------------------------ */
/* Text access                                                               */
/* ------------------------------------------------------------------------ */
typedef struct AcrRow {
    char tag[10];     /* "gggg eeee" */
    const char *name; /* the dictionary's; null when unknown */
    char *value;      /* malloc'ed, the caller frees it; null in dictionary rows */
} AcrRow;

int16_t acr_first_element(AcrObject *object, AcrElement **element);
int16_t acr_next_element(AcrObject *object, AcrElement **element);
/* BI numbers show by the sign the dictionary's text gives their tag: US
 * unsigned, SS signed, "US or SS" by the object's (0028,0103) (unsigned
 * without an object or without that element), others signed. */
int16_t acr_element_text(const AcrElement *element, AcrRow *row);
int16_t acr_object_element_text(const AcrObject *object, const AcrElement *element, AcrRow *row);
/* 1 when the object holds the element of the tag text and its row shows the
 * value text (trailing blanks aside), else 0. */
int16_t acr_element_shows_text(const AcrObject *object, const char *tag_text, const char *value_text);
int16_t acr_delete_text(AcrObject *object, const char *tag_text);
/* A value text equal to what the element's row shows changes nothing and
 * succeeds. Otherwise fails (1, the object unchanged) for a BI text that is
 * not whole numbers of the element's range joined by backslashes (0 to 65535
 * for US, -32768 to 32767 for SS and others, "US or SS" by (0028,0103)), a BD
 * text that is not one whole number of 0 to 4294967295, and a value text for
 * a tag outside the dictionary; prints nothing: the reason is kept for
 * acr_modify_last_error. */
int16_t acr_modify_text(AcrObject *object, const char *tag_text, const char *value_text);
/* Why the last acr_modify_text failed, naming the tag; "" after one that succeeded. */
const char *acr_modify_last_error(void);
int16_t acr_is_multi(const char *tag_text);
int32_t acr_vr_of_text(const char *tag_text);
int32_t acr_def_count(void);
int16_t acr_def_entry_text(int32_t index, AcrRow *row);
int32_t acr_get_type(const char *path);
void acr_set_type(int32_t type);
void acr_print_object(AcrObject *object);
void acr_print_element(const AcrElement *element);

#ifdef __cplusplus
}
#endif

#endif /* ACRNEMA_H */
