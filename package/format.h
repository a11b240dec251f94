// The package format: every number that the stub, the engines and the tools
// must agree on to read or write a package.  A package is the stub image,
// then at the payload offset the package header, then the items one after
// the other:
//
//   stub image   ends with its length stored behind the payload marker
//   header       PACKAGE_HEADER_FIXED_SIZE bytes, then the strings block
//   item 1       the splash bitmap (packed, without its file header)
//   item 2       the installation script
//   item 3       the engine library
//   item 4...    the engine's own items
//
// Each item is one raw DEFLATE stream in trailer or ZIP framing (header flag
// byte 1, HF1_ZIP_FRAMING); an item of size 0 is empty and decodes to
// nothing.  Every multi-byte number is little-endian.
//
// Plain macros: the freestanding stub, the engines and the tools all
// include this header.
#ifndef TRNX_PACKAGE_FORMAT_H
#define TRNX_PACKAGE_FORMAT_H

// --- The payload marker ----------------------------------------------------

// The four bytes that directly precede the stub's payload-offset word in
// the image, so that the build and the package writer find the word without
// a symbol table.  They occur exactly once in a stub image.
#define PAYLOAD_MARKER_BYTES {0xA4, 0xE7, 0x9D, 0x72}
#define PAYLOAD_MARKER_SIZE 4
#define PAYLOAD_OFFSET_WORD_SIZE 4   // the image's length, a 32-bit word

// --- The package header ----------------------------------------------------

// Offsets of the header's fields from the payload offset.
#define HEADER_RESERVED_AT 0         //  1 byte, 0
#define HEADER_FLAGS_AT 1            //  4 flag bytes, see HF* below
#define HEADER_COLORS_AT 5           // 12 bytes: 6 x i16, start r,g,b; change r,g,b
#define HEADER_EXTRA_AT 17           //  8 bytes passed to the engine unread
#define HEADER_SIZES_AT 25           // 64 bytes: the size table, 16 x i32
#define HEADER_CHARSET_AT 89         //  1 byte: the splash font's character set
#define HEADER_POINT_SIZE_AT 90      //  1 byte: its size in points
#define HEADER_STRINGS_LENGTH_AT 91  //  1 byte: length of the strings block
#define PACKAGE_HEADER_FIXED_SIZE 92 // the strings block follows here

#define HEADER_FLAG_BYTES 4
#define HEADER_COLORS 6
#define HEADER_EXTRA_BYTES 8
#define HEADER_SIZES 16

// The strings block: face name, title and text, each NUL-ended.  Its length
// is counted in one byte.
#define HEADER_STRINGS_MAX 255

static_assert(HEADER_FLAGS_AT == HEADER_RESERVED_AT + 1, "flags follow the reserved byte");
static_assert(HEADER_COLORS_AT == HEADER_FLAGS_AT + HEADER_FLAG_BYTES, "colours follow the flags");
static_assert(HEADER_EXTRA_AT == HEADER_COLORS_AT + 2 * HEADER_COLORS, "extra bytes follow the colours");
static_assert(HEADER_SIZES_AT == HEADER_EXTRA_AT + HEADER_EXTRA_BYTES, "the size table follows the extra bytes");
static_assert(HEADER_CHARSET_AT == HEADER_SIZES_AT + 4 * HEADER_SIZES, "the font follows the size table");
static_assert(HEADER_POINT_SIZE_AT == HEADER_CHARSET_AT + 1, "point size follows the character set");
static_assert(HEADER_STRINGS_LENGTH_AT == HEADER_POINT_SIZE_AT + 1, "strings length follows the point size");
static_assert(PACKAGE_HEADER_FIXED_SIZE == HEADER_STRINGS_LENGTH_AT + 1, "the strings block ends the header");

// The extra bytes belong to the engine.  The reference engine and trnx read
// the first four as the volume size of a package cut into volumes
// (trnx build --volume-size): the first volume, the package file itself,
// holds the stub image, the header and items 1 to 3 (what the stub reads
// before an engine can bring another volume); items 4 and on follow in
// NAME.002, NAME.003, ... beside it (NAME: the package's name without its
// extension), each EXTRA_VOLUME_SIZE bytes but the last, cut at any byte.
// 0: the package is one file.
#define EXTRA_VOLUME_SIZE_AT 0       //  4 bytes, little-endian, within the extra bytes
#define VOLUME_FIRST_NUMBER 2        // the first volume after the package file: NAME.002
#define VOLUME_NUMBER_DIGITS 3       // .002 ... .999, then .1000 and on

// Header flag bits, by flag byte: HFn_* is a bit of flag byte n.
#define HF0_PLACEMENT_MASK 0x03      // placement mode of the background, 0..3
#define HF0_FRAMED 0x08              // captioned, framed background
#define HF1_ZIP_FRAMING 0x01         // items carry ZIP local headers
#define HF1_NO_GRADIENT 0x10         // no gradient bands on the background
#define HF2_COUNT_BYTES 0x01         // flushed bytes also count in lCountedBytes
#define HF3_SHOW_BACKGROUND 0x40     // show the background at once, as /M4

