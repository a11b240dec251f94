// trnx info, list, test, extract: read a package without running it.  All
// four go through the package reader (tools/library/package_reader.h), which
// decodes items with the stub's own decoder.
#include "tools/trnx/commands.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/progress.h"

#include "tools/library/bitmap.h"
#include "tools/library/package_reader.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace trnx {

using namespace lib;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Options every inspect verb shares.
struct PackageOptions {
    std::string package;
    // Unset unless --offset is given; the callback below fills it only when the flag appears, so
    // an absent flag leaves std::nullopt for the reader.
    std::optional<int64_t> offset;
    // Only info, list and test add --json, so for extract this stays false.
    bool json = false;
    // Only test and extract add -q; info and list never make a progress bar.
    bool quiet = false;
};

// The lambda keeps a reference to `options`, so the struct must outlive command-line parsing.
// AddInspectCommands holds each one in a shared_ptr that the subcommand's callback keeps.
void AddPackageOptions(CLI::App *sub, PackageOptions &options) {
    sub->add_option("PACKAGE", options.package, "the package (an installer made by trnx build)")->required();
    sub->add_option_function<int64_t>(
        "--offset", [&options](const int64_t &n) { options.offset = n; },
        "the header lies at byte N of PACKAGE (a payload in another file, as the stub's redirect reads it)");
}

// Maps the reader's failures to the command's error types.
[[noreturn]] void Rethrow(const PackageReadError &e) {
    // Damage in the package becomes DamageError and every other reader failure becomes InputError.
    // Both keep the reader's message and its place.
    if (e.Damaged()) throw DamageError(e.What(), e.Where());
    throw InputError(e.What(), e.Where());
}

// Eight lowercase hex digits, zero-padded: 0x1A2B prints as "00001a2b". The 16-byte buffer fits
// the 8 digits and the NUL.
std::string Hex32(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "%08x", v);
    return text;
}

