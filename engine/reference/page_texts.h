// Every text the installer's pages and the progress panel's Cancel show, in
// one table, so that a translation replaces this table alone.  Texts are
// UTF-8; "%s" stands for what the routine that uses a text says (the
// product's title, a folder, a size), and '&' marks a control's access key.
#ifndef TRNX_ENGINE_REFERENCE_PAGE_TEXTS_H
#define TRNX_ENGINE_REFERENCE_PAGE_TEXTS_H

#include <stddef.h>

namespace reference_engine {

enum PageTextId {
    TEXT_NEXT,                  // a page's button that goes on to the next page
    TEXT_INSTALL,               // the button that starts the copy
    TEXT_CANCEL,                // every Cancel button
    TEXT_FINISH,                // the final page's button
    TEXT_CANCEL_QUESTION,       // asked before a Cancel takes effect
    TEXT_LICENCE_HEADING,
    TEXT_LICENCE_INTRO,         // %s: the title
    TEXT_LICENCE_ACCEPT,
    TEXT_LICENCE_DECLINE,
    TEXT_FOLDER_HEADING,
    TEXT_FOLDER_INTRO,          // %s: the title
    TEXT_FOLDER_BROWSE,
    TEXT_FOLDER_BROWSE_PROMPT,  // the shell's folder picker's line
    TEXT_SPACE_NEEDED,          // %s: a size
    TEXT_SPACE_FREE,            // %s: a size
    TEXT_SPACE_FREE_UNKNOWN,
    TEXT_FOLDER_NOT_FULL_PATH,  // %s: an example folder
    TEXT_FOLDER_NO_DRIVE,       // %s: the drive
    TEXT_FOLDER_READ_ONLY,      // %s: the drive
    TEXT_FOLDER_NO_SPACE,       // %s: the size missing
    TEXT_FINISH_HEADING,
    TEXT_FINISH_WHERE,          // %s: the title
    TEXT_FINISH_WHAT,           // %u files, %s: their size
    TEXT_FINISH_RUN,            // %s: the program's file name
    TEXT_FINISH_README,         // %s: the readme's file name
    TEXT_BYTES,                 // %u
    TEXT_KB,                    // %s: a number with one decimal
    TEXT_MB,
    TEXT_GB,
    PAGE_TEXT_COUNT
};

// The text of `id`, in UTF-8.
const char *PageText(PageTextId id);

// `bytes` as the pages show a size, into `out` (`room` bytes): bytes below
// a kilobyte, else KB, MB or GB (of 1024) with one decimal.
void FormatSize(unsigned long long bytes, char *out, size_t room);

}  // namespace reference_engine

#endif