// The bits of each flag byte that the stub reads.  The others belong to
// the engine, which finds all four bytes in abHeaderFlags as they were.
#define HF0_STUB_BITS (HF0_PLACEMENT_MASK | HF0_FRAMED)
#define HF1_STUB_BITS (HF1_ZIP_FRAMING | HF1_NO_GRADIENT)
#define HF2_STUB_BITS HF2_COUNT_BYTES
#define HF3_STUB_BITS HF3_SHOW_BACKGROUND

// Placement modes of the background (flag byte 0 & HF0_PLACEMENT_MASK).
#define PLACEMENT_MAXIMISED 0        // the whole screen, maximised when shown
#define PLACEMENT_TOP_THREE_QUARTERS 1 // full width, the top three quarters
#define PLACEMENT_FULL_SCREEN 2      // the whole screen, not maximised
#define PLACEMENT_AS_CREATED 3       // where and as large as the system made it

// Entries of the size table.  Entries 3 to 12 belong to the engine: by
// convention they hold the sizes of items 4 to 13.
#define SIZE_SCRIPT_DECODED 0        // the script's decoded length
#define SIZE_SCRIPT_ITEM 1           // item 2 as stored
#define SIZE_ENGINE_ITEM 2           // item 3 as stored
#define SIZE_FIRST_ENGINE_ENTRY 3    // item 4 as stored
#define SIZE_LAST_ENGINE_ENTRY 12    // item 13 as stored
#define SIZE_ARCHIVE_EXPECTED 13     // the package's length, or 0: no check
#define SIZE_SPLASH_ITEM 14          // item 1 as stored
#define SIZE_SPLASH_DECODED 15       // the splash bitmap's decoded length

#define FIRST_ENGINE_ITEM 4          // items from here on are the engine's
#define ENGINE_SIZE_ENTRIES (SIZE_LAST_ENGINE_ENTRY - SIZE_FIRST_ENGINE_ENTRY + 1)
static_assert(SIZE_SPLASH_DECODED == HEADER_SIZES - 1, "the size table has 16 entries");

// --- Item framing ----------------------------------------------------------

// Trailer framing: the stream, then the CRC-32 of the decoded bytes.
#define ITEM_TRAILER_SIZE 4

// ZIP framing: a local file header, the name and the extra field, then the
// stream.  Offsets within the local header:
#define ZIP_SIGNATURE_AT 0           // 4 bytes: ZIP_LOCAL_SIGNATURE
#define ZIP_VERSION_AT 4             // 2 bytes: version needed
#define ZIP_FLAGS_AT 6               // 2 bytes: general purpose flags
#define ZIP_METHOD_AT 8              // 2 bytes: compression method
#define ZIP_TIME_AT 10               // 2 bytes: modification time
#define ZIP_DATE_AT 12               // 2 bytes: modification date
#define ZIP_CRC_AT 14                // 4 bytes: CRC-32 of the decoded bytes
#define ZIP_PACKED_SIZE_AT 18        // 4 bytes: the stream's length
#define ZIP_SIZE_AT 22               // 4 bytes: the decoded length
#define ZIP_NAME_LENGTH_AT 26        // 2 bytes
#define ZIP_EXTRA_LENGTH_AT 28       // 2 bytes
#define ZIP_LOCAL_HEADER_SIZE 30     // the name follows here

#define ZIP_LOCAL_SIGNATURE 0x04034b50u  // "PK\3\4"
#define ZIP_VERSION_DEFLATE 20           // 2.0, the first with deflate
#define ZIP_METHOD_DEFLATE 8
#define ZIP_FLAG_UTF8_NAME 0x0800u       // general-purpose bit 11: the name is UTF-8

// The stub reads only the tail of the local header, from the CRC-32 to the
// extra-field length, and trusts the item size for the rest.
#define ZIP_HEADER_TAIL_SIZE (ZIP_LOCAL_HEADER_SIZE - ZIP_CRC_AT)

static_assert(ZIP_CRC_AT == ZIP_DATE_AT + 2, "the CRC-32 follows the date");
static_assert(ZIP_PACKED_SIZE_AT == ZIP_CRC_AT + 4, "sizes follow the CRC-32");
static_assert(ZIP_SIZE_AT == ZIP_PACKED_SIZE_AT + 4, "the decoded size follows the packed size");
static_assert(ZIP_NAME_LENGTH_AT == ZIP_SIZE_AT + 4, "lengths follow the sizes");
static_assert(ZIP_LOCAL_HEADER_SIZE == ZIP_EXTRA_LENGTH_AT + 2, "the name follows the lengths");

#endif
