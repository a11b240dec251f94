/*
 * Writes the script lines that depend on built items: `file` and `folder` lines with '/' turned to
 * '\', a licence's text as chunked script lines, and the "?" fields of a hand-written script
 * filled in. FillScriptSizes walks the script line by line, keeping each line's own ending, and
 * gives each marked `file` line the next item's facts. CountMarkedFileLines runs it against more
 * items than the script could use, to learn how many it takes.
 */
#include "tools/trnx/reference_script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace trnx {

std::string ScriptFileLine(const ScriptItemFacts &facts, const std::string &name) {
    std::string windowsName = name;
    for (char &c : windowsName)
        if (c == '/') c = '\\';
    // 64 bytes hold the widest result: "file ", two 20-digit numbers, 8 hex digits and three
    // spaces make 56 characters, plus the terminator.
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "file %llu %llu %08X ", (unsigned long long)facts.packed,
                  (unsigned long long)facts.unpacked, (unsigned)facts.crc);
    return numbers + windowsName;
}

std::string ScriptFolderLine(const std::string &name) {
    std::string windowsName = name;
    std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
    return "folder " + windowsName;
}

// A script line is at most 1024 bytes; "licence-more " and a chunk of
// this many bytes leave room.
static const size_t kLicenceChunk = 1000;

std::vector<std::string> LicenceLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // An empty text gives no lines, and a final "\n" adds no empty line, since start then equals
    // the size and the loop stops.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        const char *keyword = "licence-line";
        size_t at = 0;
        // The do-while emits a line even for an empty one, as a bare "licence-line"; a 2500-byte
        // ASCII line gives licence-line with 1000 bytes, then licence-more with 1000 and
        // licence-more with 500.
        do {
            size_t n = std::min(kLicenceChunk, line.size() - at);
            // Back off to a character's first byte.
            while (at + n < line.size() && n > 0 && ((unsigned char)line[at + n] & 0xC0) == 0x80) --n;
            std::string chunk = line.substr(at, n);
            lines.push_back(chunk.empty() ? std::string(keyword) : std::string(keyword) + " " + chunk);
            at += n;
            keyword = "licence-more";
        } while (at < line.size());
    }
    return lines;
}

size_t CountMarkedFileLines(const std::string &script) {
    // Completing the script against an endless supply of items counts them.
    std::vector<ScriptItemFacts> plenty(std::count(script.begin(), script.end(), '\n') + 1);
    size_t marked = 0;
    FillScriptSizes(script, plenty, &marked);
    return marked;
}

std::string FillScriptSizes(const std::string &script, const std::vector<ScriptItemFacts> &items, size_t *filled) {
    std::string out;
    size_t next = 0;
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        size_t stop = end == std::string::npos ? script.size() : end + 1;
        std::string line = script.substr(start, stop - start);
        start = stop;
        // Split off the line's end and its leading blanks.
        std::string ending;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            ending.insert(ending.begin(), line.back());
            line.pop_back();
        }
        std::istringstream words(line);
        std::string keyword, fields[3];
        // Only the first four words are read, and missing ones stay empty, so "?" counts only
        // among the three number fields.
        words >> keyword >> fields[0] >> fields[1] >> fields[2];
        for (char &k : keyword) k = (char)std::tolower((unsigned char)k);
        bool marked = fields[0] == "?" || fields[1] == "?" || fields[2] == "?";
        // A `file` line without "?" consumes no item; once the items run out, later marked lines
        // are copied unchanged.
        if (keyword == "file" && marked && next < items.size()) {
            std::string name;
            // The name is the rest of the line after the third field, leading blanks dropped and
            // inner spaces kept.
            std::getline(words, name);
            size_t first = name.find_first_not_of(" \t");
            name = first == std::string::npos ? "" : name.substr(first);
            const ScriptItemFacts &facts = items[next++];
            char numbers[3][24];
            std::snprintf(numbers[0], sizeof numbers[0], "%llu", (unsigned long long)facts.packed);
            std::snprintf(numbers[1], sizeof numbers[1], "%llu", (unsigned long long)facts.unpacked);
            std::snprintf(numbers[2], sizeof numbers[2], "%08X", (unsigned)facts.crc);
            out += "file";
            // Only "?" fields are replaced: "file ? 10 ? a.txt" with facts 7, 10, 0x1F becomes
            // "file 7 10 0000001F a.txt", its spacing and keyword case normalised.
            for (int k = 0; k < 3; ++k) out += " " + (fields[k] == "?" ? std::string(numbers[k]) : fields[k]);
            out += " " + name + ending;
        } else {
            out += line + ending;
        }
    }
    if (filled) *filled = next;
    return out;
}

}  // namespace trnx
