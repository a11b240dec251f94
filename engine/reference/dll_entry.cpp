// The engine's own DLL entry point, in place of the MinGW start-up code.
//
// That start-up code brings in what this engine has no use for: thread-
// local storage callbacks, the fix-ups of data imported from other DLLs
// (the engine imports only functions), an exit-routine table with its
// locks, and their imports from the C run-time library; some 10 KB of
// image.  The engine is linked with -nostartfiles, and this is the entry
// point the linker looks for in a DLL instead.
//
// What the engine still needs of the start-up code is the construction of
// its few global records (engine_state.cpp and the lists the parts keep of
// what they made): their constructors are in the list the linker gathers
// between __CTOR_LIST__ (a -1, then the routines) and a 0.  They run when
// the stub loads the engine, last first, the order the start-up code used.
#include "platform/win32.h"

typedef void (*GlobalConstructor)();

// The linker's list of the global constructors: [0] is -1, then the
// routines, then a null.
extern "C" GlobalConstructor __CTOR_LIST__[];

// The destructors of those records only give their memory back to the
// process heap, and the stub unloads the engine only when its run is
// over, just before its process ends and the system takes the whole heap
// back.  So no routine is kept for the unloading: the constructors'
// registrations succeed and do nothing.
extern "C" int atexit(void (*)()) { return 0; }

// Runs the global constructors once, when the engine is loaded; nothing
// else on any notice.  TRUE: the load goes on.
extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        GlobalConstructor *last = __CTOR_LIST__ + 1;
        while (*last != nullptr) ++last;
        while (last != __CTOR_LIST__ + 1) (*--last)();
    }
    return TRUE;
}
