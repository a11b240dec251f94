// Test support on Windows: runs a program and inspects the message boxes it
// shows, through the windows themselves (their text, buttons and owner),
// then answers each box with OK.
#ifndef TRNX_TESTS_WIN32_COMMON_MESSAGE_BOX_PROBE_H
#define TRNX_TESTS_WIN32_COMMON_MESSAGE_BOX_PROBE_H

#include <windows.h>

#include <string>
#include <vector>

struct ObservedBox {
    std::string caption;
    std::string text;
    std::vector<std::string> buttons;  // button texts, in child order
    bool hasIcon = false;
    HWND owner = nullptr;
};

struct ProbeResult {
    bool started = false;
    bool exited = false;
    DWORD exitCode = 0;
    std::vector<ObservedBox> boxes;
};

// Starts `commandLine`, answers up to `maxBoxes` boxes of the new process
// with OK while recording them, and waits for the process to end, at most
// `timeoutMs` in all (then it is terminated and `exited` stays false).
ProbeResult RunAndAnswerBoxes(const std::string &commandLine, int maxBoxes, DWORD timeoutMs,
                              const char *currentDirectory = nullptr);

// A visible top-level window of class `className` that belongs to the
// process `processId`, or null.
HWND FindProcessWindow(DWORD processId, const char *className);

// The system's own text for an error code, as FormatMessageA gives it.
std::string SystemText(DWORD code);

// The directory of the running test program, with a trailing backslash.
std::string ProgramDirectory();

#endif
