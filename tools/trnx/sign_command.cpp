// trnx sign: puts an Authenticode signature on a package with osslsigncode,
// and names a signature's signer for trnx info.
//
// A signature is appended to the end of the file, so a package whose
// header carries an expected archive size (size-table entry 13) would be
// refused by its own stub once signed.  The signature covers the payload,
// entry 13 included, so the entry must hold the final length before the
// signature is made: the package is signed once to learn the signed
// length, the entry is set to it, and the package is signed again; the
// length of a signature can move by a byte or two (a timestamp's encoding),
// so this repeats until the length stands still.
//
// A signature vouches for the package, so a package that does not test
// sound is refused before anything is written.  osslsigncode's files live
// in a folder made new for the run beside the output, and the signed file
// takes the package's permissions before it is renamed into place.
#include "tools/trnx/commands.h"
#include "tools/trnx/errors.h"
#include "tools/trnx/inspect_output.h"
#include "tools/trnx/reference_items.h"

#include "package/bytes.h"
#include "package/format.h"
#include "tools/library/package_reader.h"
#include "tools/library/stub_image.h"

#include <CLI/CLI.hpp>
#include <openssl/bio.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace trnx {

using namespace lib;

namespace {

namespace fs = std::filesystem;

// Signing twice settles the length; the rest is room for a timestamp
// server whose answers differ in length from one request to the next.
constexpr int kSigningRounds = 6;

struct SignOptions {
    std::string package, cert, key, timestampUrl, output;
};

// The lines of osslsigncode's log that say why it failed: what it printed
// itself ("Failed to decode private key file: KEY"), without the bare
// "Failed" it ends with and the OpenSSL error stack ("40B0...:error:...")
// that repeats the reason in the library's words.
std::string SignerReason(const fs::path &log) {
    std::string reason, last;
    if (FILE *f = std::fopen(log.c_str(), "r")) {
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, f)) {
            std::string line = buffer;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (line.empty()) continue;
            last = line;
            size_t error = line.find(":error:");
            bool stack = error != std::string::npos && line.find_first_not_of("0123456789ABCDEFabcdef") == error;
            if (stack || line == "Failed") continue;
            reason += (reason.empty() ? "" : "; ") + line;
        }
        std::fclose(f);
    }
    return reason.empty() ? last : reason;
}

// Runs osslsigncode with `args`; its chatter goes to `log`, a new file.
// Throws InputError with what it said when it fails.
void RunSigner(const std::vector<std::string> &args, const fs::path &log) {
    std::vector<char *> argv;
    std::string program = "osslsigncode";
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string &a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw InputError(spawned == ENOENT ? "osslsigncode not found (Debian package osslsigncode)"
                                           : std::string("cannot run osslsigncode: ") + std::strerror(spawned));
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) return;
    std::string reason = SignerReason(log);
    throw InputError("osslsigncode failed" + (reason.empty() ? std::string() : ": " + reason));
}

// A folder of this run's own beside the output, for the files osslsigncode
// reads and writes: made new (mkdtemp, mode 0700), so that no name in it
// can be a link or a file of the user's, and removed with what it holds
// when the object goes.  The signed file is renamed out of it, which stays
// within one file system.
class WorkFolder {
  public:
    explicit WorkFolder(const fs::path &output) {
        fs::path pattern = output;
        pattern += ".trnx-sign-XXXXXX";
        std::string name = pattern.string();
        if (mkdtemp(name.data()) == nullptr)
            throw InputError(std::string("cannot make a work folder beside the output: ") + std::strerror(errno),
                             output.string());
        path_ = name;
    }
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;
    const fs::path &Path() const { return path_; }

  private:
    fs::path path_;
};

// Tests the package as `trnx test` does, every item decoded and checked.
// A signature would vouch for damage (and the expected size, set to the
// new length, would no longer catch a cut), so a package that does not
// test sound is refused: CommandError, exit 1, naming the first damaged
// item, before anything is written.
void RefuseDamaged(const std::string &package) {
    PackageReader reader(package);
    reader.SetScriptItemsReader(ReferenceScriptItems);
    int damaged = 0;
    std::string first;
    WalkSummary summary =
        reader.Walk(PackageReader::Decode::Always, {}, [&](const PackageItem &item, const ItemOutcome &outcome) {
            if (outcome.Ok()) return;
            if (damaged++ == 0) first = ItemPlace(item) + ": " + Joined(outcome.problems);
        });
    std::vector<std::string> problems = PackageProblems(reader, summary);
    if (damaged == 0 && problems.empty()) return;
    std::string what = damaged ? first : "the package: " + problems.front();
    if (damaged > 1) what += " (and " + std::to_string(damaged - 1) + " more items damaged)";
    throw CommandError("damaged, not signed: " + what, package, EXIT_PACKAGE_DAMAGED);
}

