// The engine's one text formatter: messages, paths and record lines are
// made by FormatText rather than the C library's snprintf, whose MinGW
// form brings a full floating-point printf (some 48 KB) into the engine
// for the handful of conversions the engine uses.
//
// Conversions: %d %i %u %x %X (with the length modifiers l and ll), %c,
// %s (a null pointer prints as "(null)") and %%; flags '-' (left-justify)
// and '0' (pad numbers with zeros); a width as digits or '*'.  No
// precision, no floating point.  The compiler checks every call's
// arguments against its format (the printf format attribute), so a
// conversion outside this set is a build warning; at run time it is
// written as it stands in the format.
#ifndef TRNX_ENGINE_REFERENCE_FORMAT_TEXT_H
#define TRNX_ENGINE_REFERENCE_FORMAT_TEXT_H

#include <cstdarg>
#include <cstddef>

// The format check by the C standard's rules: GCC for Windows takes
// "printf" as the system library's own rules, which know no %lld.
#if defined(__GNUC__) && !defined(__clang__)
#define TRNX_FORMAT_ARCHETYPE gnu_printf
#else
#define TRNX_FORMAT_ARCHETYPE printf
#endif

// Writes `format` with its arguments put in to `out`, at most `room` bytes
// with the terminating NUL: a text too long is cut, and always ended by a
// NUL when `room` is at least 1 (`out` may be null when `room` is 0).
// Returns the length the whole text has, without the NUL, as snprintf
// does: a result of `room` or more means the text was cut.
int FormatText(char *out, size_t room, const char *format, ...) __attribute__((format(TRNX_FORMAT_ARCHETYPE, 3, 4)));

// FormatText with the arguments in a va_list.
int FormatTextV(char *out, size_t room, const char *format, va_list arguments);

#endif
