/*
 * Turns command-line words and CLI11 parse errors into the tool's "<what>: <where>" messages.
 * VerbProblem and AsksForVersion scan only the words before "--". VerbProblem judges just the
 * first word not starting with '-', against both the listed and the hidden verbs. UsageMessage
 * picks the error's kind by dynamic_cast and cuts names and values out of the parser's text; when
 * the text has another shape it falls back to "bad usage: " with the whole text.
 */
#include "tools/trnx/usage_error.h"

#include <CLI/CLI.hpp>

namespace trnx {

namespace {

// "build, sign, info, list, test or extract".
std::string VerbList(const std::vector<std::string> &verbs) {
    std::string list;
    for (size_t i = 0; i < verbs.size(); ++i)
        list += (i == 0 ? "" : i + 1 == verbs.size() ? " or " : ", ") + verbs[i];
    return list;
}

// The text after `prefix` in `text`, or nothing when `text` does not
// start with it.
std::string After(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : std::string();
}

}  // namespace

std::string VerbProblem(const std::vector<std::string> &words, const std::vector<std::string> &verbs,
                        const std::vector<std::string> &hidden) {
    for (const std::string &word : words) {
        if (word == "--") break;
        // Options are passed over, so the first other word decides and the loop returns on it.
        if (!word.empty() && word[0] == '-') continue;
        for (const std::string &verb : verbs)
            if (word == verb) return {};
        for (const std::string &verb : hidden)
            if (word == verb) return {};
        return "unknown verb (" + VerbList(verbs) + "): " + word;
    }
    return "no verb given (" + VerbList(verbs) + ")";
}

bool AsksForVersion(const std::vector<std::string> &words) {
    for (const std::string &word : words) {
        if (word == "--") return false;
        if (word == "--version") return true;
    }
    return false;
}

std::string UsageMessage(const CLI::ParseError &error) {
    // The parser's texts (CLI11 2.x), taken apart for the names and words
    // they carry.
    const std::string text = error.what();
    if (dynamic_cast<const CLI::ConversionError *>(&error)) {
        std::string rest = After(text, "Could not convert: ");
        // "Could not convert: --offset = abc" leaves "--offset = abc", split at " = " into "not a
        // number for --offset: abc".
        size_t equals = rest.find(" = ");
        if (equals != std::string::npos)
            return "not a number for " + rest.substr(0, equals) + ": " + rest.substr(equals + 3);
    } else if (dynamic_cast<const CLI::ExtrasError *>(&error)) {
        size_t colon = text.find(": ");
        if (colon != std::string::npos) return "unexpected argument: " + text.substr(colon + 2);
    } else if (dynamic_cast<const CLI::RequiredError *>(&error)) {
        const std::string suffix = " is required";
        // Longer than the suffix, so the name left is never empty.
        if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
            std::string name = text.substr(0, text.size() - suffix.size());
            // An option may be given by several names: "-o,--output".
            size_t comma = name.rfind(',');
            // "-o,--output" keeps its last name, "--output".
            if (comma != std::string::npos) name = name.substr(comma + 1);
            // A leading '-' marks an option; any other name, such as PACKAGE, is a positional
            // argument.
            return std::string(name.rfind('-', 0) == 0 ? "missing option: " : "missing argument: ") + name;
        }
    } else if (dynamic_cast<const CLI::ArgumentMismatch *>(&error)) {
        size_t colon = text.find(':');
        // A colon at position 0 would leave no option name to report.
        if (colon != std::string::npos && colon > 0) return "missing the value of " + text.substr(0, colon);
    }
    return "bad usage: " + text;
}

}  // namespace trnx
