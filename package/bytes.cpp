#include "package/bytes.h"

#include <fstream>
#include <iterator>

namespace trnx {

std::vector<uint8_t> ReadWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError("cannot open " + path);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw FileError("cannot read " + path);
    return bytes;
}

void WriteWholeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    out.close();
    if (!out) throw FileError("cannot write " + path);
}

}  // namespace trnx
