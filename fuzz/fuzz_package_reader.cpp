// Arbitrary bytes as a whole package, through the package reader that the
// trnx inspect verbs share: the payload offset found behind its marker or
// given, the header, every item decoded and checked, the script's names.
//
// Input layout: byte 0 chooses where the header lies (bit 0 set: at byte
// 0, as with --offset 0; clear: behind the marker in the stub image); the
// rest is the file.  The reader must end every walk, throw nothing but
// PackageReadError, and leave the decoder's arena empty.
#include "decoder/decoder.h"
#include "tools/library/bitmap.h"
#include "tools/library/package_reader.h"
#include "tools/trnx/reference_items.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static char gPath[64];

// Counts decoded bytes; refuses beyond a bound so that a small input that
// inflates to much more ends as a failed write, not a slow run.
class CountingSink : public trnx::lib::ItemSink {
  public:
    bool Write(const uint8_t *, size_t count) override {
        written_ += count;
        return written_ <= (64u << 20);
    }

  private:
    size_t written_ = 0;
};

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    snprintf(gPath, sizeof gPath, "/tmp/trnx-fuzz-package-%d", (int)getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    FILE *file = fopen(gPath, "wb");
    if (!file) abort();
    if (size > 1 && fwrite(data + 1, 1, size - 1, file) != size - 1) abort();
    fclose(file);

    std::optional<int64_t> offset;
    if (data[0] & 1) offset = 0;
    try {
        trnx::lib::PackageReader reader(gPath, offset);
        reader.SetScriptItemsReader(trnx::ReferenceScriptItems);
        (void)reader.HeaderProblems();
        for (const trnx::lib::ScriptItem &line : reader.ScriptItems()) (void)trnx::lib::IsSafeItemName(line.name);
        CountingSink sink;
        std::vector<uint8_t> splash;
        reader.Walk(
            trnx::lib::PackageReader::Decode::Always, [&](const trnx::lib::PackageItem &) { return &sink; },
            [&](const trnx::lib::PackageItem &item, const trnx::lib::ItemOutcome &outcome) {
                if (item.index > 3 && item.size < 0 && outcome.Ok()) abort();  // an end unknown is damage
                (void)trnx::lib::IsSafeItemName(item.zipName);
            });
        // The same package listed, which decodes only what the walk needs.
        reader.Walk(trnx::lib::PackageReader::Decode::WhereNeeded, {}, [](const trnx::lib::PackageItem &, const trnx::lib::ItemOutcome &) {});
    } catch (const trnx::lib::PackageReadError &) {
    }
    if (gStub.nArenaUsers != 0) abort();
    std::vector<uint8_t> dib(data, data + size);
    (void)trnx::lib::BitmapFile(dib);
    return 0;
}
