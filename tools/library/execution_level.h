// The execution level that the stub image's application manifest asks of
// Windows, read and written in place: the manifest's requestedExecutionLevel
// is a fixed-width field like the version strings, so a package's level
// goes into the image without moving anything in it.
#ifndef TRNX_TOOLS_LIBRARY_EXECUTION_LEVEL_H
#define TRNX_TOOLS_LIBRARY_EXECUTION_LEVEL_H

#include "tools/library/stub_image.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trnx::lib {

// The resource type of an application manifest, and the id the loader
// reads for a program's own manifest.
constexpr uint32_t kResourceTypeManifest = 24;
constexpr uint32_t kProgramManifestId = 1;

// What the installer asks for when it starts.  asInvoker: the user's own
// rights, never a consent prompt; highestAvailable: an administrator is
// asked to elevate, anyone else runs as they are; requireAdministrator:
// always elevated, through the consent prompt (or a credential prompt).
enum class ExecutionLevel { AsInvoker, HighestAvailable, RequireAdministrator };

// The manifest's spelling of `level`.
const char *ExecutionLevelName(ExecutionLevel level);
// The level spelt `name` exactly as the manifest spells it; nothing for
// any other text.
std::optional<ExecutionLevel> ParseExecutionLevel(const std::string &name);

// A stub image whose manifest has no level field this code can read or
// write: no manifest, no requestedExecutionLevel, a level attribute that
// is not one of the three names, or one written twice.
class ManifestError : public ImageError {
  public:
    using ImageError::ImageError;
};

// The field: `level="NAME"` and the blanks after it, up to the next
// attribute or the element's end.
struct ExecutionLevelField {
    size_t fileOffset = 0;  // where `level=` begins in the file
    size_t width = 0;       // bytes from there to the next non-blank
    ExecutionLevel level = ExecutionLevel::AsInvoker;
};

// Finds the level field of the image's program manifest (type 24, id 1,
// any language).  Throws ManifestError as above, ImageError for a file
// that is not a PE32 image.
ExecutionLevelField FindExecutionLevel(const std::vector<uint8_t> &image);

// The level the image's manifest asks for.  Throws as FindExecutionLevel.
ExecutionLevel ReadExecutionLevel(const std::vector<uint8_t> &image);

// Writes `level` into the field in place: `level="NAME"`, then blanks up
// to the field's end, so that the value itself never holds a blank (a
// manifest whose value does is refused by Windows, and the program does
// not start) and nothing after the field moves.  Throws as
// FindExecutionLevel, and ManifestError when the name does not fit the
// field (a field made for a shorter name than the stub's).
void WriteExecutionLevel(std::vector<uint8_t> &image, ExecutionLevel level);

}  // namespace trnx::lib

#endif
