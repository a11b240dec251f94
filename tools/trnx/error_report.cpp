/*
 * Turns a failure captured anywhere in the command into the text and exit status main reports. It
 * rethrows the exception and lets the catch clauses pick by its type, top to bottom, so the first
 * clause that matches wins.
 */
#include "tools/trnx/error_report.h"

#include "package/bytes.h"
#include "tools/library/package_error.h"
#include "tools/library/package_writer.h"
#include "tools/library/stub_image.h"
#include "tools/library/volumes.h"

#include <filesystem>
#include <new>

namespace trnx {

ErrorReport ReportError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CommandError &e) {
        return {e.what(), e.Status()};
    } catch (const lib::PackageReadError &e) {
        // Only a package marked damaged gives exit 1; any other read failure counts as unusable
        // input.
        return {e.what(), e.Damaged() ? EXIT_PACKAGE_DAMAGED : EXIT_UNUSABLE_INPUT};
    } catch (const FileError &e) {
        return {e.what(), EXIT_UNUSABLE_INPUT};
    } catch (const lib::VolumeError &e) {
        return {e.what(), EXIT_UNUSABLE_INPUT};
    } catch (const lib::PackageError &e) {
        return {e.what(), EXIT_UNUSABLE_INPUT};
    } catch (const lib::ImageError &e) {
        return {std::string("not a stub image: ") + e.what(), EXIT_UNUSABLE_INPUT};
    } catch (const std::filesystem::filesystem_error &e) {
        std::string where = e.path1().string();
        // With an empty first path the message is the system's reason alone, without ": ".
        return {e.code().message() + (where.empty() ? "" : ": " + where), EXIT_UNUSABLE_INPUT};
    } catch (const std::bad_alloc &) {
        return {"out of memory", EXIT_UNUSABLE_INPUT};
    } catch (const std::exception &e) {
        return {std::string("internal error: ") + e.what(), EXIT_UNUSABLE_INPUT};
    } catch (...) {
        // Even a thrown non-exception still gets a message and status 2 instead of escaping main.
        return {"internal error", EXIT_UNUSABLE_INPUT};
    }
}

}  // namespace trnx
