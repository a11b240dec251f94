// The stub's decoder driven for a reader other than the stub: the
// decoder's buffers of its own, the record set up for one item and put
// back afterwards, the two routines the decoder calls back (the file write
// and the disk prompt), and the reading of the outcome from the record.
#include "decoder/item_decoding.h"

#include "decoder/decoder.h"
#include "package/bytes.h"
#include "package/format.h"

#include <new>

namespace {

// What the decoder's callbacks need of the decoding in progress.
struct ActiveDecoding {
    ItemInput *input = nullptr;
    const ItemBytesSink *sink = nullptr;
    const ItemProgress *progress = nullptr;
    int64_t lead = 0;       // framing bytes before the stream
    int64_t dataBytes = 0;  // compressed bytes ExtractItem is told of
    int64_t bytesOut = 0;
    bool sinkFailed = false;
};

// The decoder's callbacks are plain routine pointers with no context of
// their own; one item is decoded at a time (its state is the one record),
// so they find that item here, set only while ExtractItem runs.
ActiveDecoding *gActive = nullptr;

// The decoder's three buffers, allocated once for the process and put
// into the record for each item, so that the record's own (the stub's, or
// a test's) are neither used nor disturbed.
struct DecoderBuffers {
    HGLOBAL windowMem, inBufMem, crcTableMem;
    BYTE *window, *inBuf;
    DWORD *crcTable;
};

// The buffers, allocated by InitBuffers on the first call with the record
// put back around it.  Throws std::bad_alloc when an allocation fails (a
// later call tries again).
const DecoderBuffers &Buffers() {
    static const DecoderBuffers buffers = [] {
        const StubRecord saved = gStubRecord;
        const bool ready = InitBuffers();
        const DecoderBuffers made = {gStub.hWindowMem, gStub.hInBufMem, gStub.hCrcTableMem,
                                     gStub.pWindow,    gStub.pInBuf,    gStub.pCrcTable};
        gStubRecord = saved;
        if (!ready) throw std::bad_alloc();
        return made;
    }();
    return buffers;
}

// Compressed bytes of the item the decoder has taken so far: read from the
// input, less what still waits in the input buffer, plus the fill bytes
// handed out past the end of the data.  At the item's end whole bytes of
// the bit buffer go back to the input buffer, fill bytes among them, so
// nInPos may stand below 0: it is taken as signed.
int64_t BytesTaken(int64_t dataBytes) {
    const int64_t read = dataBytes - gStub.lInRemaining;
    return read - ((int64_t)gStub.nInCount - (int64_t)(int32_t)gStub.nInPos) + gPriv.nFillBytes;
}

// pfnFileWrite while an item is decoded: hands the drained window to the
// sink and tells the progress how far the input has got.  Once the sink
// has refused bytes, nothing more goes to it and every drain fails, which
// stops the decoder as a failed write does.
int WINAPI WriteToSink(HFILE, LPCVOID bytes, UINT count) {
    ActiveDecoding &active = *gActive;
    active.bytesOut += count;
    if (*active.sink && !active.sinkFailed && !(*active.sink)((const uint8_t *)bytes, count))
        active.sinkFailed = true;
    if (*active.progress) (*active.progress)(active.lead + BytesTaken(active.dataBytes));
    return active.sinkFailed ? -1 : (int)count;
}

// pfnDiskPrompt while an item is decoded: the current part ran dry, and
// the input's next part, if it has one, goes on.  Where the next byte lies
// comes from the handle's own position, since the decoder's lArchivePos
// counts compressed bytes only, not the framing; the part's handle and
// base become hArchive and lDiskBase, and lArchivePos that position, from
// which the decoder seeks.  A read that runs dry at the end of the input
// (the end of an item read to its end) finds no part: 1, no change.
int WINAPI PromptNextPart(LONG, LONG) {
    const int64_t offset = (int64_t)gStub.lDiskBase + _llseek(gStub.hInput, 0, FILE_CURRENT);
    int64_t base = 0;
    const HFILE next = gActive->input->NextPart(offset, &base);
    if (next == HFILE_ERROR || next == gStub.hInput) return 1;
    gStub.hArchive = next;
    gStub.lDiskBase = (LONG)base;
    gStub.lArchivePos = (LONG)offset;
    return 0;
}

// The record set up for one item with the decoder's own buffers, a fresh
// arena and the callbacks above, and put back as it was when the item is
// done, even when a sink throws.
class RecordForItem {
  public:
    RecordForItem(ActiveDecoding *active, const DecoderBuffers &buffers) : saved_(gStubRecord) {
        gStub.hWindowMem = buffers.windowMem;
        gStub.hInBufMem = buffers.inBufMem;
        gStub.hCrcTableMem = buffers.crcTableMem;
        gStub.pWindow = buffers.window;
        gStub.pInBuf = buffers.inBuf;
        gStub.pCrcTable = buffers.crcTable;
        gStub.nArenaUsers = 0;
        gStub.pArenaFirst = gStub.pArenaLast = gStub.pArenaNext = nullptr;
        gStub.fCancel = 0;
        gStub.bError = 0;
        for (BYTE &flags : gStub.abHeaderFlags) flags = 0;
        gStub.pfnFileWrite = WriteToSink;
        gStub.pfnUpdateScreen = nullptr;
        gPriv.pfnDiskPrompt = PromptNextPart;
        gStub.pMemOut = nullptr;
        gPriv.pMemEnd = nullptr;
        gStub.nOutPos = 0;
        gStub.nInCount = 0;
        gStub.nInPos = 0;
        gPriv.nFillBytes = 0;
        gActive = active;
    }
    // An item that failed leaves its tables in the arena: they go first.
    ~RecordForItem() {
        gActive = nullptr;
        while (gStub.nArenaUsers > 0) ArenaFree(nullptr);
        gStubRecord = saved_;
    }
    RecordForItem(const RecordForItem &) = delete;
    RecordForItem &operator=(const RecordForItem &) = delete;

