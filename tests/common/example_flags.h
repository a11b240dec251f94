// The header flag bytes of the example package that the tests are built
// around: placement mode 0 with the framed background (byte 0), trailer
// framing with the gradient (byte 1), byte counting on (byte 2) and the
// background flag off (byte 3).  Bytes 0, 1 and 3 also carry bits that the
// stub does not read: they are the engine's, and must reach it as they are.
#ifndef TRNX_TESTS_COMMON_EXAMPLE_FLAGS_H
#define TRNX_TESTS_COMMON_EXAMPLE_FLAGS_H

#include "package/format.h"

#define EXAMPLE_ENGINE_BITS0 0xA0
#define EXAMPLE_ENGINE_BITS1 0x2C
#define EXAMPLE_ENGINE_BITS3 0x04
static_assert((EXAMPLE_ENGINE_BITS0 & HF0_STUB_BITS) == 0, "engine bits only");
static_assert((EXAMPLE_ENGINE_BITS1 & HF1_STUB_BITS) == 0, "engine bits only");
static_assert((EXAMPLE_ENGINE_BITS3 & HF3_STUB_BITS) == 0, "engine bits only");

#define EXAMPLE_FLAG0 (PLACEMENT_MAXIMISED | HF0_FRAMED | EXAMPLE_ENGINE_BITS0)
#define EXAMPLE_FLAG1 EXAMPLE_ENGINE_BITS1
#define EXAMPLE_FLAG2 HF2_COUNT_BYTES
#define EXAMPLE_FLAG3 EXAMPLE_ENGINE_BITS3

#endif
