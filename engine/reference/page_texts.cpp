// The pages' texts (page_texts.h): English, in the order of PageTextId.
#include "engine/reference/page_texts.h"

#include "engine/reference/format_text.h"


namespace reference_engine {

namespace {

// Each entry sits at the index of its PageTextId, so adding, removing or moving a text means
// changing the enum in the same way.
const char *const kTexts[PAGE_TEXT_COUNT] = {
    "&Next >",
    "&Install",
    "Cancel",
    "&Finish",
    "Cancel the installation?",
    "Licence agreement",
    "Please read the licence agreement of %s. It must be accepted before the installation.",
    "I &accept the agreement",
    "I do &not accept the agreement",
    "Installation folder",
    "%s will be installed in this folder. To install it elsewhere, type another folder or choose Browse.",
    "&Browse...",
    "Choose the folder to install in:",
    "Space needed: %s",
    "Space free on the drive: %s",
    "Space free on the drive: unknown",
    "The folder must be a full path, such as %s.",
    "The drive %s does not exist.",
    "The drive %s cannot be written to.",
    "Not enough space on the drive: %s more is needed.",
    "Installation complete",
    "%s has been installed in:",
    "%u files, %s.",
    "&Start %s",
    "&Show %s",
    "%u bytes",
    "%s KB",
    "%s MB",
    "%s GB",
};

}  // namespace

// An id outside the enum's range gives an empty text instead of reading past the table.
const char *PageText(PageTextId id) { return id >= 0 && id < PAGE_TEXT_COUNT ? kTexts[id] : ""; }

void FormatSize(unsigned long long bytes, char *out, size_t room) {
    static const PageTextId kUnits[] = {TEXT_KB, TEXT_MB, TEXT_GB};
    // Sizes under one KB are shown as a whole count, for example 1000 as "1000 bytes".
    if (bytes < 1024) {
        FormatText(out, room, PageText(TEXT_BYTES), (unsigned)bytes);
        return;
    }
    // In tenths of the unit, rounded, in whole numbers.
    int unit = 0;
    unsigned long long scale = 1024;
    while (unit < 2 && bytes >= scale * 1024) scale *= 1024, ++unit;
    // Adding half the scale rounds to the nearest tenth: (50000000 + 524288) / 1048576 = 48, shown
    // as "4.8 MB".
    unsigned long long tenths = (bytes * 10 + scale / 2) / scale;
    char number[32];
    FormatText(number, sizeof number, "%llu.%u", tenths / 10, (unsigned)(tenths % 10));
    FormatText(out, room, PageText(kUnits[unit]), number);
}

}  // namespace reference_engine
