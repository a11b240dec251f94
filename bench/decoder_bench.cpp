// Decoding speed of ExtractItem (memory and file sinks) against zlib's raw
// inflate and libdeflate on a generated corpus, and Crc32Update against
// zlib's crc32.  Rates are of decoded bytes; after the runs the program
// prints each peer's rate over ours.
#include "decoder_harness.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace {

const size_t kSize = 4 << 20;

struct Sample {
    std::string name;
    Bytes data;
    Bytes stream;
};

Bytes Zlib(const Bytes &data, int level) {
    uLongf n = compressBound((uLong)data.size()) + 64;
    Bytes out(n);
    z_stream z = {};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = (uInt)data.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes Libdeflate(const Bytes &data, int level) {
    libdeflate_compressor *c = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(c, data.size()));
    out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

const std::vector<Sample> &Corpus() {
    static std::vector<Sample> corpus = [] {
        std::vector<Sample> c;
        struct Shape {
            const char *name;
            Bytes data;
        } shapes[] = {{"text", MakeText(kSize, 1)}, {"binary", MakeBinary(kSize, 2)}, {"random", MakeRandom(kSize, 3)}};
        for (auto &s : shapes) {
            c.push_back({std::string(s.name) + "/zlib-6", s.data, Zlib(s.data, 6)});
            c.push_back({std::string(s.name) + "/zlib-9", s.data, Zlib(s.data, 9)});
            c.push_back({std::string(s.name) + "/libdeflate-12", s.data, Libdeflate(s.data, 12)});
        }
        return c;
    }();
    return corpus;
}

std::map<std::string, double> gRates;  // "decoder:sample" -> bytes/s

void Record(benchmark::State &state, const std::string &key, size_t bytes) {
    state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
    state.counters["MB/s"] = benchmark::Counter((double)bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    (void)key;
}

int WINAPI DiscardWrite(HFILE, LPCVOID, UINT count) { return (int)count; }

void ExtractToMemory(benchmark::State &state, const Sample *s) {
    ResetDecoderState();
    Bytes item = TrailerItem(s->stream, ReferenceCrc32(s->data));
    TempFile file(item);
    Bytes out(s->data.size());
    for (auto _ : state) {
        _llseek(file.handle(), 0, FILE_BEGIN);
        gStub.pMemOut = out.data();
        gPriv.pMemEnd = out.data() + out.size();
        ExtractItem(file.handle(), 0, (LONG)item.size(), nullptr);
        if (gStub.bError) state.SkipWithError("decode failed");
    }
    gStub.pMemOut = nullptr;
    gPriv.pMemEnd = nullptr;
    Record(state, "memory", s->data.size());
}

void ExtractToFile(benchmark::State &state, const Sample *s) {
    ResetDecoderState();
    Bytes item = TrailerItem(s->stream, ReferenceCrc32(s->data));
    TempFile file(item);
    std::string path = (std::filesystem::temp_directory_path() / "trnx-bench-out").string();
    gStub.pfnFileWrite = StubFileWrite;
    for (auto _ : state) {
        HFILE out = _lcreat(path.c_str(), 0);
        _llseek(file.handle(), 0, FILE_BEGIN);
        ExtractItem(file.handle(), out, (LONG)item.size(), nullptr);
        _lclose(out);
        if (gStub.bError) state.SkipWithError("decode failed");
    }
    std::filesystem::remove(path);
    Record(state, "file", s->data.size());
}

void ZlibInflate(benchmark::State &state, const Sample *s) {
    Bytes out(s->data.size());
    for (auto _ : state) {
        z_stream z = {};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef *>(s->stream.data());
        z.avail_in = (uInt)s->stream.size();
        z.next_out = out.data();
        z.avail_out = (uInt)out.size();
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    Record(state, "zlib", s->data.size());
}

void LibdeflateDecompress(benchmark::State &state, const Sample *s) {
    Bytes out(s->data.size());
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        size_t n = 0;
        if (libdeflate_deflate_decompress(d, s->stream.data(), s->stream.size(), out.data(), out.size(), &n) !=
            LIBDEFLATE_SUCCESS)
            state.SkipWithError("libdeflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    Record(state, "libdeflate", s->data.size());
}

void Crc(benchmark::State &state) {
    ResetDecoderState();
    Bytes data = MakeRandom(kSize, 9);
    for (auto _ : state) {
        Crc32Update(nullptr, 0);
        benchmark::DoNotOptimize(Crc32Update(data.data(), (DWORD)data.size()));
    }
    Record(state, "crc", data.size());
}

void ZlibCrc(benchmark::State &state) {
    Bytes data = MakeRandom(kSize, 9);
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), (uInt)data.size()));
    Record(state, "zlibcrc", data.size());
}

// Collects each run's rate so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            auto it = r.counters.find("MB/s");
            if (it != r.counters.end()) gRates[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    for (const Sample &s : Corpus()) {
        benchmark::RegisterBenchmark(("ExtractItem_memory/" + s.name).c_str(), ExtractToMemory, &s)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ExtractItem_file/" + s.name).c_str(), ExtractToFile, &s)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("zlib_inflate/" + s.name).c_str(), ZlibInflate, &s)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("libdeflate/" + s.name).c_str(), LibdeflateDecompress, &s)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Crc32Update", Crc)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("zlib_crc32", ZlibCrc)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-28s %10s %10s %10s %10s %12s %12s\n", "sample", "ours mem", "ours file", "zlib", "libdefl",
                "zlib/ours", "libdefl/ours");
    for (const Sample &s : Corpus()) {
        double mem = gRates["ExtractItem_memory/" + s.name], file = gRates["ExtractItem_file/" + s.name];
        double z = gRates["zlib_inflate/" + s.name], ld = gRates["libdeflate/" + s.name];
        if (mem <= 0) continue;
        std::printf("%-28s %10.1f %10.1f %10.1f %10.1f %12.2f %12.2f\n", s.name.c_str(), mem, file, z, ld, z / mem,
                    ld / mem);
    }
    double crc = gRates["Crc32Update"], zcrc = gRates["zlib_crc32"];
    if (crc > 0) std::printf("%-28s %10.1f %32s %10.1f %12.2f\n", "crc32 (MB/s)", crc, "", zcrc, zcrc / crc);
    benchmark::Shutdown();
    return 0;
}
