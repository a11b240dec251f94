// Decoding one package item with the stub's own decoder (ExtractItem) for
// a reader other than the stub: the package tools, their tests and fuzz
// targets, so that what they accept is exactly what the stub and the
// engines accept.  The decoder keeps all of its state in the stub's global
// record and reaches its output and the next volume through routine
// pointers there; this is the one place outside the stub that sets those
// fields, and it puts the record back as it found it when the item is
// done.
//
// Hosted C++, not part of the stub image (cmake/TrnxSources.cmake,
// TRNX_ITEM_DECODING_SOURCES).  One decoding runs at a time: the decoder's
// state is the one global record, so no sink or input may start another.
#ifndef TRNX_DECODER_ITEM_DECODING_H
#define TRNX_DECODER_ITEM_DECODING_H

#include <cstddef>
#include <cstdint>
#include <functional>

// Where an item's bytes come from: one file, or the parts of a package cut
// into volumes, presented as one run of bytes.  Offsets count from the
// start of that run.
class ItemInput {
  public:
    virtual ~ItemInput() = default;
    // Reads `count` bytes at `offset`; false when they cannot all be read.
    virtual bool Read(int64_t offset, void *buffer, size_t count) = 0;
    // The decoder reads through a file handle of the _lopen family: the
    // handle of the part holding `offset`, positioned there, with the
    // offset of that part's first byte in `*base` (the decoder's
    // lDiskBase); -1 when there is none.
    virtual int DecoderHandle(int64_t offset, int64_t *base) = 0;
    // The decoder's handle ran dry at `offset` while bytes were still
    // wanted: the part that goes on there, as DecoderHandle gives it; -1
    // when no part does (one file has no next part).
    virtual int NextPart(int64_t /*offset*/, int64_t * /*base*/) { return -1; }
};

// The two framings of format.h: a CRC-32 trailer after the stream, or a
// ZIP local header before it.
enum class ItemFraming { Trailer, Zip };

// Where an item lies and how long it is.
struct ItemPlace {
    int64_t offset = 0;  // the item's first byte (its framing's) in the input
    int64_t size = 0;    // its bytes, framing included; with endByStream, the most it may take
    ItemFraming framing = ItemFraming::Trailer;
    // Trailer framing only: the item's length is not known beforehand; it
    // ends 4 bytes after its stream's final block, and `size` is only the
    // room the stream and its trailer may take.
    bool endByStream = false;
};

// How the decoding of one item ended.
enum class ItemDecodingOutcome {
    Sound,        // decoded to its final block, the CRC-32 as stored
    CrcMismatch,  // decoded to its final block, another CRC-32 stored
    BadData,      // the stream (or a framing that leaves no room for it) breaks the format
    CutShort,     // the stream runs past the end of its data: the item was cut
    WriteFailed,  // the sink refused bytes; decoding stopped there
    Unreadable    // no handle at the item's offset, or its framing or stored CRC-32 could not be read
};

// What decoding one item found.  The counts hold whatever the outcome;
// they are 0 when no compressed byte was read.
struct ItemDecoding {
    ItemDecodingOutcome outcome = ItemDecodingOutcome::Unreadable;
    int result = 0;          // ExtractItem's result: 0, or the failed block's code
    int64_t dataBytes = 0;   // compressed bytes the framing leaves for the stream
    int64_t bytesIn = 0;     // compressed bytes the decoder took, fill bytes included
    int64_t bytesOut = 0;    // decoded bytes handed to the sink
    uint32_t crc = 0;        // CRC-32 of the decoded bytes
    uint32_t storedCrc = 0;  // the item's own CRC-32; read only for Sound and CrcMismatch
    uint32_t fillBytes = 0;  // bytes handed out past the end of the data (format.h: each one bits)
    // The item's length in the input, framing included: with endByStream,
    // where its stream ended plus the trailer; else the size it was given.
    int64_t itemBytes = 0;
};

// Receives an item's decoded bytes in order, one window drain at a time;
// false when they could not be stored (the item then ends as WriteFailed).
using ItemBytesSink = std::function<bool(const uint8_t *bytes, size_t count)>;
// Told after each window drain how many bytes of the item, framing before
// the stream included, the decoder has taken so far.
using ItemProgress = std::function<void(int64_t itemBytesTaken)>;

// Decodes the item at `place` of `input` with ExtractItem, as the stub
// would with the framing given, handing the bytes to `sink` (empty: the
// item is decoded only to be checked) and reaching a next part through
// input.NextPart when the current one runs dry.  The framing is read
// through input.Read as well, for the room it leaves the stream and for
// the stored CRC-32, which is taken from its true place: the local header,
// the 4 bytes after the data, or with endByStream the 4 bytes after the
// stream.  A size smaller than its framing ends as BadData without reading
// data; size 0 is an empty item, Sound with nothing decoded.  Throws
// std::bad_alloc when the decoder's buffers cannot be had (they are
// allocated on the first call and kept for the process).
ItemDecoding DecodePackageItem(ItemInput &input, const ItemPlace &place, const ItemBytesSink &sink,
                               const ItemProgress &progress = {});

#endif
