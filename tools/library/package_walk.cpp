// The walk over a package's items in file order: items 1 to 3 where the
// size table puts them, then the engine's items found one after the other,
// named and checked by the script when the script reader knows it.
#include "tools/library/package_reader.h"

#include "package/bytes.h"
#include "package/format.h"

namespace trnx::lib {

namespace {

// The script is kept in memory to learn the items' names; a script that
// names its items is text of a few kilobytes.
constexpr size_t kScriptKeepLimit = 16 << 20;

// Captures the script for the names while passing it on.
class TeeSink : public ItemSink {
  public:
    TeeSink(ItemSink *next, std::vector<uint8_t> *copy) : next_(next), copy_(copy) {}
    bool Write(const uint8_t *bytes, size_t count) override {
        if (copy_->size() + count <= kScriptKeepLimit) copy_->insert(copy_->end(), bytes, bytes + count);
        return !next_ || next_->Write(bytes, count);
    }
    std::string Failure() const override { return next_ ? next_->Failure() : ItemSink::Failure(); }
    bool Keeps() const override { return next_ && next_->Keeps(); }

  private:
    ItemSink *next_;
    std::vector<uint8_t> *copy_;
};

// Items 1 to 3: their size-table entries (the decoded length's: -1, none)
// and the names the stub's own items go by.
struct FirstItem {
    int sizeEntry, decodedEntry;
    const char *name;
};
const FirstItem kFirstItems[FIRST_ENGINE_ITEM - 1] = {{SIZE_SPLASH_ITEM, SIZE_SPLASH_DECODED, "splash.bmp"},
                                                      {SIZE_SCRIPT_ITEM, SIZE_SCRIPT_DECODED, "script"},
                                                      {SIZE_ENGINE_ITEM, -1, "engine.dll"}};

}  // namespace

// One walk's callbacks and where it has got to.
struct PackageReader::WalkState {
    Decode decode;
    const std::function<ItemSink *(const PackageItem &)> &sinkFor;
    const std::function<void(const PackageItem &, const ItemOutcome &)> &done;
    const std::function<void(int64_t)> &progress;
    int64_t at;  // the next item's first byte
    WalkSummary summary;
};

WalkSummary PackageReader::Walk(Decode decode, const std::function<ItemSink *(const PackageItem &)> &sinkFor,
                                const std::function<void(const PackageItem &, const ItemOutcome &)> &done,
                                const std::function<void(int64_t)> &progress) {
    scriptItems_.clear();
    scriptKnown_ = false;
    scriptRead_ = false;
    WalkState walk{decode, sinkFor, done, progress, ItemsOffset(), {}};
    bool going = true;
    for (int index = 1; going && index < FIRST_ENGINE_ITEM; ++index) going = WalkFirstItem(index, walk);
    for (int index = FIRST_ENGINE_ITEM; going && WalkEngineItem(index, walk); ++index) {
    }
    if (scriptKnown_) walk.summary.namedItems = (int)scriptItems_.size();
    return walk.summary;
}

// Gives a read item to the walk's `done` and counts it.
void PackageReader::Deliver(WalkState &walk, const PackageItem &item, const ItemOutcome &outcome) {
    walk.done(item, outcome);
    walk.summary.items++;
}

// Item 1, 2 or 3, where the size table puts it, as the stub reads it.
// False when the walk cannot go on: a size the file cannot hold leaves
// every later item's place unknown.
bool PackageReader::WalkFirstItem(int index, WalkState &walk) {
    const FirstItem &first = kFirstItems[index - 1];
    PackageItem item;
    item.index = index;
    item.offset = walk.at;
    item.size = header_.sizes[first.sizeEntry];
    item.name = first.name;
    if (first.decodedEntry >= 0) item.expectedUnpacked = header_.sizes[first.decodedEntry];
    ItemOutcome outcome;
    if (item.size < 0) {
        outcome.problems.push_back("its size in the size table is negative (" + std::to_string(item.size) + ")");
    } else if (item.size > fileSize_ - walk.at) {
        outcome.problems.push_back(CutShortProblem(item.size, fileSize_ - walk.at));
    }
    if (!outcome.Ok()) {
        Deliver(walk, item, outcome);
        walk.summary.complete = false;
        return false;
    }
    outcome = ReadFirstItem(item, walk);
    AdoptZipName(item);
    walk.at += item.size;
    Deliver(walk, item, outcome);
    if (walk.progress) walk.progress(walk.at - ItemsOffset());
    return true;
}

// Reads an item of 1 to 3 whose size fits the file: decoded when the walk
// decodes everything, and always the script, for the names of the items
// after it; in trailer framing the engine too, whose decoded length
// nothing else gives.  Otherwise only its stored CRC-32 is read.
ItemOutcome PackageReader::ReadFirstItem(PackageItem &item, WalkState &walk) {
    const bool zip = header_.ZipFraming();
    const bool script = item.index == 2;
    if (walk.decode == Decode::Always || script || (!zip && item.index == 3)) {
        NameFromZipHeader(item);
        ItemSink *sink = walk.sinkFor ? walk.sinkFor(item) : nullptr;
        if (!script) return DecodeItem(item, sink, true, walk.progress);
        std::vector<uint8_t> text;
        TeeSink tee(sink, &text);
        ItemOutcome outcome = DecodeItem(item, &tee, true, walk.progress);
        if (outcome.decoded) NameItems(text);
        return outcome;
    }
    ItemOutcome outcome;
    if (item.size == 0) {
        // An empty item occupies nothing, in either framing.
    } else if (zip) {
        ReadZipHeader(item, outcome);
    } else if (item.size >= ITEM_TRAILER_SIZE) {
        item.storedCrc = LoadLe32(
            ReadAt(item.offset + item.size - ITEM_TRAILER_SIZE, ITEM_TRAILER_SIZE, "a CRC-32 trailer").data());
    }
    return outcome;
}

// Item 4 or a later one, at the walk's position; it exists while the file
// has bytes (less a signer's padding) or the script names it, since an
// empty item occupies no bytes and only the script knows of those at the
// very end.  False when the walk ends: no item here, or one whose end is
// unknown (or that would not advance).
bool PackageReader::WalkEngineItem(int index, WalkState &walk) {
    const size_t nth = (size_t)(index - FIRST_ENGINE_ITEM);
    const bool named = nth < scriptItems_.size();
    if (!named && (walk.at >= fileSize_ || IsSignaturePadding(walk.at))) return false;
    PackageItem item;
    item.index = index;
    item.offset = walk.at;
    if (named) item.script = scriptItems_[nth];
    if (named && !item.script->nameMalformed) {
        item.name = item.script->name;
        item.nameKnown = true;
    } else {
        item.name = "item" + std::to_string(index);
    }
    ItemOutcome outcome = ReadEngineItem(item, walk);
    if (item.script) CheckAgainstScript(item, outcome);
    if (item.script && item.script->nameMalformed)
        outcome.problems.push_back("its name in the script, " + item.script->name + ", is not " +
                                   (item.script->nameEncoding == NameEncoding::Utf8 ? "UTF-8" : "in its encoding"));
    AdoptZipName(item);
    // A damaged item's end cannot be trusted, or found at all, from its
    // own bytes; the script's size still tells where the engine looks for
    // the next item.
    if (!outcome.Ok() && item.script && item.script->packed > 0 && item.script->packed <= fileSize_ - walk.at)
        item.size = item.script->packed;
    Deliver(walk, item, outcome);
    if (item.size < 0 || (item.size == 0 && !item.script)) {
        walk.summary.complete = false;
        return false;
    }
    walk.at += item.size;
    if (walk.progress) walk.progress(walk.at - ItemsOffset());
    return true;
}

// Reads an engine item: found by decoding it, except in ZIP framing when
// the walk decodes only where needed, where its local header gives its
// length.  An item the script says is empty occupies no bytes.
ItemOutcome PackageReader::ReadEngineItem(PackageItem &item, WalkState &walk) {
    const bool zip = header_.ZipFraming();
    const int64_t room = fileSize_ - item.offset;
    if (item.script && item.script->packed == 0) {
        item.size = 0;
        ItemSink *sink = walk.decode == Decode::Always && walk.sinkFor ? walk.sinkFor(item) : nullptr;
        return DecodeItem(item, sink, true, walk.progress);
    }
    ItemOutcome outcome;
    if (room <= 0) {
        outcome.problems.push_back("missing: the package ends before it");
    } else if (!zip && room < ITEM_TRAILER_SIZE) {
        outcome.problems.push_back(std::to_string(room) + " stray bytes after the last item, too few for an item");
    } else if (zip && walk.decode == Decode::WhereNeeded) {
        if (ReadZipHeader(item, outcome) == 0) item.size = -1;
        if (item.size > room) {
            outcome.problems.push_back(CutShortProblem(item.size, room));
            item.size = -1;
        }
    } else {
        NameFromZipHeader(item);
        outcome = DecodeItem(item, walk.sinkFor ? walk.sinkFor(item) : nullptr, false, walk.progress);
    }
    return outcome;
}

// Learns the items' names from the decoded script through the script
// reader, and decodes them to UTF-8 from the encoding the reader says the
// script spells them in; a script it does not know leaves the items their
// numbered names.
// Throws PackageReadError when the volumes the script's items need are
// missing or damaged.
void PackageReader::NameItems(const std::vector<uint8_t> &script) {
    scriptItems_.clear();
    scriptFolders_.clear();
    scriptKnown_ = false;
    scriptRead_ = true;
    if (!scriptReader_) return;
    std::optional<ScriptContents> contents = scriptReader_(script);
    if (!contents) return;
    scriptItems_ = std::move(contents->items);
    scriptFolders_ = std::move(contents->folders);
    scriptKnown_ = true;
    // The one place a script's names become UTF-8.
    for (ScriptItem &line : scriptItems_) {
        std::optional<std::string> name = DecodeItemName(line.name, line.nameEncoding);
        line.nameMalformed = !name;
        line.name = name ? *name : EscapedBytes(line.name);
    }
    for (ScriptFolder &line : scriptFolders_) {
        std::optional<std::string> name = DecodeItemName(line.name, line.nameEncoding);
        line.nameMalformed = !name;
        line.name = name ? *name : EscapedBytes(line.name);
    }
    CheckVolumeCount();
}

const std::vector<ScriptItem> &PackageReader::ScriptItems() {
    if (scriptRead_) return scriptItems_;
    scriptRead_ = true;
    if (!scriptReader_) return scriptItems_;
    // The script is item 2, right after the splash; both lie where the
    // size table says.
    int64_t room = fileSize_ - ItemsOffset();
    int64_t splash = header_.sizes[SIZE_SPLASH_ITEM], size = header_.sizes[SIZE_SCRIPT_ITEM];
    if (splash < 0 || size < 0 || splash > room || size > room - splash) return scriptItems_;
    PackageItem item;
    item.index = 2;
    item.offset = ItemsOffset() + splash;
    item.size = size;
    item.name = "script";
    std::vector<uint8_t> text;
    TeeSink tee(nullptr, &text);
    ItemOutcome outcome = DecodeItem(item, &tee, true, {});
    if (outcome.decoded) NameItems(text);
    return scriptItems_;
}

const std::vector<ScriptFolder> &PackageReader::ScriptFolders() {
    ScriptItems();
    return scriptFolders_;
}

}  // namespace trnx::lib
