// Host stand-ins for the Win32 calls the portable code makes, on systems
// that are not Windows.  They keep the Win32 contracts the callers rely on:
// _lread and _lwrite return the count moved or (UINT)-1, _lopen and _lcreat
// return -1 on failure, global memory hands out a locked address per handle.
#include "platform/win32.h"
#include "platform/test_hooks.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static DWORD g_lastError;
static long g_allocsUntilFailure = -1;  // -1: never fail

static void SetErrorFromErrno() {
    // Only the distinction zero / non-zero matters to the callers.
    g_lastError = errno ? (DWORD)errno : 1;
}

// In-memory files (test_hooks.h): handles far above any descriptor.
#define MEMORY_FILE_BASE 0x7F000000
static struct MemoryFile {
    const unsigned char *bytes;
    size_t size, pos;
    bool open;
} g_memoryFiles[PLATFORM_MEMORY_FILES];
static unsigned g_readChunk;          // 0: no limit
static unsigned g_readsUntilFailure;  // 0: never fail

static MemoryFile *FindMemoryFile(HFILE file) {
    long index = (long)file - MEMORY_FILE_BASE;
    if (index < 0 || index >= PLATFORM_MEMORY_FILES || !g_memoryFiles[index].open) return nullptr;
    return &g_memoryFiles[index];
}

HFILE PlatformOpenMemoryFile(const void *bytes, size_t size) {
    for (int i = 0; i < PLATFORM_MEMORY_FILES; ++i) {
        if (g_memoryFiles[i].open) continue;
        g_memoryFiles[i] = {(const unsigned char *)bytes, size, 0, true};
        return MEMORY_FILE_BASE + i;
    }
    return HFILE_ERROR;
}

void PlatformShapeMemoryReads(unsigned chunk, unsigned failingRead) {
    g_readChunk = chunk;
    g_readsUntilFailure = failingRead;
}

HFILE _lopen(LPCSTR path, int mode) {
    int flags = O_RDONLY;
    if ((mode & 3) == OF_WRITE) flags = O_WRONLY;
    if ((mode & 3) == OF_READWRITE) flags = O_RDWR;
    int fd = open(path, flags);
    if (fd < 0) {
        SetErrorFromErrno();
        return HFILE_ERROR;
    }
    return fd;
}

HFILE _lcreat(LPCSTR path, int /*attributes*/) {
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        SetErrorFromErrno();
        return HFILE_ERROR;
    }
    return fd;
}

UINT _lread(HFILE file, LPVOID buffer, UINT count) {
    // A negative count reinterpreted as UINT would be a huge read; the
    // Win32 call fails such a request, and so do we.
    if ((int)count < 0) return (UINT)HFILE_ERROR;
    if (MemoryFile *m = FindMemoryFile(file)) {
        if (g_readsUntilFailure != 0 && --g_readsUntilFailure == 0) {
            g_readsUntilFailure = 1;  // this read and every later one fail
            g_lastError = 1;
            return (UINT)HFILE_ERROR;
        }
        size_t n = m->pos < m->size ? m->size - m->pos : 0;
        if (n > count) n = count;
        if (g_readChunk != 0 && n > g_readChunk) n = g_readChunk;
        if (n) memcpy(buffer, m->bytes + m->pos, n);
        m->pos += n;
        return (UINT)n;
    }
    size_t done = 0;
    while (done < count) {
        ssize_t n = read(file, (char *)buffer + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetErrorFromErrno();
            return done ? (UINT)done : (UINT)HFILE_ERROR;
        }
        if (n == 0) break;
        done += (size_t)n;
    }
    return (UINT)done;
}

UINT _lwrite(HFILE file, LPCSTR buffer, UINT count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(file, buffer + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetErrorFromErrno();
            return done ? (UINT)done : (UINT)HFILE_ERROR;
        }
        done += (size_t)n;
    }
    return (UINT)done;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    if (MemoryFile *m = FindMemoryFile(file)) {
        long long base = origin == FILE_CURRENT ? (long long)m->pos : origin == FILE_END ? (long long)m->size : 0;
        long long to = base + offset;
        if (to < 0 || to > 0x7FFFFFFF) {
            g_lastError = 1;
            return HFILE_ERROR;
        }
        m->pos = (size_t)to;  // past the end is allowed; reads there return 0
        return (LONG)to;
    }
    int whence = origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : SEEK_SET;
    off_t r = lseek(file, (off_t)offset, whence);
    if (r < 0) {
        SetErrorFromErrno();
        return HFILE_ERROR;
    }
    return (LONG)r;
}

HFILE _lclose(HFILE file) {
    if (MemoryFile *m = FindMemoryFile(file)) {
        m->open = false;
        return 0;
    }
    return close(file) == 0 ? 0 : HFILE_ERROR;
}

// A handle is the block's own address: the blocks never move, so locking
// has nothing to do, and AddressSanitizer sees every block at its true size.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    if (g_allocsUntilFailure == 0) {
        g_lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    if (g_allocsUntilFailure > 0) --g_allocsUntilFailure;
    void *p = (flags & GMEM_ZEROINIT) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (!p) g_lastError = ERROR_NOT_ENOUGH_MEMORY;
    return p;
}

LPVOID GlobalLock(HGLOBAL mem) { return mem; }
BOOL GlobalUnlock(HGLOBAL /*mem*/) { return FALSE; }
HGLOBAL GlobalFree(HGLOBAL mem) {
    free(mem);
    return nullptr;
}

DWORD GetLastError(void) { return g_lastError; }
void SetLastError(DWORD code) { g_lastError = code; }

void PlatformFailGlobalAllocAfter(long count) { g_allocsUntilFailure = count; }
