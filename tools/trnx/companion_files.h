// Where trnx finds the files it packs but does not build: the stub image
// and the reference engine.  Two places, in this order:
//   beside the trnx program          a build tree (`make` copies both into
//                                    build/native, beside build/native/trnx)
//   ../lib/trnx from the program     an installation (PREFIX/bin/trnx with
//                                    PREFIX/lib/trnx/), wherever PREFIX is
// Both are found from the program's own path, so trnx works from any
// folder and from any prefix.
#ifndef TRNX_TOOLS_TRNX_COMPANION_FILES_H
#define TRNX_TOOLS_TRNX_COMPANION_FILES_H

#include <filesystem>
#include <string>
#include <vector>

namespace trnx {

// The file names of the two companions, the same in both places.
constexpr const char *kStubBesideTrnx = "trnx-stub.exe";
constexpr const char *kEngineBesideTrnx = "trnx-engine.dll";

// The folder an installation keeps the companions in, from the folder of
// the trnx program.
constexpr const char *kInstalledCompanionFolder = "../lib/trnx";

// The places, in order, where the companion `name` is looked for when the
// program is `self`.
std::vector<std::filesystem::path> CompanionCandidates(const std::filesystem::path &self, const char *name);

// The companion `name` of the running trnx: the first of its candidates
// that exists; when none does, the one a user should put it at (the
// installed place when trnx stands in a folder named bin, else beside
// trnx), so that the error naming it points the right way.
std::filesystem::path CompanionFile(const char *name);

// The identity of the companions, for `trnx --version`: one line each,
// "stub image: PATH (N bytes, CRC-32 XXXXXXXX)" or "stub image: not found
// (looked at A, B)".
std::string CompanionIdentity();

}  // namespace trnx

#endif
