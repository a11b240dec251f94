// trnx-make-package: builds a package from a stub image, a splash bitmap,
// a script and an engine library, with the package writer.
//
//   trnx-make-package --stub STUB.EXE --splash SPLASH.BMP --script SCRIPT
//                     --engine ENGINE.DLL [options] -o PACKAGE.EXE
//
// Options:
//   --item FILE            append an item for the engine (items 4 and on)
//   --zip                  ZIP framing for every item (default: trailer)
//   --level N              compression level 1..12 (default 9)
//   --title TEXT, --text TEXT, --font FACE, --point-size N, --charset N
//   --flags B0,B1,B2,B3    the four header flag bytes, hexadecimal
//   --colors R,G,B,DR,DG,DB  gradient start and change
//   --check-size[=DELTA]   store the package length (+ DELTA) as the
//                          expected archive size
//   --break-crc N          store a wrong CRC for item N (1-based), for tests
//
// Lines "file ? ? ? NAME" of the script are completed with the sizes and
// CRC-32 of the items, in order, as the reference engine needs them.
#include "package/bytes.h"
#include "package/format.h"
#include "package/package_writer.h"
#include "tools/trnx/reference_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Usage(const char *message) {
    std::fprintf(stderr, "trnx-make-package: %s\n(see the comment at the top of tools/make_package.cpp)\n", message);
    std::exit(2);
}

std::vector<long> NumberList(const std::string &text, int base) {
    std::vector<long> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) out.push_back(std::strtol(part.c_str(), nullptr, base));
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    trnx::PackageContents contents;
    std::string stub, output;
    bool checkSize = false;
    long sizeDelta = 0;
    int breakCrc = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage(("missing value after " + a).c_str());
            return argv[++i];
        };
        try {
            if (a == "--stub") stub = value();
            else if (a == "--splash") contents.splash = trnx::ReadWholeFile(value());
            else if (a == "--script") contents.script = trnx::ReadWholeFile(value());
            else if (a == "--engine") contents.engine = trnx::ReadWholeFile(value());
            else if (a == "--item") contents.extraItems.push_back(trnx::ReadWholeFile(value()));
            else if (a == "--zip") contents.framing = trnx::Framing::Zip;
            else if (a == "--level") contents.level = std::atoi(value().c_str());
            else if (a == "--title") contents.title = value();
            else if (a == "--text") contents.text = value();
            else if (a == "--font") contents.faceName = value();
            else if (a == "--point-size") contents.pointSize = (uint8_t)std::atoi(value().c_str());
            else if (a == "--charset") contents.charSet = (uint8_t)std::atoi(value().c_str());
            else if (a == "--flags") {
                std::vector<long> f = NumberList(value(), 16);
                if (f.size() != 4) Usage("--flags needs four bytes");
                for (int k = 0; k < 4; ++k) contents.headerFlags[k] = (uint8_t)f[k];
            } else if (a == "--colors") {
                std::vector<long> c = NumberList(value(), 10);
                if (c.size() != 6) Usage("--colors needs six numbers");
                for (int k = 0; k < 6; ++k) contents.colors[k] = (int16_t)c[k];
            } else if (a == "--check-size") checkSize = true;
            else if (a.rfind("--check-size=", 0) == 0) {
                checkSize = true;
                sizeDelta = std::atol(a.c_str() + 13);
            } else if (a == "--break-crc") breakCrc = std::atoi(value().c_str());
            else if (a == "-o") output = value();
            else Usage(("unknown option " + a).c_str());
        } catch (const trnx::FileError &e) {
            std::fprintf(stderr, "trnx-make-package: %s\n", e.what());
            return 1;
        }
    }
    if (stub.empty() || output.empty()) Usage("--stub and -o are required");
    try {
        contents.checkArchiveSize = checkSize;
        std::vector<trnx::ScriptItemFacts> facts;
        for (size_t i = 0; i < contents.extraItems.size(); ++i) {
            const std::vector<uint8_t> &data = contents.extraItems[i];
            trnx::ScriptItemFacts f;
            f.packed = trnx::EncodeItem(data, contents.framing, contents.level, "item" + std::to_string(i + 4)).size();
            f.unpacked = data.size();
            f.crc = data.empty() ? 0 : trnx::PackageCrc32(data);
            facts.push_back(f);
        }
        std::string script = trnx::FillScriptSizes(std::string(contents.script.begin(), contents.script.end()), facts);
        contents.script.assign(script.begin(), script.end());
        trnx::PackageLayout layout;
        std::vector<uint8_t> package = trnx::BuildPackage(trnx::ReadWholeFile(stub), contents, &layout);
        if (checkSize && sizeDelta) {
            size_t field = layout.payloadOffset + HEADER_SIZES_AT + 4 * SIZE_ARCHIVE_EXPECTED;
            trnx::StoreLe32(&package[field], (uint32_t)(trnx::LoadLe32(&package[field]) + (uint32_t)sizeDelta));
        }
        if (breakCrc > 0) {
            if ((size_t)breakCrc > layout.itemOffsets.size() || layout.itemSizes[breakCrc - 1] == 0)
                Usage("--break-crc names no item");
            size_t at = contents.framing == trnx::Framing::Zip
                            ? layout.itemOffsets[breakCrc - 1] + ZIP_CRC_AT
                            : layout.itemOffsets[breakCrc - 1] + layout.itemSizes[breakCrc - 1] - ITEM_TRAILER_SIZE;
            package[at] ^= 0xFF;
        }
        trnx::WriteWholeFile(output, package);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "trnx-make-package: %s\n", e.what());
        return 1;
    }
    return 0;
}