// Text from the package as a quoted, printable string.
std::string Quoted(const std::string &text) {
    // Quote and backslash get a backslash, and control bytes become \xNN: the bytes a, ", b, tab
    // print as "a\"b\x09". Bytes of 0x80 and above pass through unchanged.
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c == 0x7F) {
            // "\x", two digits and the NUL need 5 of the 8 bytes.
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

// JSON text must be UTF-8; names and strings from a package may be any
// single-byte text, so invalid sequences are replaced.
void PrintJson(const Json &json) {
    // Indent 2, with ensure_ascii off so valid UTF-8 stays as it is. The replace handler turns
    // invalid bytes into U+FFFD instead of letting dump throw.
    std::string text = json.dump(2, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

Json ItemJson(const PackageItem &item, const ItemOutcome &outcome) {
    Json j;
    j["index"] = item.index;
    j["name"] = item.name;
    j["name_known"] = item.nameKnown;
    if (!item.zipName.empty()) j["zip_name"] = item.zipName;
    j["offset"] = item.offset;
    // A negative size marks a packed size the reader does not know; it prints as null.
    j["size"] = item.size >= 0 ? Json(item.size) : Json(nullptr);
    // The unpacked size is the decoded byte count when the item was decoded, else the reader's
    // expected size. When neither is known it is -1, printed as null. List's text column follows
    // the same rule.
    int64_t unpacked = outcome.decoded ? outcome.unpacked : item.expectedUnpacked.value_or(-1);
    j["unpacked"] = unpacked >= 0 ? Json(unpacked) : Json(nullptr);
    j["crc32"] = item.storedCrc ? Json(Hex32(*item.storedCrc)) : Json(nullptr);
    return j;
}

// An item's problems on its one line.
std::string Joined(const std::vector<std::string> &problems) {
    // {"bad CRC", "too short"} gives "bad CRC; too short"; no problems give an empty string.
    std::string line;
    for (const std::string &p : problems) line += (line.empty() ? "" : "; ") + p;
    return line;
}

// Who signed the package, as far as this build can tell.
std::string Signer(const PackageSignature &signature) {
#ifdef TRNX_WITH_BUILD
    // The signer's subject is read only in builds with TRNX_WITH_BUILD. Otherwise the result is
    // empty, which info shows as a null signer in JSON and as no ", signed by" in text.
    return SignerSubject(signature.pkcs7);
#else
    (void)signature;
    return {};
#endif
}

// For example "item 3 (setup.dat) at offset 4096", appended to each problem message.
std::string ItemPlace(const PackageItem &item) {
    return "item " + std::to_string(item.index) + " (" + item.name + ") at offset " + std::to_string(item.offset);
}

// --- info -------------------------------------------------------------------

void RunInfo(const PackageOptions &options, int &status) {
    // Only PackageReadError is mapped here; any other exception leaves RunInfo unchanged.
    try {
        PackageReader reader(options.package, options.offset);
        const PackageHeaderFields &h = reader.Header();
        // Header problems do not stop the report: they go to stderr after it and decide the exit
        // status.
        std::vector<std::string> problems = reader.HeaderProblems();
        if (options.json) {
            Json j;
            j["package"] = options.package;
            j["file_size"] = reader.FileSize();
            j["payload_offset"] = reader.PayloadOffset();
            if (reader.HasStubImage()) {
                Json stub;
                // The stub image fills the bytes before the payload, so its size is the payload
                // offset.
                stub["size"] = reader.PayloadOffset();
                // An explicit object, so a stub without version strings prints {} rather than
                // null.
                Json version = Json::object();
                // ordered_json keeps the version strings in their order; a repeated key keeps its
                // first place and its last value.
                for (const StubVersionString &s : reader.StubVersion()) version[s.key] = s.value;
                stub["version"] = version;
                j["stub"] = stub;
            } else {
                j["stub"] = nullptr;
            }
            Json header;
            header["size"] = reader.HeaderSize();
            header["reserved"] = h.reserved;
            header["flags"] = h.flags;
            header["placement_mode"] = h.PlacementMode();
            header["framed_window"] = h.FramedWindow();
            header["framing"] = h.ZipFraming() ? "zip" : "trailer";
            header["gradient"] = h.Gradient();
            header["count_bytes"] = h.CountBytes();
            header["show_background"] = h.ShowBackground();
            // The six colour bytes are split into two triples: slots 0-2 are the gradient's start
            // and 3-5 its change.
            header["gradient_start"] = {h.colors[0], h.colors[1], h.colors[2]};
            header["gradient_change"] = {h.colors[3], h.colors[4], h.colors[5]};
            header["extra"] = h.extra;
            header["char_set"] = h.charSet;
            header["point_size"] = h.pointSize;
            header["strings_length"] = h.stringsLength;
            header["face_name"] = h.faceName;
            header["title"] = h.title;
            header["text"] = h.text;
            header["sizes"] = h.sizes;
            // The same value as slot SIZE_ARCHIVE_EXPECTED of "sizes", given its own key for
            // scripts that read it.
            header["expected_archive_size"] = h.sizes[SIZE_ARCHIVE_EXPECTED];
            j["header"] = header;
            // A volume size of 0 means the package is one file, and "volumes" is null.
            if (reader.VolumeSize() != 0) {
                Json vj;
                vj["volume_size"] = reader.VolumeSize();
                vj["files"] = reader.VolumePaths();
                vj["payload_end"] = reader.ItemsEnd();
                j["volumes"] = vj;
            } else {
                j["volumes"] = nullptr;
            }
            // An empty signature prints as null; when present, its offset, size and signer are
            // shown.
            if (const auto &signature = reader.Signature()) {
                Json sj;
                sj["offset"] = signature->offset;
                sj["size"] = signature->size;
                std::string signer = Signer(*signature);
                sj["signer"] = signer.empty() ? Json(nullptr) : Json(signer);
                j["signature"] = sj;
            } else {
                j["signature"] = nullptr;
            }
            j["problems"] = problems;
            PrintJson(j);
        } else {
            std::printf("package           %s, %lld bytes\n", options.package.c_str(), (long long)reader.FileSize());
            // Printed in decimal and in hex, with where the offset came from: the stub image's
            // length, or --offset when there is no stub image.
            std::printf("payload offset    %lld (0x%llx)%s\n", (long long)reader.PayloadOffset(),
                        (long long)reader.PayloadOffset(),
                        reader.HasStubImage() ? ", the stub image's length" : ", given with --offset");
            for (const StubVersionString &s : reader.StubVersion())
                std::printf("stub %-13s%s\n", s.key.c_str(), Quoted(s.value).c_str());
            if (reader.VolumeSize() != 0) {
                std::vector<std::string> paths = reader.VolumePaths();
                std::printf("volumes           %zu after the package file, %lld bytes each but the last; items end at "
                            "%lld\n",
                            paths.size(), (long long)reader.VolumeSize(), (long long)reader.ItemsEnd());
                for (const std::string &p : paths) std::printf("  %s\n", p.c_str());
            }
            if (const auto &signature = reader.Signature()) {
                std::string signer = Signer(*signature);
                std::printf("signature         %lld bytes at offset %lld%s%s\n", (long long)signature->size,
                            (long long)signature->offset, signer.empty() ? "" : ", signed by ", signer.c_str());
            } else {
                std::printf("signature         none\n");
            }
            std::printf("header            %lld bytes\n", (long long)reader.HeaderSize());
            std::printf("  reserved        %u\n", h.reserved);
            // The four flag bytes raw in hex; the decoded flags follow on their own lines.
            std::printf("  flags           %02x %02x %02x %02x\n", h.flags[0], h.flags[1], h.flags[2], h.flags[3]);
            std::printf("  placement mode  %d\n", h.PlacementMode());
            std::printf("  framed window   %s\n", h.FramedWindow() ? "yes (caption, system menu, sizing frame)"
                                                                   : "no (popup with a sizing frame)");
            std::printf("  framing         %s\n", h.ZipFraming() ? "ZIP (local headers)" : "trailer (CRC-32 after each stream)");
            std::printf("  gradient        %s\n", h.Gradient() ? "on" : "off");
            std::printf("  counted bytes   %s\n", h.CountBytes() ? "on" : "off");
            std::printf("  background      %s\n", h.ShowBackground() ? "shown at once, no splash" : "after the splash");
            std::printf("  gradient start  %d %d %d (red green blue)\n", h.colors[0], h.colors[1], h.colors[2]);
            std::printf("  gradient change %d %d %d\n", h.colors[3], h.colors[4], h.colors[5]);
            std::printf("  extra           %02x %02x %02x %02x %02x %02x %02x %02x\n", h.extra[0], h.extra[1],
                        h.extra[2], h.extra[3], h.extra[4], h.extra[5], h.extra[6], h.extra[7]);
            std::printf("  character set   %u\n", h.charSet);
            std::printf("  point size      %u\n", h.pointSize);
            std::printf("  strings         %u bytes\n", h.stringsLength);
            std::printf("  face name       %s\n", Quoted(h.faceName).c_str());
            std::printf("  title           %s\n", Quoted(h.title).c_str());
            std::printf("  text            %s\n", Quoted(h.text).c_str());
            std::printf("size table\n");
            // Each slot of the size table gets a label. Slots that no case names keep "the
            // engine's".
            for (int i = 0; i < HEADER_SIZES; ++i) {
                const char *meaning = "the engine's";
                switch (i) {
                case SIZE_SCRIPT_DECODED: meaning = "script, decoded"; break;
                case SIZE_SCRIPT_ITEM: meaning = "script item"; break;
                case SIZE_ENGINE_ITEM: meaning = "engine item"; break;
                case SIZE_ARCHIVE_EXPECTED:
                    // A zero expected size is shown as no check at all.
                    meaning = h.sizes[i] == 0 ? "expected archive size: no check" : "expected archive size";
                    break;
                case SIZE_SPLASH_ITEM: meaning = "splash item"; break;
                case SIZE_SPLASH_DECODED: meaning = "splash, decoded"; break;
                }
                // %11d fits any signed 32-bit value, -2147483648 included.
                std::printf("  %2d %11d  %s\n", i, h.sizes[i], meaning);
            }
        }
        // Problems go to stderr after the whole report, so stdout (JSON included) stays complete
        // and parseable even for a damaged header.
        for (const std::string &p : problems) std::fprintf(stderr, "trnx: %s: %s\n", p.c_str(), options.package.c_str());
        // Any header problem makes the exit status EXIT_PACKAGE_DAMAGED, even though the report
        // printed.
        status = problems.empty() ? EXIT_ALL_GOOD : EXIT_PACKAGE_DAMAGED;
    } catch (const PackageReadError &e) {
        Rethrow(e);
    }
}

// --- list -------------------------------------------------------------------

void RunList(const PackageOptions &options, int &status) {
    try {
        PackageReader reader(options.package, options.offset);
        Json items = Json::array();
        std::vector<std::string> damage;
        // The column heads are printed only in text mode; JSON mode prints nothing until the walk
        // ends.
        if (!options.json)
            std::printf("%5s %11s %11s %11s  %-8s  %s\n", "item", "offset", "packed", "unpacked", "crc32", "name");
        // Unlike test and extract, which pass Decode::Always, list passes Decode::WhereNeeded. The
        // empty second argument gives no sink factory, so no decoded bytes are kept.
        WalkSummary summary = reader.Walk(
            PackageReader::Decode::WhereNeeded, {},
            [&](const PackageItem &item, const ItemOutcome &outcome) {
                // A damaged item is still listed. Its problems are collected with its place and
                // printed to stderr after the table.
                if (!outcome.Ok())
                    for (const std::string &p : outcome.problems) damage.push_back(p + ": " + ItemPlace(item));
                if (options.json) {
                    items.push_back(ItemJson(item, outcome));
                    return;
                }
                // "?" stands for any size or CRC the reader could not tell, using the same rule as
                // ItemJson.
                int64_t unpacked = outcome.decoded ? outcome.unpacked : item.expectedUnpacked.value_or(-1);
                std::string size = item.size >= 0 ? std::to_string(item.size) : "?";
                std::string plain = unpacked >= 0 ? std::to_string(unpacked) : "?";
                std::string crc = item.storedCrc ? Hex32(*item.storedCrc) : "?";
                std::printf("%5d %11lld %11s %11s  %-8s  %s\n", item.index, (long long)item.offset, size.c_str(),
                            plain.c_str(), crc.c_str(), item.name.c_str());
            });
        // Header and walk problems have no item, so they are tagged with the package path.
        for (const std::string &p : reader.HeaderProblems()) damage.push_back(p + ": " + options.package);
        for (const std::string &p : summary.problems) damage.push_back(p + ": " + options.package);
        if (options.json) {
            Json j;
            j["package"] = options.package;
            j["framing"] = reader.Header().ZipFraming() ? "zip" : "trailer";
            j["items"] = items;
            j["complete"] = summary.complete;
            j["problems"] = damage;
            PrintJson(j);
        }
        // Flushing stdout first puts the table or JSON ahead of the damage lines when both reach
        // one terminal.
        std::fflush(stdout);
        for (const std::string &d : damage) std::fprintf(stderr, "trnx: %s\n", d.c_str());
        status = damage.empty() ? EXIT_ALL_GOOD : EXIT_PACKAGE_DAMAGED;
    } catch (const PackageReadError &e) {
        Rethrow(e);
    }
}

// --- test -------------------------------------------------------------------

void RunTest(const PackageOptions &options, int &status) {
    try {
        PackageReader reader(options.package, options.offset);
        // The bar counts the bytes of the item area. It is hidden for --quiet and for --json,
        // where it would mix with the JSON.
        ProgressBar bar(reader.ItemsEnd() - reader.ItemsOffset(), options.quiet || options.json);
        Json items = Json::array();
        // Counts items whose outcome is not Ok; package-level problems are kept apart in
        // `problems`.
        int damaged = 0;
        WalkSummary summary = reader.Walk(
            PackageReader::Decode::Always, {},
            [&](const PackageItem &item, const ItemOutcome &outcome) {
                if (!outcome.Ok()) ++damaged;
                if (options.json) {
                    Json j = ItemJson(item, outcome);
                    j["ok"] = outcome.Ok();
                    j["problems"] = outcome.problems;
                    items.push_back(j);
                    return;
                }
                // In text mode only damaged items get a line; good ones are covered by the
                // summary.
                if (outcome.Ok()) return;
                // The bar is cleared before each line so that the line does not land inside the
                // bar.
                bar.Clear();
                std::printf("%s: %s\n", ItemPlace(item).c_str(), Joined(outcome.problems).c_str());
                std::fflush(stdout);
            },
            [&bar](int64_t done) { bar.Update(done); });
        bar.Clear();
        std::vector<std::string> problems = reader.HeaderProblems();
        problems.insert(problems.end(), summary.problems.begin(), summary.problems.end());
        // A walk that stops early cannot find the items after the damaged one. For example, with
        // summary.items at 5 the message reads "the items after item 5 cannot be found".
        if (!summary.complete) problems.push_back("the items after item " + std::to_string(summary.items) +
                                                  " cannot be found: the end of the damaged item is unknown");
        // Success needs both no damaged item and no package-level problem.
        bool ok = damaged == 0 && problems.empty();
        // The stub compares the expected size with the whole file, its
        // signature included.
        int32_t expected = reader.Header().sizes[SIZE_ARCHIVE_EXPECTED];
        // When a signature is present, the whole file includes it, so the match is reported
        // against the "signed length".
        std::string lengthKind = reader.Signature() ? "signed length" : "file's length";
        if (options.json) {
            Json j;
            j["package"] = options.package;
            j["signed"] = reader.Signature().has_value();
            // An expected size of 0 means the stub makes no check, so both keys are null instead
            // of a false mismatch.
            j["expected_size"] = expected == 0 ? Json(nullptr) : Json(expected);
            j["expected_size_ok"] = expected == 0 ? Json(nullptr) : Json(expected == reader.FileSize());
            j["items"] = items;
            j["problems"] = problems;
            j["complete"] = summary.complete;
            j["total"] = summary.items;
            j["damaged"] = damaged;
            j["ok"] = ok;
            PrintJson(j);
        } else {
            for (const std::string &p : problems) std::printf("package: %s\n", p.c_str());
            // The text report mentions the expected size only when it matches the file size.
            if (expected != 0 && expected == reader.FileSize())
                std::printf("expected size %d bytes: equals the %s\n", expected, lengthKind.c_str());
            // Three endings: all good; every item good but the header or walk found problems; or a
            // count such as "2 of 9 items damaged".
            if (ok)
                std::printf("all %d items OK\n", summary.items);
            else if (damaged == 0)
                std::printf("all %d items OK, but the package is damaged\n", summary.items);
            else
                std::printf("%d of %d items damaged\n", damaged, summary.items);
        }
        status = ok ? EXIT_ALL_GOOD : EXIT_PACKAGE_DAMAGED;
    } catch (const PackageReadError &e) {
        Rethrow(e);
    }
}

// --- extract ----------------------------------------------------------------

// Writes an item into a temporary file beside its final name and moves it
// there only once the item decoded and checked out, so that no
// half-written or damaged file ever carries the final name.
class FileSink : public ItemSink {
  public:
    // Up to 100 names are tried beside the final one: "x.exe.trnx-part", then "x.exe.trnx-part1"
    // up to "x.exe.trnx-part99". O_EXCL means an existing file is never reused or truncated.
    FileSink(fs::path finalPath, bool force) : final_(std::move(finalPath)), force_(force) {
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            temp_ = final_;
            temp_ += ".trnx-part" + (attempt ? std::to_string(attempt) : std::string());
#ifdef _WIN32
            fd_ = _open(temp_.string().c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
            fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
#endif
            // Only EEXIST moves on to the next name; any other open error ends the attempts.
            if (fd_ < 0 && errno != EEXIST) break;
        }
        // errno and temp_ are those of the last attempt.
        if (fd_ < 0) throw InputError(std::string("cannot create a file: ") + std::strerror(errno), temp_.string());
    }
    // Any file not committed, whether damaged, failed or abandoned, is removed. A failure to
    // remove it is ignored.
    ~FileSink() override {
        if (fd_ >= 0) Close();
        if (!committed_) {
            std::error_code ignored;
            fs::remove(temp_, ignored);
        }
    }
    // Loops until every byte is written, since write may take only part of them. EINTR is retried
    // on POSIX, and a zero-byte write counts as a failure.
    bool Write(const uint8_t *bytes, size_t count) override {
        while (count > 0) {
#ifdef _WIN32
            int n = _write(fd_, bytes, (unsigned)count);
#else
            ssize_t n = write(fd_, bytes, count);
            if (n < 0 && errno == EINTR) continue;
#endif
            if (n <= 0) {
                // Keeps the reason for Failure(), which reports it with the temporary name.
                error_ = std::strerror(errno);
                return false;
            }
            bytes += n;
            count -= (size_t)n;
        }
        return true;
    }
    std::string Failure() const override { return "cannot write " + temp_.string() + ": " + error_; }
    // Moves the finished file to its name.
    void Commit() {
        // Closing first catches write errors that appear only at close, before the file takes its
        // name.
        if (Close() != 0) throw InputError("cannot write", temp_.string());
        // Checked again because a file may have appeared since PrepareTarget. symlink_status
        // counts even a dangling link as existing.
        if (!force_ && fs::exists(fs::symlink_status(final_)))
            throw InputError("already exists (--force overwrites)", final_.string());
        std::error_code error;
        // With --force, rename replaces an existing file of that name.
        fs::rename(temp_, final_, error);
        if (error) throw InputError("cannot rename to its name: " + error.message(), final_.string());
        // Set only after the rename succeeds, so on any throw above the destructor still removes
        // the temporary file.
        committed_ = true;
    }

  private:
    // Resets fd_ so that the destructor, after Commit, does not close the descriptor a second
    // time.
    int Close() {
#ifdef _WIN32
        int r = _close(fd_);
#else
        int r = close(fd_);
#endif
        fd_ = -1;
        return r;
    }
    fs::path final_, temp_;
    bool force_;
    // -1 until the constructor's open succeeds; the constructor throws if every attempt fails.
    int fd_ = -1;
    bool committed_ = false;
    std::string error_;
};

// Keeps the splash's packed bitmap, which gets a file header before it is
// written.  The stub itself holds it in memory.
class MemorySink : public ItemSink {
  public:
    bool Write(const uint8_t *bytes, size_t count) override {
        // A splash is a bitmap the stub shows from memory; more than this
        // is not a splash.
        const size_t kLimit = 256u << 20;
        // The size is checked before inserting, so a splash over the limit never grows the buffer
        // past it. The refusal's text is Failure().
        if (bytes_.size() + count > kLimit) return false;
        bytes_.insert(bytes_.end(), bytes, bytes + count);
        return true;
    }
    std::string Failure() const override { return "the splash decodes to more than 256 MB"; }
    // Public so that RunExtract can wrap the bytes with BitmapFile once the splash has decoded.
    std::vector<uint8_t> bytes_;
};

// The place of `name` under `dir`, with the folders on the way made.  The
// name has passed IsSafeItemName; on top of that no existing part of the
// way may be a symbolic link, which could lead outside the folder.
fs::path PrepareTarget(const fs::path &dir, const std::string &name, bool force) {
    // Backslashes become slashes, so "docs\read.txt" makes a folder "docs" on every platform.
    std::string relative = name;
    for (char &c : relative)
        if (c == '\\') c = '/';
    fs::path target = dir;
    fs::path way = fs::path(relative);
    fs::path parent = way.parent_path();
    // Each folder on the way is checked without following links. Missing ones are made one level
    // at a time, so none can be created through a link.
    for (const fs::path &part : parent) {
        target /= part;
        fs::file_status st = fs::symlink_status(target);
        if (fs::is_symlink(st)) throw InputError("refusing to extract through a symbolic link", target.string());
        if (!fs::exists(st)) {
            std::error_code error;
            fs::create_directory(target, error);
            if (error) throw InputError("cannot make the folder: " + error.message(), target.string());
        } else if (!fs::is_directory(st)) {
            // A file already sitting where a folder is needed stops the extraction of this item.
            throw InputError("not a folder", target.string());
        }
    }
    target /= way.filename();
    fs::file_status st = fs::symlink_status(target);
    // An existing target is refused without --force. With --force, a folder or a symbolic link is
    // still refused, so the later rename never replaces one.
    if (fs::exists(st) && (!force || fs::is_symlink(st) || fs::is_directory(st)))
        throw InputError(force ? "will not overwrite a folder or a symbolic link" : "already exists (--force overwrites)",
                         target.string());
    return target;
}

// The names one extraction has given out, with every folder on their way,
// compared as Windows compares them: "A\b.txt" and "a/B.TXT" are one file,
// and a file "a" and a file "a/b" cannot both exist.
class NameBook {
  public:
    // Add("Docs\Read.TXT") records the file "docs/read.txt" and the folder "docs".
    void Add(const std::string &name) {
        std::string folded = Fold(name);
        files_.insert(folded);
        for (size_t slash = folded.find('/'); slash != std::string::npos; slash = folded.find('/', slash + 1))
            folders_.insert(folded.substr(0, slash));
    }
    // A name clashes when the same folded name is a file or a folder, or when any folder on its
    // way is already a file. After Add("a"), "A/b" clashes.
    bool Clashes(const std::string &name) const {
        std::string folded = Fold(name);
        if (files_.count(folded) || folders_.count(folded)) return true;
        for (size_t slash = folded.find('/'); slash != std::string::npos; slash = folded.find('/', slash + 1))
            if (files_.count(folded.substr(0, slash))) return true;
        return false;
    }

  private:
    static std::string Fold(const std::string &name) {
        std::string folded = name;
        // Folds byte by byte: backslash becomes slash and letters go lower case through tolower.
        for (char &c : folded) c = c == '\\' ? '/' : (char)std::tolower((unsigned char)c);
        return folded;
    }
    std::set<std::string> files_, folders_;
};

struct ExtractOptions {
    PackageOptions package;
    // The output folder defaults to the current folder; an empty item list means every item.
    std::string dir = ".";
    bool force = false;
    std::vector<std::string> items;
};

void RunExtract(const ExtractOptions &options, int &status) {
    const PackageOptions &po = options.package;
    try {
        PackageReader reader(po.package, po.offset);
        fs::path dir(options.dir);
        {
            // The error is ignored; the is_directory check after it is what decides, so an
            // existing folder passes too.
            std::error_code error;
            fs::create_directories(dir, error);
            if (!fs::is_directory(dir)) throw InputError("cannot make the folder", options.dir);
        }
        // `found` records which wanted keys matched, so that keys never seen can be reported at
        // the end.
        std::set<std::string> wanted(options.items.begin(), options.items.end());
        std::set<std::string> found;
        ProgressBar bar(reader.ItemsEnd() - reader.ItemsOffset(), po.quiet);
        // The sinks live across two callbacks: the sink factory creates them and the outcome
        // callback commits or drops them.
        std::unique_ptr<FileSink> file;
        std::unique_ptr<MemorySink> splash;
        // Target paths by item index, printed once an item is committed.
        std::map<int, std::string> targets;
        int damaged = 0, written = 0;

        // A key matches either the item's number as text or its name: "3" selects item 3 and also
        // an item named "3".
        auto selected = [&](const PackageItem &item) {
            if (wanted.empty()) return true;
            for (const std::string &key : {std::to_string(item.index), item.name})
                if (wanted.count(key)) {
                    found.insert(key);
                    return true;
                }
            return false;
        };
        // Names are compared as Windows compares them: without regard to
        // case, either separator.  The names of items 4 and on come from
        // the script and are known before the first item is written, so
        // that the splash, the script and the engine, which come first,
        // never take a name that a file of the package needs.
        NameBook reserved, taken;
        // Only script names that pass IsSafeItemName are reserved; unsafe ones are renamed later
        // anyway.
        for (const ScriptItem &line : reader.ScriptItems())
            if (IsSafeItemName(line.name)) reserved.Add(line.name);
        auto nameFor = [&](const PackageItem &item) {
            std::string name = item.name;
            // An unsafe name from a ZIP local header is reported, and the reader's name is used
            // instead.
            if (!item.zipName.empty() && !IsSafeItemName(item.zipName)) {
                bar.Clear();
                std::fprintf(stderr, "trnx: unsafe name %s replaced by %s: item %d\n", Quoted(item.zipName).c_str(),
                             name.c_str(), item.index);
            }
            // A name that is still unsafe becomes "item" plus the index, for example "item7".
            if (!IsSafeItemName(name)) name = "item" + std::to_string(item.index);
            // The splash is written as a bitmap file, so ".bmp" is added unless present in any
            // case: "logo" becomes "logo.bmp", while "LOGO.BMP" is kept.
            if (item.index == 1) {
                std::string lower = name;
                for (char &c : lower) c = (char)std::tolower((unsigned char)c);
                if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".bmp") != 0) name += ".bmp";
            }
            // Items before FIRST_ENGINE_ITEM must also avoid the reserved script names; later
            // items only avoid names already given out.
            bool clash = taken.Clashes(name) || (item.index < FIRST_ENGINE_ITEM && reserved.Clashes(name));
            if (clash) {
                // An early item keeps its name behind a prefix, such as "item2-setup.ini"; a later
                // item becomes "item7". If that too clashes, "item7-2", "item7-3" and so on are
                // tried.
                std::string other = item.index < FIRST_ENGINE_ITEM ? "item" + std::to_string(item.index) + "-" + name
                                                                   : "item" + std::to_string(item.index);
                for (int k = 2; taken.Clashes(other) || reserved.Clashes(other); ++k)
                    other = "item" + std::to_string(item.index) + "-" + std::to_string(k);
                // Only later items are warned about; renaming an early item to leave room for a
                // script name is expected.
                if (item.index >= FIRST_ENGINE_ITEM) {
                    bar.Clear();
                    std::fprintf(stderr, "trnx: name %s taken by an earlier item, extracted as %s: item %d\n",
                                 Quoted(name).c_str(), other.c_str(), item.index);
                }
                name = other;
            }
            taken.Add(name);
            return name;
        };

        WalkSummary summary = reader.Walk(
            PackageReader::Decode::Always,
            [&](const PackageItem &item) -> ItemSink * {
                // Dropping the previous sinks removes any temporary file left uncommitted.
                file.reset();
                splash.reset();
                // Items 4 and on are found only by decoding; their names
                // come from the script, known by now.
                if (!selected(item)) return nullptr;
                fs::path target = PrepareTarget(dir, nameFor(item), options.force);
                targets[item.index] = target.string();
                // The splash decodes into memory. Its FileSink is opened now anyway, so the
                // temporary file already holds the name's place.
                if (item.index == 1) {
                    splash = std::make_unique<MemorySink>();
                    file = std::make_unique<FileSink>(target, options.force);
                    return splash.get();
                }
                file = std::make_unique<FileSink>(target, options.force);
                return file.get();
            },
            [&](const PackageItem &item, const ItemOutcome &outcome) {
                if (!outcome.Ok()) {
                    ++damaged;
                    bar.Clear();
                    std::printf("%s: %s\n", ItemPlace(item).c_str(), Joined(outcome.problems).c_str());
                    std::fflush(stdout);
                    // The splash buffer, if any, stays until the next item resets it; only the
                    // file matters here.
                    file.reset();  // the temporary file goes
                    return;
                }
                // No FileSink means the item was not selected.
                if (!file) return;
                if (splash) {
                    // BitmapFile puts a file header in front of the packed bitmap before it is
                    // written through the same FileSink.
                    std::vector<uint8_t> bitmap = BitmapFile(splash->bytes_);
                    if (!file->Write(bitmap.data(), bitmap.size())) throw InputError(file->Failure());
                }
                // Commit can throw when the name was taken meanwhile; the exception leaves
                // RunExtract.
                file->Commit();
                file.reset();
                ++written;
                if (!po.quiet) {
                    bar.Clear();
                    std::printf("%s\n", targets[item.index].c_str());
                    std::fflush(stdout);
                }
            },
            [&bar](int64_t done) { bar.Update(done); });
        bar.Clear();
        std::vector<std::string> problems = reader.HeaderProblems();
        problems.insert(problems.end(), summary.problems.begin(), summary.problems.end());
        if (!summary.complete) problems.push_back("the items after item " + std::to_string(summary.items) +
                                                  " cannot be found: the end of the damaged item is unknown");
        for (const std::string &p : problems) std::printf("package: %s\n", p.c_str());
        // Unknown keys are reported only after a complete walk, since an incomplete one may simply
        // not have reached them.
        for (const std::string &key : wanted)
            if (!found.count(key) && summary.complete) throw InputError("no such item", key);
        // With --quiet the summary is printed only when something went wrong.
        if (!po.quiet || damaged || !problems.empty())
            std::printf("%d item%s extracted to %s%s\n", written, written == 1 ? "" : "s", options.dir.c_str(),
                        damaged ? (", " + std::to_string(damaged) + " damaged and left out").c_str() : "");
        status = damaged == 0 && problems.empty() ? EXIT_ALL_GOOD : EXIT_PACKAGE_DAMAGED;
    } catch (const PackageReadError &e) {
        Rethrow(e);
    } catch (const fs::filesystem_error &e) {
        throw InputError(e.code().message(), e.path1().string());
    }
}

}  // namespace

