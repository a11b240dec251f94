// The engine's text formatter (format_text.h).
#include "engine/reference/format_text.h"

namespace {

// Collects the output: every character counts toward the length, only
// those that fit (leaving a byte for the NUL) are stored.
struct Sink {
    char *out;
    size_t room;
    size_t length;

    void Put(char c) {
        if (room > 0 && length < room - 1) out[length] = c;
        length++;
    }
    void PutRun(char c, int count) {
        for (int i = 0; i < count; i++) Put(c);
    }
};

size_t LengthOf(const char *text) {
    size_t n = 0;
    while (text[n] != '\0') n++;
    return n;
}

// Puts `text` of `length` bytes padded to `width`: blanks before it, or
// after it when `left`.
void PutPadded(Sink &sink, const char *text, size_t length, int width, bool left) {
    int pad = width > (int)length ? width - (int)length : 0;
    if (!left) sink.PutRun(' ', pad);
    for (size_t i = 0; i < length; i++) sink.Put(text[i]);
    if (left) sink.PutRun(' ', pad);
}

// Puts a number given as its magnitude and sign, in base 10 or 16.  Zero
// padding goes between the sign and the digits, as the C library's does.
void PutNumber(Sink &sink, unsigned long long magnitude, bool negative, unsigned base, bool upper, int width,
               bool left, bool zeros) {
    const char *digitsOf = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];  // 2^64 - 1 has 20 decimal digits
    int count = 0;
    do {
        digits[count++] = digitsOf[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    int length = count + (negative ? 1 : 0);
    int pad = width > length ? width - length : 0;
    if (!left && !zeros) sink.PutRun(' ', pad);
    if (negative) sink.Put('-');
    if (!left && zeros) sink.PutRun('0', pad);
    while (count > 0) sink.Put(digits[--count]);
    if (left) sink.PutRun(' ', pad);
}

}  // namespace

int FormatTextV(char *out, size_t room, const char *format, va_list arguments) {
    Sink sink{out, room, 0};
    for (const char *p = format; *p != '\0'; p++) {
        if (*p != '%') {
            sink.Put(*p);
            continue;
        }
        const char *start = p++;
        bool left = false, zeros = false;
        for (;; p++) {
            if (*p == '-') left = true;
            else if (*p == '0') zeros = true;
            else break;
        }
        int width = 0;
        if (*p == '*') {
            width = va_arg(arguments, int);
            if (width < 0) {
                left = true;
                width = -width;
            }
            p++;
        } else {
            while (*p >= '0' && *p <= '9' && width < 10000) width = width * 10 + (*p++ - '0');
        }
        int longs = 0;
        while (*p == 'l' && longs < 2) {
            longs++;
            p++;
        }
        switch (*p) {
        case 'd':
        case 'i': {
            long long value = longs == 2 ? va_arg(arguments, long long)
                              : longs == 1 ? va_arg(arguments, long)
                                           : va_arg(arguments, int);
            unsigned long long magnitude = value < 0 ? 0ULL - (unsigned long long)value : (unsigned long long)value;
            PutNumber(sink, magnitude, value < 0, 10, false, width, left, zeros);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned long long value = longs == 2 ? va_arg(arguments, unsigned long long)
                                       : longs == 1 ? va_arg(arguments, unsigned long)
                                                    : va_arg(arguments, unsigned int);
            PutNumber(sink, value, false, *p == 'u' ? 10 : 16, *p == 'X', width, left, zeros);
            break;
        }
        case 'c': {
            char c = (char)va_arg(arguments, int);
            PutPadded(sink, &c, 1, width, left);
            break;
        }
        case 's': {
            const char *text = va_arg(arguments, const char *);
            if (text == nullptr) text = "(null)";
            PutPadded(sink, text, LengthOf(text), width, left);
            break;
        }
        case '%':
            sink.Put('%');
            break;
        default:
            // Not a conversion of this formatter: written as it stands, up
            // to and with the character that ended it (none at the end).
            for (const char *q = start; q <= p && *q != '\0'; q++) sink.Put(*q);
            if (*p == '\0') p--;
            break;
        }
    }
    if (room > 0) out[sink.length < room ? sink.length : room - 1] = '\0';
    return sink.length > 0x7FFFFFFF ? 0x7FFFFFFF : (int)sink.length;
}

int FormatText(char *out, size_t room, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = FormatTextV(out, room, format, arguments);
    va_end(arguments);
    return length;
}

