/*
 * velmor.h - the C interface of the velmor core library.
 *
 * Every program, library and plug-in of the toolkit includes this one header.
 * The records below are shared with callers, who read and fill their public
 * fields directly, so fields keep their order and integer widths. Pointers are
 * host pointers (8 bytes on x86_64): read fields by name and size records with
 * sizeof, never with byte counts.
 *
 * Status codes are 16-bit: 0 for success or found, non-zero otherwise.
 */
#ifndef VELMOR_H
#define VELMOR_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VELMOR_EXPORT __attribute__((visibility("default")))
#define VELMOR_NORETURN __attribute__((noreturn))
#else
#define VELMOR_EXPORT
#define VELMOR_NORETURN
#endif

/* ------------------------------------------------------------------------ */
/* Value-representation codes (getVR, DOU_defXVRTypeByTags)                  */
/* ------------------------------------------------------------------------ */
enum {
    VR_UNKNOWN = -1, /* tag not in the dictionary */
    VR_AE = 0, VR_AS, VR_AT, VR_CS, VR_DA, VR_DS, VR_DT, VR_FL, VR_FD, VR_IS,
    VR_LO, VR_LT, VR_OB, VR_OW, VR_PN, VR_SH, VR_SL, VR_SQ, VR_SS, VR_ST,
    VR_TM, VR_UI, VR_UL, VR_US,
    VR_RETIRED = 24,       /* retired tag; the real VR is kept for writing */
    VR_US_OR_SS = 25,      /* "US or SS" */
    VR_LUT_DESCRIPTOR = 26, /* "US\US or SS\US" */
    VR_OW_OR_OB = 27,      /* "OW or OB" */
    VR_NONE = 28,          /* items and delimiters */
    VR_NA = 29             /* "na": hidden in listings like -1 and 24 */
};

/* Transfer-syntax codes */
enum {
    TS_IMPLICIT_VR_LITTLE_ENDIAN = 0,
    TS_EXPLICIT_VR_LITTLE_ENDIAN = 1,
    TS_EXPLICIT_VR_BIG_ENDIAN = 2,
    TS_ENCAPSULATED = 3
};

#define VELMOR_UNDEFINED_LENGTH 0xFFFFFFFFu

/* Transfer syntaxes the library knows by name. */
#define UID_IMPLICIT_VR_LITTLE_ENDIAN "1.2.840.10008.1.2"
#define UID_EXPLICIT_VR_LITTLE_ENDIAN "1.2.840.10008.1.2.1"
#define UID_EXPLICIT_VR_BIG_ENDIAN "1.2.840.10008.1.2.2"
/* Our private transfer syntax: each frame one PNG picture (built-in "png" codec). */
#define UID_VELMOR_PNG "2.25.83399215744185303676644241312237196577"
/* Our private transfer syntax for raw Interfile image data (big-endian samples,
 * one piece per frame), decoded by the built-in "interfile" codec. */
#define UID_VELMOR_INTERFILE_RAW "2.25.226306742561759152272475563522454683803"
/* The gzip plug-in's private transfer syntax. */
#define UID_GZIP "6.6.6.6.6.6.6.6.6.1"
/* Lossless JPEG, served by the lossless JPEG plug-in. */
#define UID_JPEG_LOSSLESS_SV1 "1.2.840.10008.1.2.4.70"

/* ------------------------------------------------------------------------ */
/* Records                                                                   */
/* ------------------------------------------------------------------------ */
typedef struct VelmorLog *LogHandle;       /* opaque, from log_start */
typedef struct VelmorAppState VelmorAppState; /* the library's part of AppData */
typedef struct VelmorObjectState VelmorObjectState;
typedef struct VelmorKernelState VelmorKernelState;
typedef struct AbcClass AbcClass;           /* module tables of an object */
typedef struct AbcModule AbcModule;
typedef struct AbcRow AbcRow;
typedef struct VelmorModuleTables VelmorModuleTables;

