// Decoding speed of ExtractItem against zlib, libdeflate and ISA-L, and
// Crc32Update against their CRC-32 routines, in one run.
//
// The corpus is made from what any machine of ours has: documentation
// text, C headers, ELF libraries and PE32 images from the system (the
// MinGW and Wine trees), plus generated logs, random bytes and an
// installer-like mix of all of these.  Each class is compressed by zlib
// at levels 1, 6 and 9 and by libdeflate at level 12.  Every decoder
// produces the CRC-32 of what it decodes, as an installer must, and
// decodes to memory and to a file.  Rounds are interleaved (every decoder
// on every sample once per round) so that a busy machine slows all alike;
// the figures are medians over the rounds of the decoding thread's CPU
// time, and the ratios are our speed over each peer's (above 1: we are
// faster).
//
// Usage: decoder_bench [rounds] [MiB per class]   (default 5 and 4)
//        decoder_bench --crc-only [rounds]          (the CRC-32 rounds alone,
//        with ours on each of its paths the processor has)
// With DECODER_BENCH_OURS_ONLY set in the environment only our decoder
// runs, and no CRC-32 rounds (to profile it alone); the peers' columns
// then stay empty.
#include "decoder_harness.h"
#include "tests/common/raw_deflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Files up to this size are taken whole; larger ones contribute their
// first part, so that one big library does not make up a whole class.
const size_t kFilePiece = 512 << 10;
const size_t kFileBufferSize = 32768;  // the peers' output chunk to files

struct Sample {
    std::string cls;     // text, source, elf, pe, log, random, mix
    std::string coder;   // zlib-1, zlib-6, zlib-9, libdeflate-12
    const Bytes *data;
    Bytes stream;
    Bytes item;          // stream with its trailer, for ExtractItem
};

bool StartsWith(const Bytes &b, const char *magic, size_t n) {
    return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
}

Bytes ReadUpTo(const fs::path &p, size_t limit) {
    Bytes b;
    std::ifstream in(p, std::ios::binary);
    if (!in) return b;
    b.resize(limit);
    in.read(reinterpret_cast<char *>(b.data()), (std::streamsize)limit);
    b.resize((size_t)in.gcount());
    return b;
}

Bytes Gunzip(const fs::path &p, size_t limit) {
    Bytes b(limit);
    gzFile f = gzopen(p.c_str(), "rb");
    if (!f) return {};
    int n = gzread(f, b.data(), (unsigned)limit);
    gzclose(f);
    b.resize(n > 0 ? (size_t)n : 0);
    return b;
}

// Walks the roots in a fixed order and appends what `take` returns for
// each regular file until `size` bytes are gathered.
Bytes Gather(const std::vector<std::string> &roots, size_t size,
             const std::function<Bytes(const fs::path &)> &take) {
    Bytes out;
    for (const std::string &root : roots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        std::vector<fs::path> files;
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path &f : files) {
            Bytes b = take(f);
            size_t n = std::min(b.size(), size - out.size());
            out.insert(out.end(), b.begin(), b.begin() + (ptrdiff_t)n);
            if (out.size() >= size) return out;
        }
    }
    return out;
}

Bytes MakeLog(size_t size) {
    static const char *const levels[] = {"INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR"};
    static const char *const what[] = {"copying file", "registry key written", "shortcut created",
                                       "service started", "checksum verified", "disk space checked",
                                       "extracting item", "rollback point saved"};
    uint32_t s = 12345;
    auto next = [&s] { return s = s * 1103515245u + 12345u, s >> 8; };
    Bytes out;
    char line[256];
    unsigned t = 0;
    while (out.size() < size) {
        t += next() % 900;
        int n = std::snprintf(line, sizeof line, "2026-12-%02u %02u:%02u:%02u.%03u [%s] %s C:\\Program Files\\App\\%u\\file%u.dat (%u bytes)\n",
                              1 + t / 86400000 % 28, t / 3600000 % 24, t / 60000 % 60, t / 1000 % 60, t % 1000,
                              levels[next() % 6], what[next() % 8], next() % 40, next() % 5000, next() % 1000000);
        out.insert(out.end(), line, line + n);
    }
    out.resize(size);
    return out;
}

