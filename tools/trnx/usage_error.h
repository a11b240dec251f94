// A mistyped command line in the tool's own words.  The command-line
// parser's errors say "A subcommand is required" or "Could not convert:
// --offset = abc"; the tool says "<what>: <where>", the bad word last, as
// every other error of the tool (error_report.h), and exits 2.
#ifndef TRNX_TOOLS_TRNX_USAGE_ERROR_H
#define TRNX_TOOLS_TRNX_USAGE_ERROR_H

#include <string>
#include <vector>

namespace CLI {
class ParseError;
}

namespace trnx {

// What is wrong with the verb, the first word that is no option: "no verb
// given (VERBS)" when there is none, "unknown verb (VERBS): WORD" when it
// is none of `verbs`, empty when it is one of them.  `words` are the
// arguments after the program's name; "--" ends the options, and the
// words after it are not looked at.  `hidden` verbs are known but never
// listed.
std::string VerbProblem(const std::vector<std::string> &words, const std::vector<std::string> &verbs,
                        const std::vector<std::string> &hidden = {});

// True when `words` ask for the version ("--version", anywhere before a
// "--"), which is then printed whatever else they say.
bool AsksForVersion(const std::vector<std::string> &words);

// The parser's `error` as "<what>: <where>":
//   a value that is not a number     "not a number for --offset: abc"
//   words no verb takes              "unexpected argument: x y"
//   a required argument not given    "missing argument: PACKAGE",
//                                    "missing option: --cert"
//   an option without its value      "missing the value of --offset"
//   anything else                    "bad usage: " + the parser's text
std::string UsageMessage(const CLI::ParseError &error);

}  // namespace trnx

#endif