typedef struct CodecLibraryDescriptor CodecLibraryDescriptor;

/* The application record: one per program, in the caller's storage. */
typedef struct AppData {
    VelmorAppState *state;        /* library's: dictionary, codec registry */
    uint8_t reserved0[24];        /* library's */
    LogHandle log_handle;         /* set by the caller from log_start */
    uint16_t reserved1;
    uint16_t codec_library_count; /* registered codec libraries */
    uint32_t reserved2;
    CodecLibraryDescriptor **codec_libraries; /* in registration order */
    uint8_t reserved3[16];
} AppData;

/* The element record: in the caller's storage, zeroed before each use. */
typedef struct DicomElement {
    void *value;        /* value bytes; for (7FE0,0010) a PixelDataDescriptor */
    uint16_t group;
    uint16_t element;
    uint32_t length;    /* value length in bytes */
    int32_t vr;         /* value-representation code */
    uint32_t reserved;  /* kept 0 */
} DicomElement;

/* A node of an object's element tree, owned by the library. Its head holds
 * the fields of a DicomElement, so a node can be read as one. Items of a
 * sequence are children with tag (FFFE,E000). */
typedef struct ElementNode {
    void *value;
    uint16_t group;
    uint16_t element;
    uint32_t length;
    int32_t vr;
    uint32_t reserved;
    struct ElementNode *next;   /* next sibling */
    struct ElementNode *parent; /* the sequence or item (or root) holding it */
    struct ElementNode *child;  /* first child: items, or an item's elements */
    char vr_text[4];            /* library's: two-letter VR as read, or empty */
    uint32_t flags;             /* library's */
} ElementNode;

/* The library-owned DICOM object behind an IOObject. */
typedef struct DicomObject {
    uint8_t preamble[128];
    ElementNode *root;    /* its first child is the first top-level element */
    ElementNode *current; /* current position of DE_search */
    AbcClass *modules;    /* module tables, made by InitUABCDef */
    VelmorObjectState *state; /* library's */
} DicomObject;

/* Module tables: the object seen through the modules of its IOD. Owned by the
 * library; rows and modules keep their addresses until DoneABCDef (or the
 * object is closed), also across edits and RebindABCDef. */
struct AbcClass {
    VelmorModuleTables *state; /* library's */
    const char *name;          /* class name, as its IOD is named ("NM Image") */
    AbcModule *modules;        /* first module */
};

struct AbcModule {
    const char *key;           /* module table number, or "P.R.I.V.A.T.E" */
    const char *name;          /* module name as the IOD names it */
    void *reserved0;           /* library's */
    void *reserved1;           /* library's */
    AbcModule *next;
    void *reserved2;           /* library's */
    AbcRow *rows;              /* first top-level row */
};

struct AbcRow {
    uint32_t tag;              /* group * 65536 + element; (FFFE,E000) for an item row */
    const char *name;          /* attribute name */
    char type[4];              /* type text: "1", "1C", "2", "2C", "3" or empty */
    const char *text;          /* second text: the description's first sentence */
    const void *reserved0;     /* library's: the row's template */
    ElementNode *node;         /* the element (or item) in the object, or null */
    AbcRow *next;              /* next row of the same list; next item row */
    void *reserved1;           /* library's */
    AbcRow *child;             /* sequence row: first item row; item row: first row inside */
    void *reserved2;           /* library's */
    int16_t in_item;           /* non-zero for rows inside a sequence item */
    void *parent;              /* item row, sequence row, or for a top-level row its AbcModule */
};

