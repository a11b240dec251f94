// CRC-32 (reflected polynomial 0xEDB88320, register preset to all ones,
// result inverted), the checksum of every item and of ZIP archives.
//
// One register, lCrcRegister, is shared by the decoder's drain and by the
// engine's own calls through pfnCrc32; the 256-entry table at pCrcTable is
// part of the record the engine may read.  The speed comes from three
// private paths that give the same values for every length and alignment,
// the widest the processor has chosen once by CPUID:
//   - slicing by eight: eight tables of 256 entries (entry i of table t is
//     the register after byte i and then t zero bytes), so eight bytes cost
//     eight independent lookups instead of a chain of eight dependent ones;
//     the tables are made at start-up and live in zero-initialised memory,
//     so they take no room in the image;
//   - carry-less multiplication (PCLMULQDQ): four 16-byte lanes are folded
//     forward 64 bytes at a time, merged into one, and its 16 bytes go
//     through the tables;
//   - the same fold on 256-bit registers (VPCLMULQDQ with AVX2) where the
//     processor has them and the system saves their state: four 32-byte
//     accumulators, 128 bytes a step.  The multiplier's latency, not its
//     throughput, bounds the 16-byte form, so twice the bytes in flight
//     is nearly twice the speed.
#include "decoder/decoder.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define CRC32_HAVE_CLMUL 1
#endif

// Reflected form of the CRC-32 polynomial x^32 + x^26 + ... + 1.
#define CRC32_POLYNOMIAL 0xEDB88320u

// Bytes below which the carry-less paths do not pay for their set-up and
// final reduction; they also need at least four lanes to start.  Each
// takes whole steps (64 or 128 bytes) and leaves the rest to the tables.
#define CRC32_CLMUL_MIN_BYTES 256u

static DWORD sSliceTables[8][256];
// The widest path the processor allows (CRC32_PATH_*), and the one in use.
static int sBestPath;
static int sPath;

static DWORD FoldTables(DWORD crc, const BYTE *p, DWORD count);

