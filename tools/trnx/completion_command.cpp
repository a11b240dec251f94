// trnx completion bash|zsh: prints a completion script for trnx, made from
// the command's own definition (its verbs and each verb's options), so the
// completion cannot fall behind the command.  `make install` runs it and
// installs both scripts; the verb itself is hidden from the help.
#include "tools/trnx/commands.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace trnx {

namespace {

// The option names of `command` a user types, "-o --output --force ...",
// the positional arguments left out.
std::string OptionWords(const CLI::App &command) {
    std::string words;
    for (const CLI::Option *option : command.get_options()) {
        if (!option->nonpositional()) continue;
        for (const std::string &name : option->get_snames()) words += " -" + name;
        for (const std::string &name : option->get_lnames()) words += " --" + name;
    }
    return words.empty() ? words : words.substr(1);
}

// The script.  Words are completed from the verbs until one is typed, then
// from that verb's options when the word begins with "-"; anything else
// (a package, a description, a folder, an option's value) falls to bash's
// own file names (complete -o default).
std::string BashScript(const CLI::App &app) {
    std::string verbs, cases;
    for (const CLI::App *command : app.get_subcommands({})) {
        if (command->get_group().empty()) continue;  // hidden, as this verb
        const std::string name = command->get_name();
        verbs += (verbs.empty() ? "" : " ") + name;
        cases += "        " + name + ") opts=\"" + OptionWords(*command) + "\" ;;\n";
    }
    return "# bash completion for trnx, made by `trnx completion bash`.\n"
           "_trnx() {\n"
           "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" verb=\"\" opts=\"\" i\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case \"${COMP_WORDS[i]}\" in -*) ;; *) verb=\"${COMP_WORDS[i]}\"; break ;; esac\n"
           "    done\n"
           "    COMPREPLY=()\n"
           "    if [ -z \"$verb\" ]; then\n"
           "        COMPREPLY=($(compgen -W \"" + verbs + " --help --version\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    case \"$verb\" in\n" + cases + "    esac\n"
           "    case \"$cur\" in -*) COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\")) ;; esac\n"
           "}\n"
           "complete -o default -F _trnx trnx\n";
}

// `text` inside zsh's single quotes, where only a quote needs care.
std::string ZshQuoted(const std::string &text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// `text` with a backslash before each of `specials`: a description between
// the [ and ] of an _arguments spec escapes "[]\\" (a colon is plain there);
// a verb, or a value's name, in a _describe entry or an _arguments message
// escapes ":".
std::string ZshEscaped(const std::string &text, const char *specials) {
    std::string escaped;
    for (char c : text) {
        if (c != '\0' && std::strchr(specials, c) != nullptr) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The _arguments specs of `command`, one quoted word each: every spelling
// of an option, excluding its other spellings, with its description; an
// option that takes a number completes nothing for it, any other value
// file names (most are files; the rest, a size or an address, are short),
// as do the positional arguments, a repeated one with `*`.
std::string ZshSpecs(const CLI::App &command) {
    std::string specs;
    for (const CLI::Option *option : command.get_options()) {
        const std::string description = ZshEscaped(option->get_description(), "[]\\");
        if (!option->nonpositional()) {
            const std::string name = ZshEscaped(option->get_name(), ":");
            const std::string place = option->get_items_expected_max() > 1 ? "*" : "";
            specs += " \\\n            " + ZshQuoted(place + ":" + name + ":_files");
            continue;
        }
        std::vector<std::string> spellings;
        for (const std::string &name : option->get_snames()) spellings.push_back("-" + name);
        for (const std::string &name : option->get_lnames()) spellings.push_back("--" + name);
        std::string exclusions;
        for (const std::string &spelling : spellings) exclusions += (exclusions.empty() ? "" : " ") + spelling;
        // --help and --version end the line: nothing else after them.
        if (option->get_name() == "--help" || option->get_name() == "--version") exclusions = "- *";
        const bool takesValue = option->get_expected_max() != 0;
        std::string value;
        if (takesValue) {
            // Named by its long name; a number gets no file names.
            std::string valueName = option->get_lnames().empty() ? "VALUE" : option->get_lnames().front();
            for (char &c : valueName) c = c == '-' ? '_' : (char)std::toupper((unsigned char)c);
            const bool number = option->get_type_name().rfind("INT", 0) == 0 ||
                                option->get_type_name().rfind("UINT", 0) == 0 ||
                                option->get_type_name().rfind("FLOAT", 0) == 0;
            value = ":" + valueName + (number ? ": " : ":_files");
        }
        for (const std::string &spelling : spellings) {
            // A long option's value may follow it after = or as the next word.
            const std::string form = takesValue && spelling.rfind("--", 0) == 0 ? spelling + "=" : spelling;
            specs += " \\\n            " + ZshQuoted("(" + exclusions + ")" + form + "[" + description + "]" + value);
        }
    }
    return specs;
}

// The script, for zsh's completion system: the verbs with their
// descriptions until one is typed, then that verb's options and arguments.
// Read from fpath (as _trnx) it completes at once; sourced, it registers
// itself with compdef.
std::string ZshScript(const CLI::App &app) {
    std::string verbs, cases;
    for (const CLI::App *command : app.get_subcommands({})) {
        if (command->get_group().empty()) continue;  // hidden, as this verb
        const std::string name = command->get_name();
        verbs += "        " + ZshQuoted(ZshEscaped(name, ":") + ":" + command->get_description()) + "\n";
        cases += "        " + name + ")\n            _arguments -s" + ZshSpecs(*command) + " ;;\n";
    }
    return "#compdef trnx\n"
           "# zsh completion for trnx, made by `trnx completion zsh`.\n"
           "_trnx() {\n"
           "    local -a verbs\n"
           "    verbs=(\n" + verbs + "    )\n"
           "    if (( CURRENT == 2 )); then\n"
           "        if [[ $PREFIX == -* ]]; then\n"
           "            _arguments" + ZshSpecs(app) + "\n"
           "        else\n"
           "            _describe -t verbs 'trnx verb' verbs\n"
           "        fi\n"
           "        return\n"
           "    fi\n"
           "    local verb=$words[2]\n"
           "    # The verb's words from its name on, as _arguments expects them.\n"
           "    shift words\n"
           "    (( CURRENT-- ))\n"
           "    case $verb in\n" + cases + "    esac\n"
           "}\n"
           "if [[ $zsh_eval_context[-1] == loadautofunc ]]; then\n"
           "    _trnx \"$@\"\n"
           "else\n"
           "    compdef _trnx trnx\n"
           "fi\n";
}

}  // namespace

Verb AddCompletionCommand(CLI::App &app) {
    auto shell = std::make_shared<std::string>();
    CLI::App *command = app.add_subcommand("completion", "Print a shell completion script for trnx");
    command->group("");  // hidden: for packagers, not in the help
    command->add_option("SHELL", *shell, "the shell (bash or zsh)")->required()->check(CLI::IsMember({"bash", "zsh"}));
    // The run keeps the option's value alive for the parse.
    return {command, [&app, shell] {
                std::fputs((*shell == "zsh" ? ZshScript(app) : BashScript(app)).c_str(), stdout);
                return EXIT_ALL_GOOD;
            }};
}

}  // namespace trnx
