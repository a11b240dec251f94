// The little the C++ language needs at run time, for an engine linked
// without the C++ run-time library.
//
// The engine is built without exceptions and run-time type information,
// and links no C++ library: what it uses of the standard library (strings,
// vectors, sorting) is templates compiled into the engine itself.  That
// takes the library's exception machinery, its unwinder, its demangler and
// its threading layer out of the engine, more than half of its bytes.
// What those templates still call is defined here: the allocation
// operators, on the process heap, and the routines that would throw a
// standard exception.
//
// Every one of these failures is an allocation the system cannot serve
// or a size past what a container can hold; neither has a way back in an
// engine without exceptions, and neither can be met by a package (every
// size the script gives is bounded when it is read).  They end the
// process with exit status 1, the status of a failed installation, as
// the exception that no code catches ended it before.
#include "platform/win32.h"

#include <new>

namespace {

[[noreturn]] void OutOfMemory() {
    ExitProcess(1);
    __builtin_unreachable();
}

void *Allocate(size_t size) {
    return HeapAlloc(GetProcessHeap(), 0, size != 0 ? size : 1);
}

void Release(void *block) {
    if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace

void *operator new(size_t size) {
    void *block = Allocate(size);
    if (block == nullptr) OutOfMemory();
    return block;
}
void *operator new[](size_t size) { return operator new(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return Allocate(size); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return Allocate(size); }
void operator delete(void *block) noexcept { Release(block); }
void operator delete[](void *block) noexcept { Release(block); }
void operator delete(void *block, size_t) noexcept { Release(block); }
void operator delete[](void *block, size_t) noexcept { Release(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { Release(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { Release(block); }

namespace std {

// The tag the templates pass to the non-throwing operator new (a
// temporary buffer's, in stable sorting).
const nothrow_t nothrow{};

// What the containers call where they would throw.
void __throw_bad_alloc() { OutOfMemory(); }
void __throw_bad_array_new_length() { OutOfMemory(); }
void __throw_length_error(const char *) { OutOfMemory(); }
void __throw_logic_error(const char *) { OutOfMemory(); }
void __throw_out_of_range(const char *) { OutOfMemory(); }
void __throw_out_of_range_fmt(const char *, ...) { OutOfMemory(); }
void __throw_invalid_argument(const char *) { OutOfMemory(); }

}  // namespace std