/* The input/output record: in the caller's storage, set up by init_IOObject. */
typedef struct IOObject {
    DicomObject *object;          /* null until imported or opened */
    int32_t meta_ts_read;         /* transfer-syntax code of the meta header as read */
    int32_t dataset_ts_read;      /* transfer-syntax code of the data set as read */
    int32_t meta_ts_write;        /* code for writing the meta header, -1 default */
    int32_t dataset_ts_write;     /* code for writing the data set, -1 default */
    char ts_uid[72];              /* transfer-syntax UID read from the file */
    int16_t meta_header;          /* file has (or gets) preamble, "DICM", meta header */
    int16_t copy_pixel_data;      /* write the pixel data */
    uint8_t reserved[16];
} IOObject;

/* The part of the pixel data descriptor that codec operations receive. */
typedef struct ImageDescription {
    uint16_t kind;                /* the ACR-NEMA converter sets 1 */
    char photometric[17];         /* (0028,0004), empty when absent */
    uint16_t word2;               /* the ACR-NEMA converter sets 1 */
    uint16_t rows;
    uint16_t columns;
    uint16_t bits_allocated;
    uint16_t bits_stored;
    uint16_t high_bit;
    uint16_t pixel_representation; /* 0 unsigned, 1 signed */
    uint16_t pixel_padding;         /* (0028,0120), 0 when absent */
    uint16_t frames;                /* number of frames */
} ImageDescription;

/* One piece of pixel data: a native frame or an encapsulated fragment. */
typedef struct PixelPiece {
    uint16_t frame;     /* frame number from 1 */
    uint16_t flag;      /* 0 */
    uint32_t position;  /* position of the bytes in the file */
    uint32_t length;
} PixelPiece;

/* The value of (7FE0,0010): where the pixel bytes lie and what they are.
 * The head is followed by `pieces` entries; `size` is the head plus 12 per
 * piece. */
typedef struct PixelDataDescriptor {
    uint32_t size;
    ImageDescription image;
    uint32_t frame_length;   /* rows x columns x samples x bits allocated / 8 */
    char *file_name;         /* file that holds the pixel bytes */
    uint32_t offset;         /* offset of the pixel bytes in that file */
    uint32_t length;         /* length of the pixel bytes, 0xFFFFFFFF unknown */
    int32_t ts_code;         /* transfer-syntax code of the pixel bytes */
    uint16_t pieces;         /* number of pieces */
    char ts_uid[65];         /* transfer-syntax UID of the pixel bytes */
    /* 1 when 8-bit samples lie in pairs in 16-bit words of the pixel bytes'
     * byte order (pixel data of VR OW): in big endian each pair is swapped. */
    uint8_t word_samples;
    PixelPiece piece[];      /* `pieces` entries */
} PixelDataDescriptor;

#define PIXEL_DESCRIPTOR_HEAD_SIZE 136u
#define PIXEL_DESCRIPTOR_SIZE(pieces) (PIXEL_DESCRIPTOR_HEAD_SIZE + 12u * (uint32_t)(pieces))

typedef struct KernelPrivate KernelPrivate;

/* A frame handed out by GetDecodedFrame or GetCodedFrame, owned by the library. */
typedef struct FrameBuffer {
    int16_t frame_number; /* from 1 */
    uint16_t reserved;
    uint32_t capacity;    /* library's */
    uint32_t length;      /* length of the frame in bytes */
    uint32_t offset;      /* offset of the data in the buffer */
    uint8_t *buffer;
} FrameBuffer;

typedef int16_t (*CodecInitPrivate)(KernelPrivate *handle, ImageDescription *image);
typedef int16_t (*CodecFreePrivate)(KernelPrivate *handle);
typedef int16_t (*CoderProcess)(KernelPrivate *handle);
typedef int16_t (*DecoderProcess)(KernelPrivate *handle, FrameBuffer *frame);

/* The record a codec registers; copied by RegisterCodec. */
typedef struct CodecDescriptor {
    char library[65];
    char kind[65];          /* "coder" or "decoder" */
    char uid[65];           /* transfer-syntax UID served */
    uint16_t is_coder;      /* 1 coder, 0 decoder */
    CodecInitPrivate initPrivate; /* may be null */
    CodecFreePrivate freePrivate; /* may be null */
    union {
        CoderProcess code;    /* a coder's: codes all frames of the handle */
        DecoderProcess decode; /* a decoder's: fills one frame */
    } process;
} CodecDescriptor;

