/*
 * Locates the level attribute of the requestedExecutionLevel element inside the image's program
 * manifest, by searching bytes rather than parsing XML, and rewrites it in place.
 * FindExecutionLevel takes the single type-24, id-1 resource, finds the single element, then its
 * first '>' and the one blank-preceded `level="` before it. It returns the attribute's offset and
 * its width up to the next non-blank. ReadExecutionLevel and WriteExecutionLevel both go through
 * it, so the same checks guard every read and every write.
 */
#include "tools/library/execution_level.h"

#include <cstring>

namespace trnx::lib {

namespace {

struct LevelName {
    ExecutionLevel level;
    const char *name;
};
// The one table both conversions walk, so the name and the parse always agree.
constexpr LevelName kLevelNames[] = {
    {ExecutionLevel::AsInvoker, "asInvoker"},
    {ExecutionLevel::HighestAvailable, "highestAvailable"},
    {ExecutionLevel::RequireAdministrator, "requireAdministrator"},
};

// XML's blanks: space, tab, carriage return, line feed.
bool IsXmlBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first occurrence of `text` in bytes [from, to), or `to`.
size_t FindText(const std::vector<uint8_t> &image, size_t from, size_t to, const char *text) {
    size_t length = std::strlen(text);
    // Stops while a whole `text` still fits before `to`, so no compare reads past it; when fewer
    // than `length` bytes remain, `to` comes back at once.
    for (size_t i = from; i + length <= to; ++i)
        if (std::memcmp(&image[i], text, length) == 0) return i;
    return to;
}

}  // namespace

const char *ExecutionLevelName(ExecutionLevel level) {
    for (const LevelName &l : kLevelNames)
        if (l.level == level) return l.name;
    // Reached only for a value outside the table.
    return "asInvoker";
}

std::optional<ExecutionLevel> ParseExecutionLevel(const std::string &name) {
    for (const LevelName &l : kLevelNames)
        if (name == l.name) return l.level;
    return std::nullopt;
}

ExecutionLevelField FindExecutionLevel(const std::vector<uint8_t> &image) {
    const PeResource *manifest = nullptr;
    std::vector<PeResource> resources = ReadPeResources(image);
    for (const PeResource &r : resources)
        if (r.type == kResourceTypeManifest && r.name == kProgramManifestId) {
            // Manifests of every language are counted, so two id-1 manifests in different
            // languages are refused rather than one being picked.
            if (manifest) throw ManifestError("the image has more than one program manifest");
            manifest = &r;
        }
    if (!manifest) throw ManifestError("the image has no application manifest (resource type 24, id 1)");
    // ReadPeResources has checked that the resource lies within the file.
    const size_t begin = manifest->fileOffset, end = begin + manifest->size;

    static const char kElement[] = "<requestedExecutionLevel";
    size_t element = FindText(image, begin, end, kElement);
    if (element == end) throw ManifestError("the manifest has no requestedExecutionLevel");
    // Searching from element + 1 skips the match just found.
    if (FindText(image, element + 1, end, kElement) != end)
        throw ManifestError("the manifest has more than one requestedExecutionLevel");
    size_t elementEnd = FindText(image, element, end, ">");
    if (elementEnd == end) throw ManifestError("the manifest's requestedExecutionLevel is not closed");

    // The attribute, preceded by a blank so that no other attribute whose
    // name ends in "level" is taken for it.
    static const char kAttribute[] = "level=\"";
    size_t attribute = elementEnd;
    // Starts after the element's name. In `<requestedExecutionLevel xlevel="a" level="b">` the
    // first match follows 'x' and is passed over, and the second is taken; `found - 1` always lies
    // inside the element.
    for (size_t at = element + sizeof kElement - 1; at < elementEnd;) {
        size_t found = FindText(image, at, elementEnd, kAttribute);
        if (found == elementEnd) break;
        if (IsXmlBlank(image[found - 1])) {
            if (attribute != elementEnd) throw ManifestError("the manifest's level attribute is written twice");
            attribute = found;
        }
        // Scanning continues past a match, so a second blank-preceded level is caught.
        at = found + 1;
    }
    if (attribute == elementEnd) throw ManifestError("the manifest's requestedExecutionLevel has no level");
    size_t valueStart = attribute + sizeof kAttribute - 1;
    size_t valueEnd = FindText(image, valueStart, elementEnd, "\"");
    if (valueEnd == elementEnd) throw ManifestError("the manifest's level value is not closed");
    std::string value(image.begin() + (ptrdiff_t)valueStart, image.begin() + (ptrdiff_t)valueEnd);
    std::optional<ExecutionLevel> level = ParseExecutionLevel(value);
    // The comparison is exact: a value with blanks around the name is refused here.
    if (!level) throw ManifestError("the manifest's level \"" + value + "\" is none of the three levels");
    // For `level="asInvoker"   uiAccess`, 7 + 9 + 1 bytes reach the closing quote and 3 blanks
    // follow, giving a width of 20.
    size_t fieldEnd = valueEnd + 1;
    while (fieldEnd < elementEnd && IsXmlBlank(image[fieldEnd])) ++fieldEnd;

    ExecutionLevelField field;
    field.fileOffset = attribute;
    field.width = fieldEnd - attribute;
    field.level = *level;
    return field;
}

ExecutionLevel ReadExecutionLevel(const std::vector<uint8_t> &image) { return FindExecutionLevel(image).level; }

void WriteExecutionLevel(std::vector<uint8_t> &image, ExecutionLevel level) {
    ExecutionLevelField field = FindExecutionLevel(image);
    std::string text = std::string("level=\"") + ExecutionLevelName(level) + "\"";
    // Another attribute after the field needs a blank before it; the
    // element's end ('/' or '>') does not.
    size_t fieldEnd = field.fileOffset + field.width;
    bool attributeFollows = image[fieldEnd] != '/' && image[fieldEnd] != '>';
    // With width 20 and an attribute following, asInvoker needs 17 + 1 and fits, while
    // highestAvailable needs 24 + 1 and is refused.
    if (text.size() + (attributeFollows ? 1 : 0) > field.width)
        throw ManifestError(std::string("the manifest's level field has no room for ") + ExecutionLevelName(level));
    // Padding to exactly the old width makes the copy cover the whole field and leaves every later
    // byte where it was.
    text.resize(field.width, ' ');
    std::memcpy(&image[field.fileOffset], text.data(), text.size());
}

}  // namespace trnx::lib
