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

.PHONY: all help bootstrap bootstrap-build bootstrap-wine bootstrap-bench native win32 asan fuzz test \
        check-layers test-native test-win32 test-asan test-fuzz fuzz-long bench bench-build demo \
        install deb clean

all: native win32

# Every target, one line each: `make help`.
help:
	@echo 'make                  build/native (trnx, the native tests) and build/win32 (the stub'
	@echo '                      image, the reference engine, the Win32 tests); no Wine needed'
	@echo 'make native           build/native only'
	@echo 'make win32            build/win32 (and build/native, whose tools it runs)'
	@echo 'make asan             build/asan: the native tests under ASan and UBSan'
	@echo 'make fuzz             build/fuzz: the fuzz targets (clang, libFuzzer)'
	@echo 'make install          trnx, its stub image, engine, man page, bash and zsh completion'
	@echo '                      under PREFIX (default /usr/local); DESTDIR honoured'
	@echo 'make deb              build/trnx_VERSION_ARCH.deb'
	@echo 'make test             every check: layers, native, asan, Win32 under Wine, fuzz'
	@echo 'make test-native      the native tests'
	@echo 'make test-asan        the native tests under ASan and UBSan'
	@echo 'make test-win32       the Win32 tests under Wine (sets the Wine root up first)'
	@echo 'make test-fuzz        a short run of every fuzz target'
	@echo 'make fuzz-long        a fuzzing campaign (FUZZ_SECONDS, FUZZ_PARALLEL)'
	@echo 'make check-layers     the folders include each other one way only'
	@echo 'make bench            decoder and CRC-32 speed'
	@echo 'make bench-build      trnx build against zip -9, makensis and 7z on a made-up folder (SIZES="50 150" MB)'
	@echo 'make demo             a whole installation under Wine, screenshots in build/demo'
	@echo 'make bootstrap        bootstrap-build, then bootstrap-wine'
	@echo 'make bootstrap-build  the Debian packages building needs (compilers, libraries)'
	@echo 'make bootstrap-wine   the X server, ImageMagick and the Wine root (about 3.9 GB,'
	@echo '                      about 2 min 15 s; see scripts/wine-run-notes.md)'
	@echo 'make bootstrap-bench  the build benchmark'"'"'s peers (makensis, 7z, GNU time)'
	@echo 'make clean            removes build/'

# Two layers: building needs only the compilers and libraries; running the
# Win32 programs needs the Wine root too, which only the targets that run
# them (test-win32, demo) set up.
bootstrap: bootstrap-build bootstrap-wine

bootstrap-build:
	@scripts/bootstrap-build

bootstrap-wine:
	@scripts/bootstrap-wine

# The peers of the build benchmark: makensis, 7z, GNU time.
bootstrap-bench:
	@scripts/bootstrap-bench

native: bootstrap-build
	@cmake -S . -B $(NATIVE) $(CMAKE_QUIET)
	@cmake --build $(NATIVE) -j $(JOBS)

win32: native
	@cmake -S . -B $(WIN32) $(CMAKE_QUIET) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	    -DTRNX_NATIVE_BUILD=$(CURDIR)/$(NATIVE) \
	    -DCMAKE_CROSSCOMPILING_EMULATOR=$(CURDIR)/scripts/wine-run
	@cmake --build $(WIN32) -j $(JOBS)

asan: bootstrap-build
	@cmake -S . -B $(ASAN) $(CMAKE_QUIET) -DTRNX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	@cmake --build $(ASAN) -j $(JOBS)

fuzz: bootstrap-build
	@cmake -S . -B $(FUZZ) $(CMAKE_QUIET) -DTRNX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
	@cmake --build $(FUZZ) -j $(JOBS)

test-native: native
	@ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS)

# The Win32 tests share one private Wine prefix and Xvfb display per run.
# Building build/win32 runs nothing under Wine (its tools are the native
# tree's); only running its tests does.
test-win32: win32 bootstrap-wine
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
check-layers: bootstrap-build
	@scripts/check-layers

test: check-layers test-native test-asan test-win32 test-fuzz

bench: bootstrap-build
	@cmake -S . -B build/bench $(CMAKE_QUIET) -DCMAKE_BUILD_TYPE=Release
	@cmake --build build/bench -j $(JOBS)
	@build/bench/bench/decoder_bench

# trnx build against zip -9, makensis and 7z on a made-up
# application folder: `make bench-build SIZES="50 150 500"` (MB; default 150).
bench-build: win32 bootstrap-bench
	@bench/build_bench.sh $(SIZES)

# A whole installation under Wine: the demo package with the reference
# engine, screenshots in build/demo.
demo: win32 bootstrap-wine
	@scripts/demo

# Installs what `make` built: trnx in PREFIX/bin, the stub image and the
# reference engine in PREFIX/lib/trnx (where trnx looks, beside ../lib/trnx
# of itself), the man page trnx(1) and the bash and zsh completions.  DESTDIR is
# honoured, for packaging.
PREFIX ?= /usr/local
install: all
	@DESTDIR=$(DESTDIR) cmake --install $(NATIVE) --prefix $(PREFIX)

# A Debian package of the same files under /usr, its dependencies from the
# shared libraries trnx links: build/trnx_VERSION_ARCH.deb.
deb: all
	@scripts/make-deb $(NATIVE) build

clean:
	rm -rf build
