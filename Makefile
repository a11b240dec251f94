# trnx: the top-level build.  CMake does the work in three trees:
#   build/native  the portable code, the tools and their tests (g++)
#   build/win32   the stub image and the Win32 tests (MinGW-w64, i686)
#   build/asan    the native tests again under ASan and UBSan
#   build/fuzz    the fuzz targets (clang, libFuzzer)
JOBS ?= $(shell nproc)
CMAKE_QUIET = -Wno-dev --log-level=WARNING
NATIVE = build/native
WIN32 = build/win32
ASAN = build/asan
FUZZ = build/fuzz

.PHONY: all bootstrap native win32 asan fuzz test check-layers test-native test-win32 \
        test-asan test-fuzz fuzz-long bench demo clean

all: native win32

bootstrap:
	@scripts/bootstrap

native: bootstrap
	@cmake -S . -B $(NATIVE) $(CMAKE_QUIET)
	@cmake --build $(NATIVE) -j $(JOBS)

win32: native
	@cmake -S . -B $(WIN32) $(CMAKE_QUIET) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	    -DTRNX_NATIVE_BUILD=$(CURDIR)/$(NATIVE) \
	    -DCMAKE_CROSSCOMPILING_EMULATOR=$(CURDIR)/scripts/wine-run
	@cmake --build $(WIN32) -j $(JOBS)

asan: bootstrap
	@cmake -S . -B $(ASAN) $(CMAKE_QUIET) -DTRNX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	@cmake --build $(ASAN) -j $(JOBS)

fuzz: bootstrap
	@cmake -S . -B $(FUZZ) $(CMAKE_QUIET) -DTRNX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
	@cmake --build $(FUZZ) -j $(JOBS)

test-native: native
	@ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS)

# The Win32 tests share one private Wine prefix and Xvfb display per run.
test-win32: win32
	@scripts/with-wine ctest --test-dir $(WIN32) --output-on-failure

test-asan: asan
	@ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

test-fuzz: fuzz
	@ctest --test-dir $(FUZZ) --output-on-failure

# A fuzzing campaign over every target from its corpora, at the lowest
# priority: FUZZ_SECONDS each (default 600), FUZZ_PARALLEL at once (default
# 2); figures in build/fuzz/campaign/summary.txt.
FUZZ_SECONDS ?= 600
FUZZ_PARALLEL ?= 2
fuzz-long: fuzz
	@scripts/fuzz-long $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

# The folders' includes must run one way, bottom to top.  The check reads
# the sources only and takes a moment, so `test` runs it first: a circle or
# a forbidden include stops the run before any build.  It is a Python
# script, and a fresh machine gets Python from the bootstrap.
check-layers: bootstrap
	@scripts/check-layers

test: check-layers test-native test-asan test-win32 test-fuzz

bench: bootstrap
	@cmake -S . -B build/bench $(CMAKE_QUIET) -DCMAKE_BUILD_TYPE=Release
	@cmake --build build/bench -j $(JOBS)
	@build/bench/bench/decoder_bench

# A whole installation under Wine: the demo package with the reference
# engine, screenshots in build/demo.
demo: win32
	@scripts/demo

clean:
	rm -rf build
