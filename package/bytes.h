// Byte helpers of the native tools: explicit little-endian loads and stores
// (file bytes are never read through a struct), whole-file reads and
// writes, and the text form of a 32-bit value.
#ifndef TRNX_PACKAGE_BYTES_H
#define TRNX_PACKAGE_BYTES_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace trnx {

// A file that cannot be opened, read or written.  `What` says what could
// not be done ("cannot read the description"), `Where` names the file;
// what() is both, as "what: where".
class FileError : public std::runtime_error {
  public:
    FileError(std::string what, std::string where)
        : std::runtime_error(what + ": " + where), what_(std::move(what)), where_(std::move(where)) {}
    const std::string &What() const { return what_; }
    const std::string &Where() const { return where_; }

  private:
    std::string what_, where_;
};

inline uint16_t LoadLe16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t LoadLe32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline void StoreLe16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void StoreLe32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

// The whole file at `path`.  Throws FileError ("cannot read " + `what`,
// `path`) when it cannot be opened or read; `what` says what the file is
// to the user ("the description", "the splash").
std::vector<uint8_t> ReadWholeFile(const std::string &path, const std::string &what = "the file");

// Replaces the file at `path` with `bytes`.  Throws FileError ("cannot
// write " + `what`, `path`) when it cannot be written.
void WriteWholeFile(const std::string &path, const std::vector<uint8_t> &bytes,
                    const std::string &what = "the file");

// `value` as 8 lower-case hexadecimal digits, as CRC-32s are shown.
std::string Hex32(uint32_t value);

// The code points of UTF-8 text; false for a malformed or cut sequence.
// Version strings (UTF-16) and the stub's texts (code page 1252) are both
// made from the code points, so the text a description holds is read once.
bool DecodeUtf8(const std::string &utf8, std::u32string *codes);

}  // namespace trnx

#endif
