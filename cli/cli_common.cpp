#include "cli/cli_common.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/bind_refusal.h"
#include "net/bootp_request.h"
#include "net/interface_names.h"
#include "net/status_probe.h"
#include "output/line_output.h"

bool AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return true;
        }
    }
    return false;
}

namespace {

std::string UsageText(const CommandUsage& usage) {
    std::string text = std::string("Usage:\n") + usage.synopsis + "\n" + usage.description;
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

}  // namespace

int PrintCommandHelp(const CommandUsage& usage) {
    PrintLine(OutputStream::Standard, UsageText(usage));
    return kExitSuccess;
}

int UsageError(const CommandUsage& usage, const std::string& problem) {
    PrintLine(OutputStream::Error, "wrenset-cli: " + EscapeControlCharacters(problem) + "\n" + UsageText(usage));
    return kExitUsage;
}

int UsageErrorSeeHelp(const char* command, const std::string& problem) {
    PrintLine(OutputStream::Error, "wrenset-cli: " + EscapeControlCharacters(problem) + "\nSee 'wrenset-cli " +
                                       command + " --help'.");
    return kExitUsage;
}

std::optional<std::chrono::seconds> LimitSeconds(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || value < 1 || value > kMaxLimitSeconds) {
        return std::nullopt;
    }
    return std::chrono::seconds(value);
}

std::string LimitProblem(const std::string& option, const std::string& text) {
    return option + " takes whole seconds from 1 to " + std::to_string(kMaxLimitSeconds) + ", not '" + text + "'";
}

MessagePrinter::MessagePrinter() {
    scripted::SetMessageSink([this](const scripted::ShownMessage& message) { Print(message); });
}

MessagePrinter::~MessagePrinter() { scripted::SetMessageSink(nullptr); }

void MessagePrinter::Print(const scripted::ShownMessage& message) {
    PrintLine(m_nextIsVerdict ? OutputStream::Standard : OutputStream::Error, message.text);
    m_nextIsVerdict = false;
}

bool IsCommunityText(const std::string& text) {
    if (text.size() != kCommunityLength) {
        return false;
    }
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

void PrintBindHint(const SocketFailure& failure, int port) {
    if (const std::string refusal = BindRefusalText(failure, port); !refusal.empty()) {
        PrintLine(OutputStream::Error, "wrenset-cli: " + refusal);
    }
}

void PrintSocketFailure(const SocketFailure& failure, int port) {
    PrintLine(OutputStream::Error, SocketStepMessage(failure.step));
    PrintLine(OutputStream::Error, SocketErrorText(failure.error));
    PrintBindHint(failure, port);
}

std::string InterfaceName(int index) {
    std::string name = InterfaceNameByIndex(index);
    return name.empty() ? "the interface the routing table chose" : name;
}

std::string ArrivalInterfaceName(int index) {
    std::string name = InterfaceNameByIndex(index);
    return name.empty() ? "?" : name;
}

std::string InterfaceChangeText(const std::string& interfaceName, bool back) {
    const std::string name = EscapeControlCharacters(interfaceName);
    return back ? "interface " + name + " is back; listening on it again"
                : "interface " + name + " went away; waiting for it to come back";
}

void PrintInterfaceChange(const std::string& interfaceName, bool back) {
    PrintLine(OutputStream::Error, InterfaceChangeText(interfaceName, back));
}

void PrintInterfaceNotFollowed(const std::string& interfaceName, int error) {
    PrintLine(OutputStream::Error, "wrenset-cli: cannot notice interface " + EscapeControlCharacters(interfaceName) +
                                       " going away and coming back: " + std::strerror(error));
}

std::string ChaddrText(const BootpRequest& request) {
    if (!request.hasFixedFields || request.hlen == 0) {
        return "-";
    }
    std::string text;
    for (std::size_t i = 0; i < request.hlen && i < request.chaddr.size(); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", request.chaddr[i]);
        text += pair;
    }
    return text;
}

std::string InterfaceProblem(const std::string& name) {
    if (InterfaceIndexByName(name) == 0) {
        return "no such interface '" + name + "'";
    }
    // Only this host's own programs reach a loopback interface, and none of them is the unit.
    if (InterfaceIsLoopback(InterfaceIndexByName(name))) {
        return "'" + name + "' is a loopback interface, on which no unit can be";
    }
    return {};
}

std::optional<GivenOptions> ParseOptions(int argc, char** argv, std::initializer_list<OptionSpec> specs,
                                         std::string& problem) {
    std::vector<option> table;
    for (const OptionSpec& spec : specs) {
        table.push_back({spec.name, spec.takesValue ? required_argument : no_argument, nullptr,
                         static_cast<int>(table.size()) + 1});
    }
    table.push_back({nullptr, 0, nullptr, 0});
    GivenOptions given;
    opterr = 0;
    // 0, not 1: glibc then also forgets where an earlier parse stopped inside an argument, which
    // would otherwise point into an argument list that is gone.
    optind = 0;
    int code;
    while ((code = getopt_long(argc, argv, "+", table.data(), nullptr)) != -1) {
        if (code < 1 || code >= static_cast<int>(table.size())) {
            problem = std::string("unknown or incomplete option '") + argv[optind - 1] + "'";
            return std::nullopt;
        }
        const OptionSpec& spec = specs.begin()[code - 1];
        const std::string value = optarg != nullptr ? optarg : "";
        const auto [place, first] = given.try_emplace(spec.name, value);
        if (!first) {
            place->second = spec.repeats ? place->second + "\n" + value : value;
        }
    }
    if (optind < argc) {
        problem = std::string("unexpected argument '") + argv[optind] + "'";
        return std::nullopt;
    }
    return given;
}