/* The codec handle: owned by the library. */
struct KernelPrivate {
    VelmorKernelState *state;          /* library's */
    PixelDataDescriptor *descriptor;   /* the pixel data of the handle */
    void *reserved;
    CodecDescriptor *codec;            /* chosen codec, null when none serves */
};

typedef int16_t (*CodecLibraryFree)(void *library_private);

/* The record a codec library registers; copied by RegisterCodecLibrary. */
struct CodecLibraryDescriptor {
    char name[65];
    void *library_private;
    CodecLibraryFree free_private;
};

/* The coded data of one frame, handed to PutCodedFragment. */
typedef struct CodedFragment {
    uint16_t frame_number;
    uint16_t flags;
    void *reserved;       /* left null */
    uint32_t length;
    uint32_t capacity;
    uint32_t offset;      /* offset of the data in the buffer */
    uint8_t *buffer;      /* taken over by PutCodedFragment */
} CodedFragment;

/* The private record of the built-in PNG codec library: its settings. */
typedef struct PNGPrivate {
    int16_t mode;              /* 0 */
    int16_t filter_flags;      /* PNG filter flags, default 128 (Paeth) */
    int16_t reserved;          /* 0 */
    int16_t compression_level; /* 0 to 9, default 4 */
    int16_t interlace;         /* 0 or 1, default 0 */
} PNGPrivate;

/* State of the option scanner, in the caller's storage. */
typedef struct Getopt1State {
    int32_t reserved0;
    int32_t optind;       /* index of the next argument */
    int32_t reserved1;
    char *optarg;         /* the current option's argument */
    void *words;          /* library's: arguments with "@<file>" expanded */
    int32_t position;     /* library's */
    int32_t reserved2;
} Getopt1State;

/* 16 opaque bytes filled by gen_stamp and passed to genUID. */
typedef struct UidStamp {
    uint8_t bytes[16];
} UidStamp;

/* ------------------------------------------------------------------------ */
/* Application record and logging                                            */
/* ------------------------------------------------------------------------ */
/* Log levels */
enum { LOG_ERROR = 1, LOG_WARNING = 2, LOG_INFO = 3 };

VELMOR_EXPORT int16_t init_AppData(AppData *app, const char *name, const char *version,
                                   char *version_line);
VELMOR_EXPORT void done_AppData(AppData *app);
/* Why the last failed call that took this record failed (importing an object,
 * loading the tag dictionary, writing an object): the file and what was wrong
 * with it, as one line without a line end; "" when that call succeeded or no
 * call failed. The text is the library's until the next such call. */
VELMOR_EXPORT const char *last_error_AppData(const AppData *app);
VELMOR_EXPORT LogHandle log_start(AppData *app, const char *log_file, const char *version_line,
                                  uint16_t mask, int reserved, int argc, char **argv);
VELMOR_EXPORT void log_mask(LogHandle handle, uint16_t mask);
VELMOR_EXPORT void log_message(LogHandle handle, const char *text, int level);
VELMOR_EXPORT VELMOR_NORETURN void log_abort(LogHandle handle, const char *text);
VELMOR_EXPORT void log_end(LogHandle *handle, AppData *app);

/* ------------------------------------------------------------------------ */
/* Option scanner                                                            */
/* ------------------------------------------------------------------------ */
/* Returned for a letter outside the option string or a missing argument. */
#define GETOPT1_UNKNOWN 0
VELMOR_EXPORT void initgetopt1(Getopt1State *state);
VELMOR_EXPORT int getopt1(Getopt1State *state, int argc, char **argv, const char *options);

