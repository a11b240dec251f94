// The one mapping from a failure to what trnx prints and its exit status:
// each error type the command and the library throw, with the message and
// status a user and a script see.
#include "tools/trnx/error_report.h"

#include "package/bytes.h"
#include "tools/library/package_error.h"
#include "tools/library/package_writer.h"
#include "tools/library/stub_image.h"
#include "tools/library/volumes.h"
#include "tools/trnx/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

using namespace trnx;

// One row of the table: the name used for the test, a thrower, and the expected message and exit
// status.
struct ReportCase {
    const char *name;
    std::function<void()> fail;  // throws the error
    const char *message;
    ExitStatus status;
};

class TrnxErrorReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(TrnxErrorReport, GivesTheMessageAndTheExitStatus) {
    const ReportCase &c = GetParam();
    // The error is caught as an exception_ptr with catch (...), so ReportError has to handle any
    // thrown type, including ones not derived from std::exception.
    std::exception_ptr error;
    try {
        c.fail();
    } catch (...) {
        error = std::current_exception();
    }
    // This guards against a case whose thrower returns, which would pass a null pointer to
    // ReportError.
    ASSERT_TRUE(error) << "the case throws nothing";
    ErrorReport report = ReportError(error);
    EXPECT_EQ(report.message, c.message);
    EXPECT_EQ(report.status, c.status);
}

// Only a PackageReadError whose third argument is true gives EXIT_PACKAGE_DAMAGED; every other
// case gives EXIT_UNUSABLE_INPUT. A place, when given, follows the message after ": ". ImageError
// gains a "not a stub image: " prefix, logic_error gains "internal error: ", and a thrown int
// gives "internal error" alone.
const ReportCase kReportCases[] = {
    {"InputErrorWithAPlace", [] { throw InputError("package.level must be 1 to 12", "package.toml line 2"); },
     "package.level must be 1 to 12: package.toml line 2", EXIT_UNUSABLE_INPUT},
    {"InputErrorWithoutAPlace", [] { throw InputError("the script is larger than 2 GiB - 1 bytes"); },
     "the script is larger than 2 GiB - 1 bytes", EXIT_UNUSABLE_INPUT},
    {"DamagedPackage", [] { throw lib::PackageReadError("the package ends inside its header", "setup.exe", true); },
     "the package ends inside its header: setup.exe", EXIT_PACKAGE_DAMAGED},
    {"NoPackage", [] { throw lib::PackageReadError("not a package", "notes.txt", false); },
     "not a package: notes.txt", EXIT_UNUSABLE_INPUT},
    {"UnreadableFile", [] { throw FileError("cannot read the splash", "splash.png"); },
     "cannot read the splash: splash.png", EXIT_UNUSABLE_INPUT},
    {"UncuttablePackage", [] { throw lib::VolumeError("not a package: it ends inside item 3", "setup.exe"); },
     "not a package: it ends inside item 3: setup.exe", EXIT_UNUSABLE_INPUT},
    {"UnbuildablePackage", [] { throw lib::PackageError("package larger than 2 GB"); }, "package larger than 2 GB",
     EXIT_UNUSABLE_INPUT},
    {"NoStubImage", [] { throw lib::ImageError("payload-offset marker not found"); },
     "not a stub image: payload-offset marker not found", EXIT_UNUSABLE_INPUT},
    {"FileSystem",
     [] {
         // The report uses the error code's text and the first path, and drops the "status"
         // operation word; without a path, the code's text stands alone.
         throw std::filesystem::filesystem_error("status", std::filesystem::path("out/a.txt"),
                                                 std::make_error_code(std::errc::permission_denied));
     },
     "Permission denied: out/a.txt", EXIT_UNUSABLE_INPUT},
    {"FileSystemWithoutAPath",
     [] { throw std::filesystem::filesystem_error("status", std::make_error_code(std::errc::permission_denied)); },
     "Permission denied", EXIT_UNUSABLE_INPUT},
    {"OutOfMemory", [] { throw std::bad_alloc(); }, "out of memory", EXIT_UNUSABLE_INPUT},
    {"FaultOfOurs", [] { throw std::logic_error("index out of range"); }, "internal error: index out of range",
     EXIT_UNUSABLE_INPUT},
    {"NotAnException", [] { throw 7; }, "internal error", EXIT_UNUSABLE_INPUT},
};

// Each case's name becomes its test name, so names must be unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, TrnxErrorReport, ::testing::ValuesIn(kReportCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
