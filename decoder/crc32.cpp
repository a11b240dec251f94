// CRC-32 (reflected polynomial 0xEDB88320, register preset to all ones,
// result inverted), the checksum of every item and of ZIP archives.
//
// One register, lCrcRegister, is shared by the decoder's drain and by the
// engine's own calls through pfnCrc32; the 256-entry table at pCrcTable is
// part of the record the engine may read.  The speed comes from two
// private paths that give the same values for every length and alignment:
//   - slicing by eight: eight tables of 256 entries (entry i of table t is
//     the register after byte i and then t zero bytes), so eight bytes cost
//     eight independent lookups instead of a chain of eight dependent ones;
//     the tables are made at start-up and live in zero-initialised memory,
//     so they take no room in the image;
//   - carry-less multiplication (PCLMULQDQ) on processors that have it,
//     chosen once by CPUID: four 16-byte lanes are folded forward 64 bytes
//     at a time and reduced to 32 bits at the end (Barrett reduction).
#include "decoder/decoder.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>
#define CRC32_HAVE_CLMUL 1
#endif

// Reflected form of the CRC-32 polynomial x^32 + x^26 + ... + 1.
#define CRC32_POLYNOMIAL 0xEDB88320u

// Bytes below which the carry-less path does not pay for its set-up and
// final reduction; it also needs at least four 16-byte lanes to start.
#define CRC32_CLMUL_MIN_BYTES 256u

static DWORD sSliceTables[8][256];
static BOOL sUseClmul;

static inline DWORD Load32(const BYTE *p) {
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

#if defined(CRC32_HAVE_CLMUL)
// True when the processor has SSE2 and PCLMULQDQ (CPUID leaf 1).  Every
// 32-bit Windows that runs on such a processor saves the XMM registers.
static BOOL ProcessorHasClmul(void) {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return FALSE;
    return (c & bit_PCLMUL) && (d & bit_SSE2);
}

// Folds `count` bytes (a multiple of 16, at least 64) into the register
// `crc` and returns the new register.  The constants are x^k mod P for the
// fold distances, bit-reflected and shifted by one as the reflected
// multiplication needs: 4x128+32 and 4x128-32 bits for the 64-byte fold,
// 128+32 and 128-32 for the 16-byte fold, 64 for the 64-to-32-bit step;
// then P itself and floor(x^64 / P) for the Barrett reduction.
// The 32-bit stub's stack is only 4-byte aligned on entry, hence the
// realignment for the vector spills.
#if defined(__i386__)
__attribute__((force_align_arg_pointer))
#endif
__attribute__((target("sse2,pclmul"))) static DWORD FoldClmul(DWORD crc, const BYTE *p, DWORD count) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596LL, 0x0154442bd4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124LL);
    const __m128i poly = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);
    const __m128i low32 = _mm_set_epi32(0, -1, 0, -1);

    __m128i x1 = _mm_loadu_si128((const __m128i *)(p + 0));
    __m128i x2 = _mm_loadu_si128((const __m128i *)(p + 16));
    __m128i x3 = _mm_loadu_si128((const __m128i *)(p + 32));
    __m128i x4 = _mm_loadu_si128((const __m128i *)(p + 48));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128((int)crc));
    p += 64;
    count -= 64;
    while (count >= 64) {
        __m128i t1 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
        __m128i t2 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
        __m128i t3 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
        __m128i t4 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k1k2, 0x11);
        x2 = _mm_clmulepi64_si128(x2, k1k2, 0x11);
        x3 = _mm_clmulepi64_si128(x3, k1k2, 0x11);
        x4 = _mm_clmulepi64_si128(x4, k1k2, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, t1), _mm_loadu_si128((const __m128i *)(p + 0)));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, t2), _mm_loadu_si128((const __m128i *)(p + 16)));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, t3), _mm_loadu_si128((const __m128i *)(p + 32)));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, t4), _mm_loadu_si128((const __m128i *)(p + 48)));
        p += 64;
        count -= 64;
    }
    // Four lanes into one, then the remaining 16-byte blocks.
    __m128i lanes[3] = {x2, x3, x4};
    for (int i = 0; i < 3; i++) {
        __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k3k4, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, t), lanes[i]);
    }
    while (count >= 16) {
        __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k3k4, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, t), _mm_loadu_si128((const __m128i *)p));
        p += 16;
        count -= 16;
    }
    // 128 bits to 64, 64 to 32, then the Barrett reduction.
    __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    t = _mm_srli_si128(x1, 4);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00);
    x1 = _mm_xor_si128(x1, t);
    t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return (DWORD)_mm_cvtsi128_si32(_mm_srli_si128(x1, 4));
}
#endif

// Fills the 256-entry table at pCrcTable (entry i: the register after the
// byte i alone) and the private slicing tables, and chooses the
// carry-less path when the processor has it.
void Crc32MakeTables(void) {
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
    sUseClmul = ProcessorHasClmul();
#endif
}

void Crc32UseClmul(BOOL use) {
#if defined(CRC32_HAVE_CLMUL)
    sUseClmul = use && ProcessorHasClmul();
#else
    (void)use;
#endif
}

// Folds `count` bytes into the register: whole 64-byte groups by
// carry-less multiplication when chosen, eight bytes at a time through the
// slicing tables, the last few one at a time.
static DWORD Crc32Fold(DWORD crc, const BYTE *p, DWORD count) {
#if defined(CRC32_HAVE_CLMUL)
    if (sUseClmul && count >= CRC32_CLMUL_MIN_BYTES) {
        DWORD whole = count & ~15u;
        crc = FoldClmul(crc, p, whole);
        p += whole;
        count -= whole;
    }
#endif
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
