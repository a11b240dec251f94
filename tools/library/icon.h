// The installer's icon: an .ico file read strictly, and the stub image's
// icon group 108 replaced by its images or by those made from a picture
// (icon_picture.h).  No PNG decoding here: the inspect verbs of trnx.exe
// read icon groups without libpng.
#ifndef TRNX_TOOLS_LIBRARY_ICON_H
#define TRNX_TOOLS_LIBRARY_ICON_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace trnx::lib {

// Resource types of icons, and the icon group of the stub's window class
// (display/: the class loads icon 108).
constexpr uint32_t kResourceTypeIcon = 3;
constexpr uint32_t kResourceTypeGroupIcon = 14;
constexpr uint32_t kStubIconGroupId = 108;

// An icon file or picture that is refused: the message says what is wrong
// and where (which image, which offset).
class IconError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One image of an icon: its directory entry's facts and its bytes (a
// bitmap without file header, its height doubled for the AND mask, or a
// whole PNG file).
struct IconImage {
    uint8_t width = 0, height = 0;  // 0 stands for 256
    uint8_t colorCount = 0;         // 0 for 256 colours or more
    uint8_t reserved = 0;
    uint16_t planes = 0, bitCount = 0;
    std::vector<uint8_t> bytes;

    unsigned Width() const { return width ? width : 256u; }
    unsigned Height() const { return height ? height : 256u; }
};

// The images of an .ico file, as they are, in the file's order.  Every
// count, size and offset is checked: the directory against the file's
// length, each image's extent within the file and apart from the others,
// and each image's own header against its entry (a PNG's size; a
// bitmap's size, planes, bit depth, no compression, and its bytes enough
// for its colours, its pixels and its mask).  An entry that leaves planes
// or bit count 0 takes them from its image, so that Windows can choose
// among the images.  Throws IconError naming what is wrong.
std::vector<IconImage> ReadIcoFile(const std::vector<uint8_t> &file);

// The sides Windows shows most (16, 32, 48) that no square image of
// `images` has: an icon without them is scaled by the system, blurred.
std::vector<unsigned> MissingCommonSides(const std::vector<IconImage> &images);

// Replaces the stub image's icon group 108 and its icon images by
// `images` (ids chosen after the other icons' ids; the group's language
// kept), rebuilding the resource section (resource_section.h).  The caller
// writes the image's new length into its payload-offset word and seals
// it.  Throws ImageError for an image without icon group 108 or whose
// resource section cannot be rebuilt, IconError for no images or too many
// for the ids.
void ReplaceStubIcon(std::vector<uint8_t> &image, const std::vector<IconImage> &images);

// One entry of an icon group, as the group states it.
struct IconGroupEntry {
    unsigned width = 0, height = 0;  // 256 for 0
    unsigned bitCount = 0;
    uint32_t bytes = 0;
    uint16_t id = 0;
};
// The entries of icon group `id` (any language).  Throws ImageError for
// an image without that group, or a group whose entries overrun it.
std::vector<IconGroupEntry> ReadIconGroup(const std::vector<uint8_t> &image, uint32_t id = kStubIconGroupId);

}  // namespace trnx::lib

#endif