Bytes Compress(const Bytes &data, const std::string &coder) {
    if (coder == "libdeflate-12") {
        libdeflate_compressor *c = libdeflate_alloc_compressor(12);
        Bytes out(libdeflate_deflate_compress_bound(c, data.size()));
        out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size()));
        libdeflate_free_compressor(c);
        return out;
    }
    return raw_deflate::RawDeflate(data, coder.back() - '0');
}

// --- The decoders, each producing the output and its CRC-32 ----------------

struct Sinks {
    Bytes memory;         // the flat output buffer
    std::string path;     // the output file
};

uint32_t OursToMemory(const Sample &s, TempFile &in, Sinks &k) {
    _llseek(in.handle(), 0, FILE_BEGIN);
    gStub.pMemOut = k.memory.data();
    gPriv.pMemEnd = k.memory.data() + k.memory.size();
    DWORD stored = 0;
    ExtractItem(in.handle(), 0, (LONG)s.item.size(), &stored);
    gStub.pMemOut = nullptr;
    gPriv.pMemEnd = nullptr;
    return gStub.bError ? 0 : gStub.lCrc;
}

uint32_t OursToFile(const Sample &s, TempFile &in, Sinks &k) {
    _llseek(in.handle(), 0, FILE_BEGIN);
    HFILE out = _lcreat(k.path.c_str(), 0);
    ExtractItem(in.handle(), out, (LONG)s.item.size(), nullptr);
    _lclose(out);
    return gStub.bError ? 0 : gStub.lCrc;
}

uint32_t ZlibDecode(const Sample &s, Sinks &k, int fd) {
    z_stream z = {};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef *>(s.stream.data());
    z.avail_in = (uInt)s.stream.size();
    uLong crc = crc32(0, nullptr, 0);
    int r = Z_OK;
    if (fd < 0) {
        z.next_out = k.memory.data();
        z.avail_out = (uInt)k.memory.size();
        r = inflate(&z, Z_FINISH);
        crc = crc32(crc, k.memory.data(), (uInt)z.total_out);
    } else {
        Bytes &chunk = k.memory;  // the first 32 KiB serve as the chunk
        while (r == Z_OK) {
            z.next_out = chunk.data();
            z.avail_out = kFileBufferSize;
            r = inflate(&z, Z_NO_FLUSH);
            size_t n = kFileBufferSize - z.avail_out;
            crc = crc32(crc, chunk.data(), (uInt)n);
            if (write(fd, chunk.data(), n) != (ssize_t)n) r = Z_ERRNO;
        }
    }
    inflateEnd(&z);
    return r == Z_STREAM_END ? (uint32_t)crc : 0;
}

uint32_t LibdeflateDecode(const Sample &s, Sinks &k, int fd, libdeflate_decompressor *d) {
    size_t n = 0;
    if (libdeflate_deflate_decompress(d, s.stream.data(), s.stream.size(), k.memory.data(), k.memory.size(), &n) !=
        LIBDEFLATE_SUCCESS)
        return 0;
    uint32_t crc = libdeflate_crc32(0, k.memory.data(), n);
    if (fd >= 0 && write(fd, k.memory.data(), n) != (ssize_t)n) return 0;
    return crc;
}

uint32_t IsalDecode(const Sample &s, Sinks &k, int fd) {
    static inflate_state state;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_GZIP_NO_HDR;  // raw DEFLATE with the CRC-32 of the output
    state.next_in = const_cast<uint8_t *>(s.stream.data());
    state.avail_in = (uint32_t)s.stream.size();
    if (fd < 0) {
        state.next_out = k.memory.data();
        state.avail_out = (uint32_t)k.memory.size();
        if (isal_inflate(&state) != ISAL_DECOMP_OK || state.block_state != ISAL_BLOCK_FINISH) return 0;
        return state.crc;
    }
    while (state.block_state != ISAL_BLOCK_FINISH) {
        state.next_out = k.memory.data();
        state.avail_out = kFileBufferSize;
        if (isal_inflate(&state) != ISAL_DECOMP_OK) return 0;
        size_t n = kFileBufferSize - state.avail_out;
        if (write(fd, k.memory.data(), n) != (ssize_t)n) return 0;
        if (n == 0 && state.avail_in == 0 && state.block_state != ISAL_BLOCK_FINISH) return 0;
    }
    return state.crc;
}