/* ------------------------------------------------------------------------ */
/* Tag dictionary                                                            */
/* ------------------------------------------------------------------------ */
VELMOR_EXPORT int16_t InitTagDef(AppData *app, int flags);
VELMOR_EXPORT void DoneTagDef(AppData *app);
VELMOR_EXPORT int16_t getVR(AppData *app, uint32_t tag, int32_t *vr);
VELMOR_EXPORT int16_t getVM(AppData *app, uint32_t tag, int32_t *vm);
VELMOR_EXPORT int16_t getVRandName(AppData *app, uint32_t tag, int32_t *vr, const char **vr_text,
                                   const char **name);
VELMOR_EXPORT int16_t getVRtext(AppData *app, uint32_t tag, int32_t *vr, const char **vr_text);
VELMOR_EXPORT int16_t getCStype(AppData *app, uint32_t tag, const char **type_text);
VELMOR_EXPORT int16_t print_element_value(AppData *app, const ElementNode *node, char *line,
                                          size_t size);
VELMOR_EXPORT int16_t SortCodes(ElementNode *root);
VELMOR_EXPORT int16_t getDICOMdeffilefromenvpath(const char *file_name, char *path, int size);

/* ------------------------------------------------------------------------ */
/* Objects and elements                                                      */
/* ------------------------------------------------------------------------ */
VELMOR_EXPORT void init_IOObject(IOObject *io);
VELMOR_EXPORT int16_t DO_importObjectFromFile(AppData *app, const char *path, IOObject *io);
VELMOR_EXPORT int16_t DO_openObject(IOObject *io);
VELMOR_EXPORT int16_t DO_copyObjectToFile(AppData *app, IOObject *io, const char *path);
VELMOR_EXPORT int16_t DO_closeObject(IOObject *io);
VELMOR_EXPORT int16_t DOU_defXVRTypeByTags(AppData *app, uint16_t group, uint16_t element,
                                           int32_t *vr);
VELMOR_EXPORT int16_t DO_searchForElement(DicomObject *object, DicomElement *element);
VELMOR_EXPORT int16_t DO_addElement(AppData *app, DicomObject *object, DicomElement *element);
VELMOR_EXPORT int16_t DO_deleteElement(AppData *app, DicomObject *object, DicomElement *element);
VELMOR_EXPORT int16_t D_Alloc(DicomElement *element);
VELMOR_EXPORT int16_t D_Free(DicomElement *element);
VELMOR_EXPORT int16_t DE_search(AppData *app, DicomObject *object, ElementNode **cursor,
                                uint16_t group, uint16_t element, int16_t item);
VELMOR_EXPORT int16_t DE_add(AppData *app, DicomObject *object, DicomElement *element);
VELMOR_EXPORT int16_t DE_delete(AppData *app, DicomObject *object, DicomElement *element);

/* Module tables */
VELMOR_EXPORT int16_t InitUABCDef(AppData *app, DicomObject *object, int flags);
VELMOR_EXPORT int16_t RebindABCDef(AppData *app, DicomObject *object);
/* Releases the module tables an object may hold (the object itself stays). */
VELMOR_EXPORT int16_t DoneABCDef(DicomObject *object);
VELMOR_EXPORT int16_t DEF_add(AppData *app, DicomObject *object, AbcRow *item_row, DicomElement *element);
VELMOR_EXPORT int16_t DEF_search(AppData *app, DicomObject *object, AbcRow *item_row, uint16_t group,
                                 uint16_t element, int16_t item);
VELMOR_EXPORT int16_t DEF_delete(AppData *app, DicomObject *object, AbcRow *row);
VELMOR_EXPORT int16_t isSQEmpty(AbcRow *sequence_row);
/* The rows under a sequence row whose element the object lacks (its one item
 * row without element and the rows inside it) are made when first asked for:
 * an object of many items would otherwise hold rows for every attribute of
 * every absent sequence of every item. Makes them (0) unless they are there
 * already (0) or the row is no sequence of the tables (1). Walks that go into
 * a sequence row's child call it first; the rows stay until the tables go. */
