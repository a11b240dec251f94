// The stub image's resource section written anew: for a change that
// cannot be made in place (another icon, whose images differ in number and
// size from the stub's own), the whole .rsrc is laid out again from a list
// of resources and the .reloc section that follows it is moved.
#ifndef TRNX_TOOLS_LIBRARY_RESOURCE_SECTION_H
#define TRNX_TOOLS_LIBRARY_RESOURCE_SECTION_H

#include "tools/library/stub_image.h"

#include <cstdint>
#include <vector>

namespace trnx::lib {

// One resource with its bytes.  Type, name and language are numbers: the
// stub's resources have no names of text.
struct ResourceData {
    uint32_t type = 0, name = 0, language = 0;
    uint32_t codePage = 0;
    std::vector<uint8_t> bytes;
};

// An image whose resource section cannot be rebuilt here: one whose last
// two sections are not .rsrc then .reloc with nothing after them in the
// file (the stub's layout, stub/stub.ld), a signed image, or resources
// named by text, which the list above cannot carry.
class ResourceLayoutError : public ImageError {
  public:
    using ImageError::ImageError;
};

// Every resource of the image with its bytes, in the directory's order.
// Throws ImageError for a file that is not a PE32 image or whose resource
// directory is damaged, ResourceLayoutError for a resource named by text.
std::vector<ResourceData> ReadResourceData(const std::vector<uint8_t> &image);

// Replaces the image's resource section by one holding `resources`, then
// moves the .reloc section to follow it: the directory tree (entries
// sorted by number, as the loader's search needs), the data entries with
// their new addresses, each resource's bytes unchanged at an 8-byte
// boundary; the section headers, data directories 2 (resources) and 5
// (relocations), SizeOfImage and SizeOfInitializedData are updated.
// Nothing before .rsrc moves, so file offsets in the code and data
// sections (the payload-offset word) stay where they were.  The image's
// length changes: the caller writes its new length into the payload-offset
// word, then seals the image (SealImage).  Throws ResourceLayoutError as
// above, ImageError for a file that is not a PE32 image.
void RewriteResourceSection(std::vector<uint8_t> &image, const std::vector<ResourceData> &resources);

}  // namespace trnx::lib

#endif
