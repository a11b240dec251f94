// One item decoded and checked against what the package says of it: its
// framing, the size table or its local header, and the script's line.
// The decoding is the stub's own (decoder/item_decoding.h); this puts its
// outcome in the reader's words.
#include "tools/library/package_reader.h"

#include "decoder/item_decoding.h"
#include "package/bytes.h"
#include "package/format.h"

#include <algorithm>
#include <cstdio>

namespace trnx::lib {

namespace {

// A stream that needs more bytes than it has: past its item's given end,
// or, where the stream itself decides the end, past the end of the file.
std::string StreamPastEndProblem(bool lengthKnown) {
    return lengthKnown ? "the DEFLATE stream runs past the item's end"
                       : "cut short: the DEFLATE stream runs past the end of the file";
}

}  // namespace

// The most bytes an item's sink is given: the smallest decoded length the
// package declares for it (the size table's, the local header's, the
// script's), else kLargestDecodedItem.
int64_t PackageReader::WriteBound(const PackageItem &item) {
    int64_t bound = kLargestDecodedItem;
    for (const std::optional<int64_t> &declared :
         {item.expectedUnpacked, item.zipUnpacked,
          item.script ? std::optional<int64_t>(item.script->unpacked) : std::nullopt})
        if (declared) bound = std::min(bound, std::max<int64_t>(0, *declared));
    return bound;
}

// An item that needs more bytes than the file has after its start.
std::string PackageReader::CutShortProblem(int64_t needed, int64_t room) {
    return "cut short: the item needs " + std::to_string(needed) + " bytes, the file ends " + std::to_string(room) +
           " bytes after its start";
}

// Decodes one item with ExtractItem from the package, as the stub would.
// `lengthKnown`: the item's size is given (items 1 to 3, ZIP framing);
// else the item is trailer-framed and ends 4 bytes after its stream, and
// its size is set here (-1 when its end cannot be found).  Throws
// PackageReadError when the package cannot be read or the sink fails.
ItemOutcome PackageReader::DecodeItem(PackageItem &item, ItemSink *sink, bool lengthKnown,
                                      const std::function<void(int64_t)> &progress) {
    ItemOutcome outcome;
    const bool zip = header_.ZipFraming();
    const bool walked = item.index >= FIRST_ENGINE_ITEM;
    if (lengthKnown && item.size == 0) {
        // An item of size 0 occupies no bytes and decodes to nothing; the
        // stub reads nothing for it, not even a ZIP local header.
        outcome.decoded = true;
        outcome.unpacked = 0;
        if (item.expectedUnpacked && *item.expectedUnpacked != 0)
            outcome.problems.push_back("empty, the size table says it decodes to " +
                                       std::to_string(*item.expectedUnpacked) + " bytes");
        return outcome;
    }
    if (zip) {
        if (ReadZipHeader(item, outcome) == 0) return outcome;
        lengthKnown = true;
    }
    const int64_t room = fileSize_ - item.offset;
    const int64_t itemSize = lengthKnown ? item.size : std::min(room, kLargestPackage);
    if (itemSize > room) {
        outcome.problems.push_back(CutShortProblem(itemSize, room));
        // Its end is not in the file, so nothing after it can be found.
        if (walked) item.size = -1;
        return outcome;
    }
    if (!zip && itemSize > 0 && itemSize < ITEM_TRAILER_SIZE) {
        outcome.problems.push_back("too small for its CRC-32 trailer (" + std::to_string(itemSize) + " bytes)");
        return outcome;
    }

    ItemPlace place;
    place.offset = item.offset;
    place.size = itemSize;
    place.framing = zip ? ItemFraming::Zip : ItemFraming::Trailer;
    place.endByStream = !lengthKnown;
    // A sink gets no more than the item's declared length: a few bytes of
    // DEFLATE data can decode to gigabytes, and nothing that long is the
    // item the package declares.
    const int64_t bound = WriteBound(item);
    int64_t written = 0;
    bool overran = false;
    ItemBytesSink bytes;
    if (sink && !sink->Keeps())
        bytes = [sink](const uint8_t *data, size_t count) { return sink->Write(data, count); };
    else if (sink)
        bytes = [&](const uint8_t *data, size_t count) {
            if ((int64_t)count > bound - written) {
                overran = true;
                return false;
            }
            written += (int64_t)count;
            return sink->Write(data, count);
        };
    ItemProgress taken;
    if (progress) taken = [&](int64_t itemBytes) { progress(item.offset + itemBytes - ItemsOffset()); };
    const ItemDecoding decoding = DecodePackageItem(*input_, place, bytes, taken);

    switch (decoding.outcome) {
    case ItemDecodingOutcome::Unreadable:
        throw PackageReadError("cannot read", path_ + " at offset " + std::to_string(item.offset), false);
    case ItemDecodingOutcome::WriteFailed:
        if (overran) {
            outcome.problems.push_back("decodes to more than the " + std::to_string(bound) + " bytes " +
                                       (bound == kLargestDecodedItem ? "an item can hold" : "the package declares") +
                                       "; stopped there");
            if (!lengthKnown) item.size = -1;
            return outcome;
        }
        throw PackageReadError(sink ? sink->Failure() : "cannot write", item.name, false);
    case ItemDecodingOutcome::BadData:
        outcome.problems.push_back("bad DEFLATE data");
        if (!lengthKnown) item.size = -1;
        return outcome;
    case ItemDecodingOutcome::CutShort:
        outcome.problems.push_back(StreamPastEndProblem(lengthKnown));
        if (!lengthKnown) item.size = -1;
        return outcome;
    case ItemDecodingOutcome::Sound:
    case ItemDecodingOutcome::CrcMismatch:
        break;
    }
    outcome.decoded = true;
    outcome.unpacked = decoding.bytesOut;
    outcome.crc = decoding.crc;
    if (lengthKnown && decoding.bytesIn < decoding.dataBytes)
        outcome.problems.push_back("the DEFLATE stream ends " + std::to_string(decoding.dataBytes - decoding.bytesIn) +
                                   " bytes before the item's end");
    item.size = decoding.itemBytes;
    item.storedCrc = decoding.storedCrc;
    if (decoding.outcome == ItemDecodingOutcome::CrcMismatch)
        outcome.problems.push_back("CRC-32 mismatch: stored " + Hex32(decoding.storedCrc) + ", the data gives " +
                                   Hex32(decoding.crc));
    // Both declared lengths are compared: the size table's is what the
    // stub sizes its buffer by, the local header's what a ZIP reader
    // trusts; an item must agree with each.
    if (item.expectedUnpacked && *item.expectedUnpacked != outcome.unpacked)
        outcome.problems.push_back("decodes to " + std::to_string(outcome.unpacked) + " bytes, the size table says " +
                                   std::to_string(*item.expectedUnpacked));
    if (item.zipUnpacked && *item.zipUnpacked != outcome.unpacked)
        outcome.problems.push_back("decodes to " + std::to_string(outcome.unpacked) +
                                   " bytes, the local header says " + std::to_string(*item.zipUnpacked));
    return outcome;
}

// What the script says of the item against what the item holds; the
// reference engine refuses an item that differs.
void PackageReader::CheckAgainstScript(const PackageItem &item, ItemOutcome &outcome) {
    const ScriptItem &line = *item.script;
    if (item.size >= 0 && item.size != line.packed)
        outcome.problems.push_back("the script gives its size in the package as " + std::to_string(line.packed) +
                                   ", the item has " + std::to_string(item.size) + " bytes");
    int64_t unpacked = outcome.decoded ? outcome.unpacked : item.DeclaredUnpacked().value_or(line.unpacked);
    if (unpacked != line.unpacked)
        outcome.problems.push_back("decodes to " + std::to_string(unpacked) + " bytes, the script says " +
                                   std::to_string(line.unpacked));
    std::optional<uint32_t> crc = outcome.decoded ? std::optional<uint32_t>(outcome.crc) : item.storedCrc;
    if (crc && *crc != line.crc)
        outcome.problems.push_back("CRC-32 " + Hex32(*crc) + ", the script says " + Hex32(line.crc));
}

}  // namespace trnx::lib