static inline DWORD Load32(const BYTE *p) {
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

#if defined(CRC32_HAVE_CLMUL)
// The widest path this processor and system allow.  PCLMULQDQ and SSE2
// (CPUID leaf 1): every 32-bit Windows that runs on such a processor saves
// the XMM registers.  The 256-bit form also needs AVX2 and VPCLMULQDQ
// (leaf 7) and a system that saves the upper halves of the YMM registers
// across task switches (XCR0 bits 1 and 2, readable once OSXSAVE is set).
static int ProcessorBestPath(void) {
    unsigned a, b, c, d;
    unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    if (maxLeaf < 1) return CRC32_PATH_TABLES;
    __cpuid(1, a, b, c, d);
    if (!(c & bit_PCLMUL) || !(d & bit_SSE2)) return CRC32_PATH_TABLES;
    if (maxLeaf < 7 || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return CRC32_PATH_CLMUL;
    __cpuid_count(7, 0, a, b, c, d);
    if (!(b & bit_AVX2) || !(c & bit_VPCLMULQDQ)) return CRC32_PATH_CLMUL;
    unsigned xcr0, xcr0High;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    return (xcr0 & 6u) == 6u ? CRC32_PATH_CLMUL256 : CRC32_PATH_CLMUL;
}

// Folds `count` bytes (a multiple of 64, at least 64) into the register
// `crc` and returns the new register.  The constants are x^n mod P for the
// fold distances n, bit-reflected and shifted by one as the reflected
// multiplication needs, in pairs (x^(n+32), x^(n-32)) for the two halves of
// a lane: n = 4x128 bits for the 64-byte fold, 128 to merge the lanes.
// The last 16 bytes are congruent to everything folded so far, so the
// table loop reduces them from a zero register: as fast as a reduction by
// multiplication, in less code.
// The 32-bit stub's stack is only 4-byte aligned on entry, hence the
// realignment for the vector spills.
#if defined(__i386__)
__attribute__((force_align_arg_pointer))
#endif
__attribute__((target("sse2,pclmul"))) static DWORD FoldClmul(DWORD crc, const BYTE *p, DWORD count) {
    const __m128i k512 = _mm_set_epi64x(0x01c6e41596LL, 0x0154442bd4LL);
    const __m128i k128 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
#define CRC32_LOAD128(at) _mm_loadu_si128((const __m128i *)(at))
#define CRC32_FOLD128(x, k, next) \
    _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next)
    __m128i x1 = _mm_xor_si128(CRC32_LOAD128(p), _mm_cvtsi32_si128((int)crc));
    __m128i x2 = CRC32_LOAD128(p + 16);
    __m128i x3 = CRC32_LOAD128(p + 32);
    __m128i x4 = CRC32_LOAD128(p + 48);
    for (p += 64, count -= 64; count; p += 64, count -= 64) {
        // All low products first, then all high ones: in this order the
        // compiler keeps the multiplier busy (twice the speed of folding
        // lane after lane on the processors we measured).
        __m128i t1 = _mm_clmulepi64_si128(x1, k512, 0x00);
        __m128i t2 = _mm_clmulepi64_si128(x2, k512, 0x00);
        __m128i t3 = _mm_clmulepi64_si128(x3, k512, 0x00);
        __m128i t4 = _mm_clmulepi64_si128(x4, k512, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k512, 0x11);
        x2 = _mm_clmulepi64_si128(x2, k512, 0x11);
        x3 = _mm_clmulepi64_si128(x3, k512, 0x11);
        x4 = _mm_clmulepi64_si128(x4, k512, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, t1), CRC32_LOAD128(p));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, t2), CRC32_LOAD128(p + 16));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, t3), CRC32_LOAD128(p + 32));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, t4), CRC32_LOAD128(p + 48));
    }
    x1 = CRC32_FOLD128(x1, k128, x2);
    x1 = CRC32_FOLD128(x1, k128, x3);
    x1 = CRC32_FOLD128(x1, k128, x4);
    BYTE last[16];
    _mm_storeu_si128((__m128i *)last, x1);
    return FoldTables(0, last, 16);
}

// Folds `count` bytes (a multiple of 128, at least 256) into the register
// `crc` on 256-bit registers and returns the new register.  Each register
// holds two 16-byte lanes folded exactly as FoldClmul folds its four: by
// 4x256 bits in the loop, by 256 bits to merge the four registers and by
// 128 bits to merge the last two lanes, and reduced the same way.
#if defined(__i386__)
__attribute__((force_align_arg_pointer))
#endif
__attribute__((target("avx2,vpclmulqdq,pclmul"))) static DWORD FoldClmul256(DWORD crc, const BYTE *p, DWORD count) {
    const __m256i k1024 = _mm256_set_epi64x(0x014a7fe880LL, 0x01e88ef372LL, 0x014a7fe880LL, 0x01e88ef372LL);
    const __m256i k256 = _mm256_set_epi64x(0x015a546366LL, 0x00f1da05aaLL, 0x015a546366LL, 0x00f1da05aaLL);
    const __m128i k128 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
#define CRC32_LOAD256(at) _mm256_loadu_si256((const __m256i *)(at))
#define CRC32_FOLD256(x, k, next) \
    _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11)), next)
    __m256i x1 = _mm256_xor_si256(CRC32_LOAD256(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128((int)crc)));
    __m256i x2 = CRC32_LOAD256(p + 32);
    __m256i x3 = CRC32_LOAD256(p + 64);
    __m256i x4 = CRC32_LOAD256(p + 96);
    for (p += 128, count -= 128; count; p += 128, count -= 128) {
        x1 = CRC32_FOLD256(x1, k1024, CRC32_LOAD256(p));
        x2 = CRC32_FOLD256(x2, k1024, CRC32_LOAD256(p + 32));
        x3 = CRC32_FOLD256(x3, k1024, CRC32_LOAD256(p + 64));
        x4 = CRC32_FOLD256(x4, k1024, CRC32_LOAD256(p + 96));
    }
    x1 = CRC32_FOLD256(x1, k256, x2);
    x1 = CRC32_FOLD256(x1, k256, x3);
    x1 = CRC32_FOLD256(x1, k256, x4);