// Each subcommand's options sit in a shared_ptr owned by its callback, so they outlive this
// function while CLI11 fills them. `status` is written by whichever Run function runs.
void AddInspectCommands(CLI::App &app, int &status) {
    auto info = std::make_shared<PackageOptions>();
    auto *infoCommand = app.add_subcommand("info", "Show the payload offset, the stub's version strings, every "
                                                   "header value and the size table");
    AddPackageOptions(infoCommand, *info);
    infoCommand->add_flag("--json", info->json, "print JSON");
    infoCommand->callback([info, &status] { RunInfo(*info, status); });

    auto list = std::make_shared<PackageOptions>();
    auto *listCommand = app.add_subcommand("list", "List every item: offset, packed and unpacked size, CRC-32, name");
    AddPackageOptions(listCommand, *list);
    listCommand->add_flag("--json", list->json, "print JSON");
    listCommand->callback([list, &status] { RunList(*list, status); });

    auto test = std::make_shared<PackageOptions>();
    auto *testCommand = app.add_subcommand("test", "Decode every item and check its CRC-32 and size; exit 1 when an "
                                                   "item is damaged");
    AddPackageOptions(testCommand, *test);
    testCommand->add_flag("--json", test->json, "print JSON");
    testCommand->add_flag("-q,--quiet", test->quiet, "no progress bar");
    testCommand->callback([test, &status] { RunTest(*test, status); });

    auto extract = std::make_shared<ExtractOptions>();
    auto *extractCommand = app.add_subcommand("extract", "Extract the splash (as a .bmp), the script, the engine and "
                                                         "the further items, under their names where known");
    AddPackageOptions(extractCommand, extract->package);
    // A positional list: any number of item numbers or names.
    extractCommand->add_option("ITEM", extract->items, "only these items, by number or name");
    extractCommand->add_option("-o,--output", extract->dir, "the folder to extract into (default: the current one)");
    extractCommand->add_flag("--force", extract->force, "overwrite files that exist");
    extractCommand->add_flag("-q,--quiet", extract->package.quiet, "no progress bar, no list of files");
    extractCommand->callback([extract, &status] { RunExtract(*extract, status); });
}

}  // namespace trnx
