// wrenset-cli: the parameters dialog's Go handler and the exchanges, driven from the command
// line, one command a file. Every message box becomes one line on standard error, except the
// probe's verdict, which goes alone to standard output.
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/platform_help.h"
#include "cli/program_start.h"
#include "output/line_output.h"

namespace {

constexpr char kVersionText[] = "Wrenset        Version  2.0";

struct Command {
    const char* name;
    const CommandUsage& usage;
    int (*run)(int argc, char** argv);
};

const Command kCommands[] = {
    {"listen", kListenUsage, RunListen},
    {"configure", kConfigureUsage, RunConfigure},
    {"verify", kVerifyUsage, RunVerify},
    {"commission", kCommissionUsage, RunCommission},
};

std::string ProgramUsage() {
    std::string text = "Usage:\n";
    for (const Command& command : kCommands) {
        text += command.usage.synopsis;
    }
    text += "  wrenset-cli --help | --version\n\n";
    text += "Each command's own --help says what it does and what its exit status means.\n\n";
    text += "Example: give the unit 12:34:56:78:9A:BC its address, mask and gateway when it asks:\n"
            "    wrenset-cli configure --ip 192.0.2.20 --mask 255.255.255.0 --gateway 192.0.2.1 "
            "--hw 12:34:56:78:9A:BC\n\n";
    text += "Exit status: 0 success, 1 the operation failed, 2 a usage error or a rejected setting,\n"
            WRENSET_HELP_PROGRAM_STOPS "\n" WRENSET_HELP_MANUAL("wrenset-cli");
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareStandardStreams();
    // The commands read an argv (getopt); from here on it is the UTF-8 one.
    std::vector<std::string> arguments = StartProgram(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
    if (argc < 2) {
        PrintLine(OutputStream::Error, "wrenset-cli: no command given\n" + ProgramUsage());
        return kExitUsage;
    }
    const std::string word = argv[1];
    if (word == "--help" || word == "-h") {
        PrintLine(OutputStream::Standard, ProgramUsage());
        return kExitSuccess;
    }
    if (word == "--version" || word == "-V") {
        PrintLine(OutputStream::Standard, kVersionText);
        return kExitSuccess;
    }
    for (const Command& command : kCommands) {
        if (word == command.name) {
            return command.run(argc - 1, argv + 1);
        }
    }
    PrintLine(OutputStream::Error,
              "wrenset-cli: unknown command '" + EscapeControlCharacters(word) + "'\n" + ProgramUsage());
    return kExitUsage;
}