#undef CRC32_FOLD256
#undef CRC32_LOAD256
    __m128i lo = CRC32_FOLD128(_mm256_castsi256_si128(x1), k128, _mm256_extracti128_si256(x1, 1));
#undef CRC32_FOLD128
#undef CRC32_LOAD128
    BYTE last[16];
    _mm_storeu_si128((__m128i *)last, lo);
    return FoldTables(0, last, 16);
}
#endif

// Fills the 256-entry table at pCrcTable (entry i: the register after the
// byte i alone) and the private slicing tables, and chooses the widest
// path the processor has.  Runs once: built for size.
__attribute__((cold)) void Crc32MakeTables(void) {
    DWORD *table = gStub.pCrcTable;
    for (DWORD i = 0; i < 256; i++) {
        DWORD c = i;
        for (int bit = 0; bit < 8; bit++) c = (c & 1) ? (c >> 1) ^ CRC32_POLYNOMIAL : c >> 1;
        table[i] = c;
        sSliceTables[0][i] = c;
    }
    for (int t = 1; t < 8; t++) {
        for (DWORD i = 0; i < 256; i++) {
            DWORD c = sSliceTables[t - 1][i];
            sSliceTables[t][i] = (c >> 8) ^ sSliceTables[0][c & 0xFFu];
        }
    }
#if defined(CRC32_HAVE_CLMUL)
    sBestPath = ProcessorBestPath();
#endif
    sPath = sBestPath;
}

__attribute__((cold)) int Crc32UsePath(int widest) {
    sPath = widest < sBestPath ? widest : sBestPath;
    return sPath;
}

// Folds `count` bytes into the register through the slicing tables, eight
// bytes at a time, the last few one at a time.
static DWORD FoldTables(DWORD crc, const BYTE *p, DWORD count) {
    const DWORD (*t)[256] = sSliceTables;
    while (count >= 8) {
        DWORD lo = Load32(p) ^ crc;
        DWORD hi = Load32(p + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        count -= 8;
    }
    while (count--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFFu];
    return crc;
}

// Folds `count` bytes into the register: the longest run of whole steps
// on the path in use, then what is left through the tables.
static DWORD Crc32Fold(DWORD crc, const BYTE *p, DWORD count) {
#if defined(CRC32_HAVE_CLMUL)
    if (sPath != CRC32_PATH_TABLES && count >= CRC32_CLMUL_MIN_BYTES) {
        DWORD whole = count & (sPath == CRC32_PATH_CLMUL256 ? ~127u : ~63u);
        crc = sPath == CRC32_PATH_CLMUL256 ? FoldClmul256(crc, p, whole) : FoldClmul(crc, p, whole);
        p += whole;
        count -= whole;
    }
#endif
    return FoldTables(crc, p, count);
}

// CRC-32 over the one shared register.  Null `bytes` resets the register
// and returns 0 (the finished value of no bytes).  Otherwise folds `count`
// bytes in and returns the finished CRC of everything since the reset, so
// a computation may be split over calls at any point.  Needs the tables of
// InitBuffers.
extern "C" DWORD WINAPI Crc32Update(const BYTE *bytes, DWORD count) {
    if (!bytes) {
        gPriv.lCrcRegister = 0xFFFFFFFFu;
        return 0;
    }
    DWORD crc = Crc32Fold(gPriv.lCrcRegister, bytes, count);
    gPriv.lCrcRegister = crc;
    return ~crc;
}