VELMOR_EXPORT int16_t ExpandABCRow(AbcRow *sequence_row);

/* ------------------------------------------------------------------------ */
/* UIDs                                                                      */
/* ------------------------------------------------------------------------ */
VELMOR_EXPORT int16_t gen_stamp(AppData *app, DicomObject *object, UidStamp *stamp);
VELMOR_EXPORT int16_t genUID(AppData *app, DicomObject *object, int kind, char *uid,
                             UidStamp *stamp);

/* ------------------------------------------------------------------------ */
/* Codec kernel, built-in codecs and the plug-in protocol                    */
/* ------------------------------------------------------------------------ */
VELMOR_EXPORT int16_t init_kernelprivate(KernelPrivate **handle, AppData *app, IOObject *io,
                                         PixelDataDescriptor *descriptor);
VELMOR_EXPORT int16_t done_kernelprivate(KernelPrivate **handle);
VELMOR_EXPORT int16_t GetDecodedFrame(KernelPrivate *handle, FrameBuffer **frame, int32_t n);
VELMOR_EXPORT int16_t GetCodedFrame(KernelPrivate *handle, FrameBuffer **frame, uint16_t n);
VELMOR_EXPORT int16_t PutCodedFragment(KernelPrivate *handle, CodedFragment *fragment);

VELMOR_EXPORT int16_t native_LibraryInit(AppData *app, const char *parameters);
VELMOR_EXPORT int16_t png_LibraryInit(AppData *app, const char *parameters);
VELMOR_EXPORT int16_t interfile_LibraryInit(AppData *app, const char *parameters);

VELMOR_EXPORT int16_t RegisterCodec(AppData *app, CodecDescriptor *codec);
VELMOR_EXPORT int16_t RegisterCodecLibrary(AppData *app, CodecLibraryDescriptor *library);
VELMOR_EXPORT int16_t SetCoderPrivate(KernelPrivate *handle, void *record);
VELMOR_EXPORT void *GetCoderPrivate(KernelPrivate *handle);
VELMOR_EXPORT int16_t SetDecoderPrivate(KernelPrivate *handle, void *record);
VELMOR_EXPORT void *GetDecoderPrivate(KernelPrivate *handle);
VELMOR_EXPORT void *GetCoderLibraryPrivate(KernelPrivate *handle);
VELMOR_EXPORT void *GetDecoderLibraryPrivate(KernelPrivate *handle);

/* ------------------------------------------------------------------------ */
/* Interfile 3.3 headers                                                     */
/* ------------------------------------------------------------------------ */
/* How the raw frames of UID_VELMOR_INTERFILE_RAW hold their samples: the flag
 * of every piece of such a descriptor. 0 (the default) is samples of the
 * frame's own width in big-endian order; the others are 4- or 8-byte samples
 * that the "interfile" decoder turns into the frame's 16-bit ones (whole
 * numbers within 16 bits only: it fails a frame holding any other value). */
enum {
    INTERFILE_SAMPLES_FRAME_WIDTH = 0,
    INTERFILE_SAMPLES_INT32 = 1,
    INTERFILE_SAMPLES_UINT32 = 2,
    INTERFILE_SAMPLES_FLOAT32 = 3,
    INTERFILE_SAMPLES_FLOAT64 = 4,
    INTERFILE_SAMPLES_LITTLE_ENDIAN = 0x100 /* or-ed with one of the above */
};

/* Kinds of header nodes. */
enum {
    INTERFILE_NODE_HEADER = 0, /* the root: one per header read */
    INTERFILE_NODE_KEY = 1,    /* a line: key and value */
    INTERFILE_NODE_SELECT = 2, /* a line whose value selects one of its branches */
    INTERFILE_NODE_ARRAY = 3,  /* array information: one node per index */
    INTERFILE_NODE_BRANCH = 4  /* the lines that one value of a selecting key governs */
};