// The time the decoding thread spends running, user and system (a file
// sink's writes included).  On a machine shared with builds and tests,
// wall time would also count the turns of other processes, which fall on
// whichever decoder happens to be running.
double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double Seconds(const std::function<uint32_t()> &run, uint32_t expected, const char *who) {
    double t0 = ThreadSeconds();
    uint32_t crc = run();
    double t = ThreadSeconds() - t0;
    if (crc != expected) {
        std::fprintf(stderr, "decoder_bench: %s gave CRC %08x, expected %08x\n", who, crc, expected);
        std::exit(1);
    }
    return t;
}

double Median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

const char *const kDecoders[] = {"ours", "zlib", "libdeflate", "isa-l"};
const char *const kSinks[] = {"memory", "file"};

std::string Machine() {
    std::string cpu = "unknown CPU";
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("model name", 0) == 0) {
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    }
    utsname u;
    uname(&u);
    return cpu + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores, " + u.sysname + " " + u.release;
}

// CRC-32 rounds on 64 MiB of random bytes: ours on each path the
// processor has (the widest is what Crc32Update chooses, reported as
// "ours"), zlib, libdeflate and ISA-L, interleaved.  Prints the figures
// and the ratios; `byPath` adds a line for each of our paths.
void CrcRounds(int rounds, bool byPath) {
    Bytes crcData = MakeRandom(64u << 20, 9);
    const int widest = Crc32UsePath(CRC32_PATH_CLMUL256);
    const int entries = 4 + widest;  // ours on each narrower path after the peers
    std::vector<std::vector<double>> crcTimes(entries);
    uint32_t want = ReferenceCrc32(crcData);
    auto ours = [&] {
        Crc32Update(nullptr, 0);
        return (uint32_t)Crc32Update(crcData.data(), (DWORD)crcData.size());
    };
    for (int round = 0; round < rounds; round++) {
        for (int step = 0; step < entries; step++) {
            int d = (step + round) % entries;
            if (!byPath && d >= 4) continue;
            std::function<uint32_t()> run;
            switch (d) {
            case 0: run = ours; break;
            case 1: run = [&] { return (uint32_t)crc32(0, crcData.data(), (uInt)crcData.size()); }; break;
            case 2: run = [&] { return libdeflate_crc32(0, crcData.data(), crcData.size()); }; break;
            case 3: run = [&] { return crc32_gzip_refl(0, crcData.data(), crcData.size()); }; break;
            default: run = ours; break;
            }
            if (d >= 4) Crc32UsePath(d - 4);
            crcTimes[d].push_back(Seconds(run, want, d >= 4 ? "ours (narrower path)" : kDecoders[d]));
            Crc32UsePath(widest);
        }
    }
    double crcMb = (double)crcData.size() / 1e6;
    std::vector<double> crcMedian(entries);
    for (int d = 0; d < entries; d++) crcMedian[d] = byPath || d < 4 ? Median(crcTimes[d]) : 0;
    std::printf("CRC-32 of 64 MiB: ours %.0f MB/s, zlib %.0f, libdeflate %.0f, isa-l crc32_gzip_refl %.0f\n", crcMb / crcMedian[0],
                crcMb / crcMedian[1], crcMb / crcMedian[2], crcMb / crcMedian[3]);
    std::printf("ratios: ours/zlib %.2f, ours/libdeflate %.2f, ours/isa-l %.2f\n", crcMedian[1] / crcMedian[0],
                crcMedian[2] / crcMedian[0], crcMedian[3] / crcMedian[0]);
    if (byPath) {
        // Each path again on one 32 KiB piece 2,048 times over: the drain
        // of a full window, from the cache, where memory speed does not
        // bound the figure.
        static const char *const pathNames[] = {"slicing tables", "carry-less 128-bit", "carry-less 256-bit"};
        const DWORD piece = 32768;
        uint32_t pieceWant = ReferenceCrc32(Bytes(crcData.begin(), crcData.begin() + piece));
        for (int path = 0; path <= widest; path++) {
            Crc32UsePath(path);
            std::vector<double> cached;
            for (int round = 0; round < rounds; round++) {
                cached.push_back(Seconds(
                    [&] {
                        uint32_t crc = 0;
                        for (int i = 0; i < 2048; i++) {
                            Crc32Update(nullptr, 0);
                            crc = Crc32Update(crcData.data(), piece);
                        }
                        return crc;
                    },
                    pieceWant, "ours (cached)"));
            }
            std::printf("ours, %s: %.0f MB/s, from the cache in 32 KiB pieces %.0f MB/s\n", pathNames[path],
                        crcMb / crcMedian[path == widest ? 0 : 4 + path], crcMb / Median(cached));
        }
        Crc32UsePath(widest);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--crc-only") == 0) {
        ResetDecoderState();
        std::printf("Machine: %s\n", Machine().c_str());
        CrcRounds(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5, true);
        return 0;
    }
    const bool oursOnly = std::getenv("DECODER_BENCH_OURS_ONLY") != nullptr;
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    size_t classSize = (argc > 2 ? std::max(1, std::atoi(argv[2])) : 4) * (size_t(1) << 20);

    // --- The corpus ---
    std::map<std::string, Bytes> classes;
    classes["text"] = Gather({"/usr/share/doc", "/usr/share/common-licenses"}, classSize, [](const fs::path &p) {
        if (p.extension() == ".gz") return Gunzip(p, kFilePiece);
        Bytes b = ReadUpTo(p, kFilePiece);
        // Text only: no file with a zero byte in its start.
        return std::find(b.begin(), b.begin() + (ptrdiff_t)std::min<size_t>(b.size(), 4096), 0) ==
                       b.begin() + (ptrdiff_t)std::min<size_t>(b.size(), 4096)
                   ? b
                   : Bytes();
    });
    classes["source"] = Gather({"/usr/include"}, classSize, [](const fs::path &p) {
        auto e = p.extension();
        return e == ".h" || e == ".hpp" || e == ".c" || e == ".cpp" ? ReadUpTo(p, kFilePiece) : Bytes();
    });
    classes["elf"] = Gather({"/usr/lib/x86_64-linux-gnu", "/usr/lib"}, classSize, [](const fs::path &p) {
        Bytes b = ReadUpTo(p, kFilePiece);
        return StartsWith(b, "\x7f" "ELF", 4) ? b : Bytes();
    });
    classes["pe"] = Gather({"/opt/wineroot/usr/lib", "/usr/lib/gcc/i686-w64-mingw32", "/usr/i686-w64-mingw32",
                            "/usr/lib/gcc/x86_64-w64-mingw32", "/usr/share/win32"},
                           classSize, [](const fs::path &p) {
                               std::string e = p.extension().string();
                               std::transform(e.begin(), e.end(), e.begin(), ::tolower);
                               if (e != ".dll" && e != ".exe") return Bytes();
                               Bytes b = ReadUpTo(p, kFilePiece);
                               return StartsWith(b, "MZ", 2) ? b : Bytes();
                           });
    classes["log"] = MakeLog(classSize);
    classes["random"] = MakeRandom(classSize, 3);
    {
        // An installer's payload: pieces of every other class in turn.
        Bytes mix;
        const size_t piece = 192 << 10;
        for (size_t at = 0; mix.size() < classSize; at += piece) {
            size_t before = mix.size();
            for (auto &[name, data] : classes) {
                if (at >= data.size()) continue;
                size_t n = std::min({piece, data.size() - at, classSize - mix.size()});
                mix.insert(mix.end(), data.begin() + (ptrdiff_t)at, data.begin() + (ptrdiff_t)(at + n));
            }
            if (mix.size() == before) break;
        }
        classes["mix"] = mix;
    }

    std::vector<Sample> samples;
    size_t largest = 0;
    for (auto &[name, data] : classes) {
        if (data.empty()) {
            std::printf("(no %s files on this machine: class left out)\n", name.c_str());
            continue;
        }
        largest = std::max(largest, data.size());
        for (const char *coder : {"zlib-1", "zlib-6", "zlib-9", "libdeflate-12"}) {
            Sample s{name, coder, &data, Compress(data, coder), {}};
            s.item = TrailerItem(s.stream, ReferenceCrc32(data));
            samples.push_back(std::move(s));
        }
    }

    // --- Decoding rounds ---
    ResetDecoderState();
    gStub.pfnFileWrite = StubFileWrite;
    Sinks k;
    k.memory.resize(std::max(largest, kFileBufferSize));
    k.path = (fs::temp_directory_path() / ("trnx-bench-out-" + std::to_string(getpid()))).string();
    libdeflate_decompressor *ld = libdeflate_alloc_decompressor();
    std::vector<std::unique_ptr<TempFile>> inputs;
    std::vector<uint32_t> expected;
    for (const Sample &s : samples) {
        inputs.push_back(std::make_unique<TempFile>(s.item));
        expected.push_back(ReferenceCrc32(*s.data));
    }
    // times[sample][decoder][sink] over the rounds
    std::vector<std::vector<std::vector<std::vector<double>>>> times(
        samples.size(), std::vector<std::vector<std::vector<double>>>(4, std::vector<std::vector<double>>(2)));
    for (int round = 0; round < rounds; round++) {
        for (size_t i = 0; i < samples.size(); i++) {
            const Sample &s = samples[i];
            for (int step = 0; step < 4; step++) {
                int d = (step + round + (int)i) % 4;  // a different decoder goes first each time
                if (oursOnly && d != 0) continue;
                for (int sink = 0; sink < 2; sink++) {
                    int fd = -1;
                    std::function<uint32_t()> run;
                    if (sink == 1 && d != 0) {
                        fd = open(k.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                        if (fd < 0) return 1;
                    }
                    switch (d) {
                    case 0:
                        run = sink == 0 ? std::function<uint32_t()>([&] { return OursToMemory(s, *inputs[i], k); })
                                        : std::function<uint32_t()>([&] { return OursToFile(s, *inputs[i], k); });
                        break;
                    case 1: run = [&] { return ZlibDecode(s, k, fd); }; break;
                    case 2: run = [&] { return LibdeflateDecode(s, k, fd, ld); }; break;
                    default: run = [&] { return IsalDecode(s, k, fd); }; break;
                    }
                    times[i][d][sink].push_back(Seconds(run, expected[i], kDecoders[d]));
                    if (fd >= 0) close(fd);
                }
            }
        }
    }
    fs::remove(k.path);
    libdeflate_free_decompressor(ld);

    // --- Report ---
    std::printf("Machine: %s\n", Machine().c_str());
    std::printf("Corpus: %zu classes x 4 compressions, %d interleaved rounds, medians of thread CPU time;\n"
                "ratio = our speed / peer's\n\n",
                classes.size(), rounds);
    auto report = [&](int sink) {
        std::printf("%s sink, with CRC-32\n", kSinks[sink]);
        std::printf("%-13s %7s %9s %9s %9s %9s %9s %9s %9s\n", "class", "MB", "ours MB/s", "zlib", "libdefl",
                    "isa-l", "ours/zlib", "ours/ldfl", "ours/isal");
        std::map<std::string, std::vector<double>> total;  // per class and "whole": seconds per decoder
        std::map<std::string, double> bytes;
        std::vector<std::string> order;
        for (size_t i = 0; i < samples.size(); i++) {
            const std::string &c = samples[i].cls;
            if (!total.count(c)) order.push_back(c), total[c].assign(4, 0);
            if (!total.count("whole corpus")) total["whole corpus"].assign(4, 0);
            for (int d = 0; d < 4; d++) {
                double t = Median(times[i][d][sink]);
                total[c][d] += t;
                total["whole corpus"][d] += t;
            }
            bytes[c] += (double)samples[i].data->size();
            bytes["whole corpus"] += (double)samples[i].data->size();
        }
        order.push_back("whole corpus");
        for (const std::string &c : order) {
            const std::vector<double> &t = total[c];
            double mb = bytes[c] / 1e6;
            std::printf("%-13s %7.1f %9.0f %9.0f %9.0f %9.0f %9.2f %9.2f %9.2f\n", c.c_str(), mb,
                        mb / t[0], mb / t[1], mb / t[2], mb / t[3], t[1] / t[0], t[2] / t[0], t[3] / t[0]);
        }
        std::printf("\n");
    };
    report(0);
    report(1);
    if (!oursOnly) CrcRounds(rounds, false);
    return 0;
}
