// What `trnx build` does, in steps that other commands can reuse: find and
// check the stub image, gather a description's items, put the package
// together, write it.  Each step throws InputError (errors.h) with the
// file, key or field it refuses; a failure of the library underneath
// (FileError, lib::PackageError, ...) goes on as it is.
#ifndef TRNX_TOOLS_TRNX_BUILDER_H
#define TRNX_TOOLS_TRNX_BUILDER_H

#include "tools/library/icon.h"
#include "tools/library/package_writer.h"
#include "tools/trnx/atomic_file.h"
#include "tools/trnx/description.h"
#include "tools/trnx/item_compression.h"
#include "tools/trnx/scratch_file.h"

#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trnx {

// The files a build read and the folder it packed: none of them may be
// what it writes.
struct BuildInputs {
    std::vector<std::pair<std::filesystem::path, std::string>> files;  // each with what it is ("the splash")
    std::optional<std::filesystem::path> folder;                        // install.source
};

struct BuildRequest {
    std::filesystem::path description;
    std::optional<std::filesystem::path> output;  // refused before the long work when it is an input
    std::optional<std::filesystem::path> stub;    // default: beside trnx
    std::optional<std::filesystem::path> engine;  // [install] form; default: beside trnx
    std::optional<int> level;                     // overrides package.level
    int threads = 1;                              // compressing the items after the engine
    bool quiet = false;                           // no progress bar
};

// A built package, most of it in a scratch file: the items after the
// engine are too large to hold in memory.  WriteBuiltPackage streams it to
// its file, PackageBytes puts it together in memory.
struct BuiltPackage {
    std::vector<uint8_t> head;              // the stub image, the header, items 1 to 3 (lib::BuildPackageHead)
    std::unique_ptr<ScratchFile> scratch;   // the streams of the items after the engine
    std::vector<CompressedItem> items;      // those items, in order
    std::vector<std::string> zipNames;      // their names in ZIP framing
    lib::Framing framing = lib::Framing::Trailer;
    uint32_t zipDateTime = 0;
    uint64_t length = 0;       // of the whole package
    size_t files = 0;          // items after the engine
    uint64_t inputBytes = 0;   // their decoded length
    BuildInputs inputs;
    std::vector<std::string> warnings;  // for stderr: things built as asked that may not be as meant
};

// The stub image at `path`, checked: a PE32 image whose payload-offset
// word follows the marker and equals the image's length.
std::vector<uint8_t> LoadStubImage(const std::filesystem::path &path);

// The level the installer's manifest asks for: package.execution_level
// when the description gives it, else the one the installation's scope
// needs (a machine-wide installation, the default, needs an
// administrator's rights).
lib::ExecutionLevel PackageExecutionLevel(const PackageDescription &description);

// The images of the icon file at `path` (.ico read as it is, .png made into
// four sizes).  Throws InputError naming the file for anything refused;
// adds a warning for an .ico without one of the sizes 16, 32, 48.
std::vector<lib::IconImage> LoadIcon(const std::filesystem::path &path, std::vector<std::string> *warnings);

// Puts `icon` in place of the stub's own (icon.h), then writes the image's
// new length into its payload-offset word.  Call before the fields
// written in place, and before sealing.
void StampIcon(std::vector<uint8_t> &image, const std::vector<lib::IconImage> &icon);

// Writes the description's version texts into the image's version fields
// and seals it (time stamps cleared, checksum stored).
void StampVersion(std::vector<uint8_t> &image, const PackageDescription &description);

// The length of `path` when it can be an item: a regular file of at most
// 2 GiB - 1 bytes that can be opened.  `what` names it in the error.
uint64_t CheckItemFile(const std::filesystem::path &path, const std::string &what);

// Reads `path` as an item: a regular file of at most 2 GiB - 1 bytes,
// checked through the descriptor it is read from (input_file.h).
std::vector<uint8_t> ReadItemFile(const std::filesystem::path &path, const std::string &what);

// The whole build, the items after the engine compressed into a scratch
// file beside the output (or in the temporary folder without one).
BuiltPackage BuildFromDescription(const BuildRequest &request);

// The package's bytes in order, the head and then each item after the
// engine in its framing (its stream read back from the scratch file a
// mebibyte at a time), handed to `sink`, with the image checksum field
// as zeros; returns the value for that field, which covers the whole file
// as the system computes it for the installer on disk.
uint32_t EmitPackage(const BuiltPackage &built, const std::function<void(const uint8_t *, size_t)> &sink);

// The whole package in memory, sealed: for cutting it into volumes.
std::vector<uint8_t> PackageBytes(const BuiltPackage &built);

// Refuses (InputError "WHAT would overwrite the splash, an input of the
// build", `output`) an output that is one of `inputs` under any spelling or
// hard link, or that lies inside the folder to install, so that an
// installer never overwrites its own input nor is packed into the next.
void CheckNotAnInput(const std::filesystem::path &output, const BuildInputs &inputs, const std::string &what);

// Writes `bytes` to `path`, executable, through a temporary file beside it
// (atomic_file.h), so that a failed write never leaves a half-written
// installer under its name.  A file already at `path` is replaced or
// refused as `existing` says, and only when it is a regular file: a
// folder, a symbolic link, a device or a pipe is refused.  `what` names
// the file in errors ("the output", "volume 2").  Throws InputError.
void WritePackageFile(const std::filesystem::path &path, const std::vector<uint8_t> &bytes,
                      const std::string &what = "the output",
                      AtomicFile::Existing existing = AtomicFile::Existing::Replace);
// The same for a built package, streamed from its scratch file, its
// checksum written last; memory holds a mebibyte of it at a time.
void WritePackageFile(const std::filesystem::path &path, const BuiltPackage &built,
                      const std::string &what = "the output",
                      AtomicFile::Existing existing = AtomicFile::Existing::Replace);

}  // namespace trnx

#endif