typedef struct VelmorInterfileHeader VelmorInterfileHeader;
typedef struct VelmorInterfileState VelmorInterfileState;

/* A node of a header tree, owned by the library. Lines keep the order of the
 * file: a selecting line ("type of data", "process status") is followed by
 * its branches as children, each holding the lines read while its value was
 * the one in force, so a walk of each node before its children meets the
 * lines in file order. */
typedef struct InterfileNode {
    int16_t kind;        /* INTERFILE_NODE_* */
    uint16_t key;        /* index of the key in the definitions (getinterkey); 0 unknown */
    int32_t line;        /* line number in the header, from 1; 0 for other nodes */
    const char *key_text; /* the key as written, without '!' and index; a branch: "" */
    const char *value;   /* the value, trimmed ("" when empty); a branch: the value it serves */
    uint32_t index;      /* an indexed key ("energy window [2]"): its index; else 0 */
    uint32_t reserved;
    struct InterfileNode *next;  /* next sibling */
    struct InterfileNode *child; /* first child: branches of a selecting line, lines of a
                                    branch, top-level lines of the root */
    struct InterfileNode *array; /* an indexed key: a chain of `index` kind-3 nodes */
    VelmorInterfileHeader *header; /* the root's: library's */
} InterfileNode;

/* The Interfile application record: one per program, in the caller's storage. */
typedef struct IAppData {
    LogHandle log_handle;         /* set by the caller after log_start */
    InterfileNode *tree;          /* the header read last: what a header printer walks */
    VelmorInterfileState *state;  /* library's: name, version, key definitions */
} IAppData;

VELMOR_EXPORT int16_t init_IAppData(IAppData *iapp, const char *name, const char *version,
                                    void *reserved);
VELMOR_EXPORT void done_IAppData(IAppData *iapp);
/* Loads the key definitions from "interfile.def" in the definition directory. */
VELMOR_EXPORT int16_t InitINTERFILEdef(IAppData *iapp);
VELMOR_EXPORT void DoneINTERFILEdef(IAppData *iapp);
/* Reads the header at path into a new tree (released with doneinterfile). */
VELMOR_EXPORT int16_t readinterfileheader(IAppData *iapp, InterfileNode **tree, const char *path);
/* Checks the study the tree describes: its image layout and its data file. */
VELMOR_EXPORT int16_t checkinterfileheader(InterfileNode *tree);
/* Fills an empty object with the NM image the header and its data file make. */
VELMOR_EXPORT int16_t QUENBY_compile(AppData *app, DicomObject *object, InterfileNode *tree);
VELMOR_EXPORT void doneinterfile(InterfileNode **tree);
/* The text of a defined key (index from 1), owned by the library; null for
 * another index. */
VELMOR_EXPORT const char *getinterkey(IAppData *iapp, uint16_t key);
/* The image data file of a checked tree, as found beside its header; null
 * before checkinterfileheader succeeded. The text is the tree's. */
VELMOR_EXPORT const char *interfile_data_file(const InterfileNode *tree);
/* Why the last failed Interfile call on the record or a tree read through it
 * failed ("" when none did): the file and what was wrong, the key named as
 * the header spells it. The text is the library's until the next such call. */
VELMOR_EXPORT const char *interfile_error(const IAppData *iapp);

/* ------------------------------------------------------------------------ */
/* Paths and byte order                                                      */
/* ------------------------------------------------------------------------ */
/* The directory part of a path; the text is the library's until the next call.
 * Exported as "dirname" only to C callers of this header: the link symbol is
 * velmor_dirname, so glibc's dirname is never shadowed. */
VELMOR_EXPORT const char *velmor_dirname(const char *path);
#ifndef VELMOR_NO_DIRNAME_MACRO
#define dirname(path) velmor_dirname(path)
#endif
/* A new heap path "directory/name"; the caller frees it. */
VELMOR_EXPORT char *path_concat(const char *directory, const char *name, int flags);
VELMOR_EXPORT int bigendian(void);
VELMOR_EXPORT void swapbytes(void *address, int width);

