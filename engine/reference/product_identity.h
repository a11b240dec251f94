// A product's identity as the reference engine registers it: the id that
// names its key among the installed programs, and its version, which
// decides between an upgrade, a repair and a refused downgrade.  Plain C++
// with no system calls: the engine, trnx build and the tests share it.
#ifndef TRNX_ENGINE_REFERENCE_PRODUCT_IDENTITY_H
#define TRNX_ENGINE_REFERENCE_PRODUCT_IDENTITY_H

#include <stddef.h>

// The longest id, without its NUL.  The system's key names reach 255
// characters; 100 leaves the id room inside any path the engine builds
// from it and is far beyond a product's name or a GUID in braces (38).
#define PRODUCT_ID_LIMIT 100
#define PRODUCT_ID_ROOM (PRODUCT_ID_LIMIT + 1)

// A version is 1 to 4 dotted decimal parts, each 0 to 65535 (the system's
// own file versions have four 16-bit parts), so "65535.65535.65535.65535"
// is the longest text.
#define PRODUCT_VERSION_PARTS 4
#define PRODUCT_VERSION_PART_LIMIT 65535u
#define PRODUCT_VERSION_ROOM 24

// A version read from its text.  Missing parts count as 0: 1.2 and 1.2.0
// are the same version.
struct ProductVersion {
    unsigned parts[PRODUCT_VERSION_PARTS];
    int count;  // the parts the text gave, 1 to 4
};

// True when text[0 .. length-1] is a product id: 1 to PRODUCT_ID_LIMIT
// characters of letters, digits, '.', '-' and '_', starting with a letter
// or a digit; or such an id inside one pair of braces ("{...}", the GUID
// form), the braces counted in the limit.  Such an id is a key name on
// every system, a folder name, and a word of the command line.
bool IsProductId(const char *text, size_t length);

// Reads text[0 .. length-1] as a version into `out`.  False, with `out`
// unchanged, for anything but 1 to 4 parts of 1 to 5 decimal digits
// separated by single dots, each part at most 65535.
bool ParseProductVersion(const char *text, size_t length, ProductVersion *out);

// -1, 0 or 1 as `a` is older than, the same as or newer than `b`, part by
// part from the first, a missing part counting as 0.
int CompareProductVersions(const ProductVersion &a, const ProductVersion &b);

#endif
