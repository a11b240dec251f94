// trnx speaks UTF-8 on every system: item names are UTF-8, and so are the
// words of its command line and the text it prints.  On Linux both are
// UTF-8 already.  On Windows the C run-time hands main() its arguments in
// the system's code page, which cannot hold every name ("日本語.txt" on a
// Western system), and the console shows bytes in its own code page; so
// the arguments are read again from the wide command line, and the console
// is told to take UTF-8 while trnx runs.
#ifndef TRNX_TOOLS_TRNX_UTF8_CONSOLE_H
#define TRNX_TOOLS_TRNX_UTF8_CONSOLE_H

#include <string>
#include <vector>

namespace trnx {

// The program's arguments, argv[0] first, in UTF-8: on Windows from
// GetCommandLineW split by CommandLineToArgvW (the rules the C run-time
// splits by), elsewhere `argv` as it is.
std::vector<std::string> Utf8Arguments(int argc, char **argv);

// On Windows, when standard output or standard error is a console, sets
// the console's output code page to UTF-8 and puts the old one back when
// the program ends; output redirected to a file or a pipe is left as the
// plain UTF-8 bytes it is.  Nothing elsewhere.
void UseUtf8Console();

}  // namespace trnx

#endif