  private:
    const StubRecord saved_;
};

}  // namespace

ItemDecoding DecodePackageItem(ItemInput &input, const ItemPlace &place, const ItemBytesSink &sink,
                               const ItemProgress &progress) {
    ItemDecoding found;
    found.itemBytes = place.size;
    if (place.size == 0) {
        // ExtractItem reads nothing for an empty item, not even framing.
        found.outcome = ItemDecodingOutcome::Sound;
        return found;
    }
    const bool zip = place.framing == ItemFraming::Zip;
    // The framing as ExtractItem reads it: the room it leaves the stream
    // (negative: none, the item fails before any data) and, in ZIP
    // framing, the stored CRC-32 from the local header's tail.
    int64_t lead = 0, dataBytes = place.size - ITEM_TRAILER_SIZE;
    uint32_t storedCrc = 0;
    if (zip) {
        dataBytes = -1;
        if (place.size >= ZIP_LOCAL_HEADER_SIZE) {
            uint8_t tail[ZIP_HEADER_TAIL_SIZE];
            if (!input.Read(place.offset + ZIP_CRC_AT, tail, sizeof tail)) return found;
            storedCrc = trnx::LoadLe32(tail);
            lead = ZIP_LOCAL_HEADER_SIZE + trnx::LoadLe16(tail + (ZIP_NAME_LENGTH_AT - ZIP_CRC_AT)) +
                   trnx::LoadLe16(tail + (ZIP_EXTRA_LENGTH_AT - ZIP_CRC_AT));
            dataBytes = place.size - lead;
        }
    }
    int64_t base = 0;
    const HFILE handle = input.DecoderHandle(place.offset, &base);
    if (handle == HFILE_ERROR) return found;
    const DecoderBuffers &buffers = Buffers();

    ActiveDecoding active;
    active.input = &input;
    active.sink = &sink;
    active.progress = &progress;
    active.lead = lead;
    active.dataBytes = dataBytes;
    LONG inRemaining;
    {
        RecordForItem record(&active, buffers);
        if (zip) gStub.abHeaderFlags[1] = HF1_ZIP_FRAMING;
        gStub.hArchive = handle;
        gStub.lArchivePos = (LONG)place.offset;
        gStub.lDiskBase = (LONG)base;
        found.result = ExtractItem(handle, 1, (LONG)place.size, nullptr);
        inRemaining = gStub.lInRemaining;
        found.fillBytes = gPriv.nFillBytes;
        if (dataBytes > 0) {
            found.bytesIn = BytesTaken(dataBytes);
            found.crc = gStub.lCrc;
        }
    }
    found.dataBytes = dataBytes > 0 ? dataBytes : 0;
    found.bytesOut = active.bytesOut;

    if (active.sinkFailed) {
        found.outcome = ItemDecodingOutcome::WriteFailed;
    } else if (found.result != DECODE_OK || dataBytes < 0) {
        // A stream that ran dry with every data byte read, and took more
        // fill bytes than a well-formed item can, was cut; anything else
        // breaks the format.
        const bool ranDry = dataBytes >= 0 && inRemaining == 0 && found.fillBytes > FILL_BYTES_MAX;
        found.outcome = ranDry ? ItemDecodingOutcome::CutShort : ItemDecodingOutcome::BadData;
    } else if (found.bytesIn > found.dataBytes) {
        found.outcome = ItemDecodingOutcome::CutShort;
    } else {
        if (place.endByStream && !zip) found.itemBytes = found.bytesIn + ITEM_TRAILER_SIZE;
        if (!zip) {
            uint8_t trailer[ITEM_TRAILER_SIZE];
            if (!input.Read(place.offset + found.itemBytes - ITEM_TRAILER_SIZE, trailer, sizeof trailer))
                return found;
            storedCrc = trnx::LoadLe32(trailer);
        }
        found.storedCrc = storedCrc;
        found.outcome = storedCrc == found.crc ? ItemDecodingOutcome::Sound : ItemDecodingOutcome::CrcMismatch;
    }
    return found;
}
