// Fault injection for the host layer, used by the native tests only.
#ifndef TRNX_PLATFORM_TEST_HOOKS_H
#define TRNX_PLATFORM_TEST_HOOKS_H

// After `count` more successful GlobalAlloc calls, every call fails until
// this is called again with -1.
void PlatformFailGlobalAllocAfter(long count);

#endif
