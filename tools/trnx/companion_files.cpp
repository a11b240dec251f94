/*
 * Finds the stub image and the reference engine from the running program's path and describes them
 * for the version output. CompanionCandidates gives the two places in order, CompanionFile picks
 * the first that exists, and IdentityLine reads each found file whole for its length and CRC-32.
 */
#include "tools/trnx/companion_files.h"

#include "tools/library/package_writer.h"
#include "tools/trnx/input_file.h"

#include <cinttypes>
#include <cstdio>
#include <system_error>

namespace trnx {

namespace fs = std::filesystem;

namespace {

// The running program's own path; empty when the system does not say.
fs::path SelfPath() {
    std::error_code ec;
    // Where /proc/self/exe cannot be read, the error code is set and the empty path tells callers
    // to fall back.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
}

// One line of CompanionIdentity for the companion `name`, called `what`.
std::string IdentityLine(const char *what, const char *name) {
    std::vector<fs::path> candidates = CompanionCandidates(SelfPath(), name);
    for (const fs::path &candidate : candidates) {
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec)) continue;
        std::string line = std::string(what) + ": " + candidate.string();
        try {
            std::vector<uint8_t> bytes = ReadInputFile(candidate, what, kItemLimit);
            char figures[64];
            std::snprintf(figures, sizeof figures, " (%zu bytes, CRC-32 %08" PRIx32 ")", bytes.size(),
                          lib::PackageCrc32(bytes));
            line += figures;
        } catch (const std::exception &e) {
            line += std::string(" (unreadable: ") + e.what() + ")";
        }
        return line;
    }
    std::string line = std::string(what) + ": not found (looked at ";
    for (size_t i = 0; i < candidates.size(); ++i) line += (i ? ", " : "") + candidates[i].string();
    return line + ")";
}

}  // namespace

std::vector<fs::path> CompanionCandidates(const fs::path &self, const char *name) {
    fs::path folder = self.parent_path();
    // Normalising turns /usr/bin/../lib/trnx/trnx-stub.exe into /usr/lib/trnx/trnx-stub.exe, so
    // messages show a plain path.
    return {folder / name, (folder / kInstalledCompanionFolder / name).lexically_normal()};
}

fs::path CompanionFile(const char *name) {
    fs::path self = SelfPath();
    // With no known path, the bare name is resolved against the current folder.
    if (self.empty()) return fs::path(name);
    std::vector<fs::path> candidates = CompanionCandidates(self, name);
    for (const fs::path &candidate : candidates) {
        std::error_code ec;
        if (fs::exists(candidate, ec)) return candidate;
    }
    // For example, /opt/x/bin/trnx with neither file present names /opt/x/lib/trnx/NAME.
    return self.parent_path().filename() == "bin" ? candidates[1] : candidates[0];
}

std::string CompanionIdentity() {
    return IdentityLine("stub image", kStubBesideTrnx) + "\n" + IdentityLine("reference engine", kEngineBesideTrnx) +
           "\n";
}

}  // namespace trnx
