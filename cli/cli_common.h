// What the commands of wrenset-cli share: exit statuses, usage errors, how the program's message
// boxes become lines, and the names printed for hardware addresses and interfaces.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include "framework/scripted/scripted.h"
#include "net/socket_errors.h"
#include "net/hardware_address_text.h"

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A command's own usage: its synopsis lines (each starting "wrenset-cli") and what it does.
struct CommandUsage {
    const char* synopsis;
    const char* description;
};

// "-h" or "--help" anywhere among the command's arguments.
bool AsksForHelp(int argc, char** argv);
// Prints the command's usage on standard output; returns kExitSuccess.
int PrintCommandHelp(const CommandUsage& usage);
// Prints "wrenset-cli: PROBLEM" and the command's usage on standard error; returns kExitUsage.
// The problem may quote what the user typed: it is escaped here.
int UsageError(const CommandUsage& usage, const std::string& problem);
// Prints "wrenset-cli: PROBLEM" and a line naming the command's --help on standard error, for a
// command whose help is too long to repeat under every mistake; returns kExitUsage.
int UsageErrorSeeHelp(const char* command, const std::string& problem);

// Prints each message box as a line on standard error while it lives; the one that the command
// says is its verdict goes to standard output.
class MessagePrinter {
public:
    MessagePrinter();
    ~MessagePrinter();
    MessagePrinter(const MessagePrinter&) = delete;
    MessagePrinter& operator=(const MessagePrinter&) = delete;

    // The next message box is the probe's verdict.
    void NextIsVerdict() { m_nextIsVerdict = true; }

private:
    void Print(const scripted::ShownMessage& message);

    bool m_nextIsVerdict = false;
};

// The longest time limit (--timeout, --verify-within) any command takes: one day.
inline constexpr long kMaxLimitSeconds = 86400;
// A time limit given as whole seconds from 1 to kMaxLimitSeconds, or nothing.
std::optional<std::chrono::seconds> LimitSeconds(const std::string& text);
// The usage problem of a time limit that LimitSeconds refused.
std::string LimitProblem(const std::string& option, const std::string& text);

// True for a read community the probe can carry: exactly six printable ASCII characters.
bool IsCommunityText(const std::string& text);

// After a failed bind of the port: a line saying what the error usually means on this system.
void PrintBindHint(const SocketFailure& failure, int port);
// A socket step of the port that failed, in the two lines its message boxes would show, and the hint.
void PrintSocketFailure(const SocketFailure& failure, int port);

// The interface's name, or a phrase for an index of 0 or one that is gone.
std::string InterfaceName(int index);
// The name of the interface a datagram arrived on; "?" when the kernel named none or it is gone.
std::string ArrivalInterfaceName(int index);
// The lines that say the --interface named went away, came back (back), or cannot be followed;
// the first as text, for a line that adds to it.
std::string InterfaceChangeText(const std::string& interfaceName, bool back);
void PrintInterfaceChange(const std::string& interfaceName, bool back);
void PrintInterfaceNotFollowed(const std::string& interfaceName, int error);
struct BootpRequest;
// A request's client hardware address, its hlen bytes as hex pairs joined by colons
// (12:34:56:78:9A:BC for Ethernet); "-" for none.
std::string ChaddrText(const BootpRequest& request);
// Empty when the name is a usable interface for --interface; else the problem, for a usage error.
std::string InterfaceProblem(const std::string& name);

// One long option a command takes: its name, and whether a value follows it.
struct OptionSpec {
    const char* name;
    bool takesValue;
    bool repeats = false;  // every value kept, in order, one a line; else the last one given
};
// The options given, by name (a flag maps to an empty value); on an unknown or incomplete option
// or a stray argument, nothing, with the problem set.
using GivenOptions = std::map<std::string, std::string>;
std::optional<GivenOptions> ParseOptions(int argc, char** argv, std::initializer_list<OptionSpec> specs,
                                         std::string& problem);
