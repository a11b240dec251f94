// trnx completion bash: prints a bash completion script for trnx, made from
// the command's own definition (its verbs and each verb's options), so the
// completion cannot fall behind the command.  `make install` runs it and
// installs the script; the verb itself is hidden from the help.
#include "tools/trnx/commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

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

}  // namespace

Verb AddCompletionCommand(CLI::App &app) {
    auto shell = std::make_shared<std::string>();
    CLI::App *command = app.add_subcommand("completion", "Print a shell completion script for trnx");
    command->group("");  // hidden: for packagers, not in the help
    command->add_option("SHELL", *shell, "the shell (bash)")->required()->check(CLI::IsMember({"bash"}));
    // The run keeps the option's value alive for the parse.
    return {command, [&app, shell] {
                std::fputs(BashScript(app).c_str(), stdout);
                return EXIT_ALL_GOOD;
            }};
}

}  // namespace trnx