// Signs `options.package` into `options.output` (or in place): signing
// rounds until the expected size stands still, then the signed file is read
// back and renamed into place only once it checks out.  Returns
// EXIT_ALL_GOOD; throws on any failure, leaving the package untouched.
ExitStatus RunSign(const SignOptions &options) {
    for (const std::string *file : {&options.cert, &options.key})
        if (!fs::is_regular_file(*file)) throw InputError("not a readable file", *file);
    RefuseDamaged(options.package);
    // The signed file keeps the package's permissions (an installer's
    // execute bits), in place or under a new name.
    struct stat packageStat;
    if (stat(options.package.c_str(), &packageStat) != 0)
        throw InputError(std::string("cannot read: ") + std::strerror(errno), options.package);
    size_t expectedAt = 0;
    std::optional<PackageSignature> earlier;
    {
        PackageReader reader(options.package);
        expectedAt = (size_t)(reader.PayloadOffset() + HEADER_SIZES_AT + 4 * SIZE_ARCHIVE_EXPECTED);
        earlier = reader.Signature();
    }
    std::vector<uint8_t> unsigned_ = ReadWholeFile(options.package, "the package");
    if (earlier) {
        // Signing again (a renewed certificate): the earlier signature goes
        // and its directory entry is cleared; what stays is the package as
        // it was signed, the signer's padding included, which a new
        // signature needs no more of.
        unsigned_.resize((size_t)earlier->offset);
        size_t at = PeCertificateDirectoryAt(unsigned_);
        StoreLe32(&unsigned_[at], 0);
        StoreLe32(&unsigned_[at + 4], 0);
    }
    const bool checked = LoadLe32(&unsigned_[expectedAt]) != 0;

    fs::path output = options.output.empty() ? fs::path(options.package) : fs::path(options.output);
    WorkFolder work(output);
    const fs::path in = work.Path() / "unsigned", out = work.Path() / "signed";

    std::vector<std::string> args = {"sign", "-certs", options.cert, "-key", options.key, "-h", "sha256"};
    if (!options.timestampUrl.empty()) {
        args.push_back("-ts");
        args.push_back(options.timestampUrl);
    }
    args.insert(args.end(), {"-in", in.string(), "-out", out.string()});

    // The length to set: first the unsigned length, then each round's
    // signed length, until a round signs to the length it was given.
    uint32_t length = (uint32_t)unsigned_.size();
    bool settled = false;
    for (int round = 0; round < kSigningRounds && !settled; ++round) {
        if (checked) StoreLe32(&unsigned_[expectedAt], length);
        WriteWholeFile(in.string(), unsigned_, "the package to sign");
        std::error_code ignored;
        fs::remove(out, ignored);
        RunSigner(args, work.Path() / ("round" + std::to_string(round) + ".log"));
        std::error_code error;
        uintmax_t signedLength = fs::file_size(out, error);
        if (error) throw InputError("osslsigncode wrote no file", out.string());
        if (signedLength > (uintmax_t)INT32_MAX)
            throw InputError("the signed package is larger than 2 GiB - 1 bytes", options.package);
        settled = !checked || signedLength == length;
        length = (uint32_t)signedLength;
    }
    if (!settled)
        throw InputError("the signed length did not settle after " + std::to_string(kSigningRounds) +
                             " rounds (the timestamp server answers with a different length each time)",
                         options.package);

    // The signed package must say its own length, and carry the signature
    // where the reader finds it.
    {
        PackageReader check(out.string());
        if (!check.Signature()) throw InputError("osslsigncode left no signature", out.string());
        if (checked && check.Header().sizes[SIZE_ARCHIVE_EXPECTED] != check.FileSize())
            throw InputError("the signed package's expected size does not match its length", out.string());
    }
    if (chmod(out.c_str(), packageStat.st_mode & 07777) != 0)
        throw InputError(std::string("cannot set the signed package's permissions: ") + std::strerror(errno),
                         output.string());
    std::error_code error;
    fs::rename(out, output, error);
    if (error) throw InputError("cannot write: " + error.message(), output.string());
    std::printf("%s: signed, %u bytes%s\n", output.string().c_str(), length,
                checked ? ", its expected size set to its signed length" : "");
    return EXIT_ALL_GOOD;
}

}  // namespace

std::string SignerSubject(const std::vector<uint8_t> &pkcs7) {
    if (pkcs7.empty()) return {};
    const unsigned char *p = pkcs7.data();
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> signedData(d2i_PKCS7(nullptr, &p, (long)pkcs7.size()), PKCS7_free);
    if (!signedData || !PKCS7_type_is_signed(signedData.get())) return {};
    STACK_OF(X509) *signers = PKCS7_get0_signers(signedData.get(), nullptr, 0);
    if (!signers) return {};
    std::string subject;
    if (sk_X509_num(signers) > 0) {
        X509 *cert = sk_X509_value(signers, 0);
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        if (bio && X509_NAME_print_ex(bio.get(), X509_get_subject_name(cert), 0, XN_FLAG_RFC2253) >= 0) {
            char *text = nullptr;
            long n = BIO_get_mem_data(bio.get(), &text);
            if (n > 0) subject.assign(text, (size_t)n);
        }
    }
    sk_X509_free(signers);
    return subject;
}

Verb AddSignCommand(CLI::App &app) {
    auto options = std::make_shared<SignOptions>();
    auto *sub = app.add_subcommand("sign", "Sign a package (Authenticode, through osslsigncode); a package that "
                                           "checks its own length gets its signed length as the expected size");
    sub->add_option("PACKAGE", options->package, "the package to sign")->required();
    sub->add_option("--cert", options->cert, "the certificate (PEM, or DER), with its chain")->required();
    sub->add_option("--key", options->key, "the certificate's private key (PEM or DER, unencrypted)")->required();
    sub->add_option("--timestamp-url", options->timestampUrl, "an RFC 3161 timestamp server");
    sub->add_option("-o,--output", options->output, "where to write the signed package (default: in place)");
    return {sub, [options] { return RunSign(*options); }};
}

}  // namespace trnx