/* ------------------------------------------------------------------------ */
/* Codec map and codec-library loader; file masks and directory walk         */
/* (the same implementation is exported by velmor1)                          */
/* ------------------------------------------------------------------------ */
/* One line of a codec map: four texts owned by the entry. */
typedef struct CodecMapEntry {
    char *uid;     /* transfer-syntax UID */
    char *codec;   /* codec name */
    char *library; /* plug-in library word, or "builtin" */
    char *fourth;  /* stored, not read by any lookup */
} CodecMapEntry;

/* A codec map, in the caller's storage: set up by initCodecMap. */
typedef struct CodecMap {
    CodecMapEntry **entries; /* in the order they were added */
    int32_t count;
} CodecMap;

VELMOR_EXPORT void initCodecMap(CodecMap *map);
/* Reads "defcodec.map" from the definition directory, then "usrcodec.map";
 * 0, or 2 when the default codec map cannot be read. */
VELMOR_EXPORT int32_t loadCodecMap(CodecMap *map);
/* The codec name of the first entry for the UID (points into the map), or null. */
VELMOR_EXPORT const char *getNameForUID(const CodecMap *map, const char *uid);
VELMOR_EXPORT void freeCodecMap(CodecMap *map);
/* Loads the plug-ins of the first n codec names: 0; 1 a null name; 1000+i no
 * map entry; 2000+i library not loadable or without LibraryInit; 3000+i the
 * same from the directory; 4000+i LibraryInit failed. */
VELMOR_EXPORT int32_t init_DynamicCodecLibraries(AppData *app, const CodecMap *map,
                                                 const char *const *codecs,
                                                 const char *const *parameters, int32_t n,
                                                 const char *directory);

/* Entry types of dir_open */
enum { DIR_FILES = 0, DIR_DIRECTORIES = 1, DIR_ANY = 2 };

/* Next mask from a list of extensions cut up in place: 0, 1 null mask
 * buffer, 2 list exhausted. */
VELMOR_EXPORT int32_t nextfilemask(char *mask, const char *base, char **cursor, char separator);
/* First wanted entry of the directory matching the mask, or null. One walk
 * at a time for the whole library. */
VELMOR_EXPORT const char *dir_open(char *directory, const char *mask, const char *excluded_suffix,
                                   int32_t type);
VELMOR_EXPORT const char *dir_next(void);
VELMOR_EXPORT void dir_close(void);
/* A new text "directory/name" (the caller frees it); one trailing '/' of the
 * directory is removed from the directory text itself, except for the root. */
VELMOR_EXPORT char *dir_concat(char *directory, const char *name);

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
static_assert(sizeof(ImageDescription) == 38, "ImageDescription layout");
static_assert(offsetof(PixelDataDescriptor, image) == 4, "ImageDescription at offset 4");
static_assert(offsetof(ImageDescription, rows) == 0x16, "rows");
static_assert(offsetof(ImageDescription, frames) == 0x24, "frames");
static_assert(sizeof(PixelDataDescriptor) == PIXEL_DESCRIPTOR_HEAD_SIZE, "descriptor head");
static_assert(offsetof(PixelDataDescriptor, piece) == PIXEL_DESCRIPTOR_HEAD_SIZE, "pieces");
static_assert(sizeof(PixelPiece) == 12, "piece");
static_assert(offsetof(ElementNode, value) == offsetof(DicomElement, value) &&
                  offsetof(ElementNode, length) == offsetof(DicomElement, length) &&
                  offsetof(ElementNode, reserved) == offsetof(DicomElement, reserved),
              "a node's head is a DicomElement");
#else
_Static_assert(sizeof(PixelDataDescriptor) == PIXEL_DESCRIPTOR_HEAD_SIZE, "descriptor head");
#endif

#endif /* VELMOR_H */
