/*
 * Defines wrenset-commission's usage text and parses its arguments into CommissionOptions. Parsing
 * fills a local copy and the string values. It then checks interface, verify mode and community
 * through ReadServeChoice, and mask and gateway through ReadServeDefaults. options is assigned
 * only when every check passes, so a fault leaves the caller's options as they were. Two macros
 * make the rights and manual lines of the help text differ per platform.
 */
#include "commission_ui/command_line.h"

// Linux's program serves through the group wrenset's bind helper; Windows' needs no right to bind
// and has no manual page installed.
#ifdef _WIN32
#define WRENSET_COMMISSION_HELP_RIGHTS ""
#define WRENSET_COMMISSION_HELP_MANUAL \
    "The manual page wrenset-commission(1) says the rest (packaging/wrenset-commission.1 in the sources)."
#else
#define WRENSET_COMMISSION_HELP_RIGHTS " Serving needs root or membership of the group wrenset."
#define WRENSET_COMMISSION_HELP_MANUAL "The manual page says the rest: man wrenset-commission"
#endif

// The platform macros are string literals placed next to the others, so the help text compiles
// into one constant string.
const char kCommissionHelp[] =
    "Usage: wrenset-commission [--units FILE] [--interface IFACE] [--verify snmp|ping|none]\n"
    "                          [--community COMMUNITY] [--mask MASK] [--gateway GATEWAY]\n"
    "                          [--serve]\n"
    "       wrenset-commission --help\n"
    "\n"
    "Opens the commissioning window: the units of a units file (as wrenset-cli commission reads it),\n"
    "each with its state and reason as it is served, and every request heard on UDP port 67.\n"
    "--units FILE opens FILE; a faulty file is shown line by line and nothing is served.\n"
    "--interface IFACE serves on that interface only (default: all). --verify chooses how a\n"
    "configured unit is verified (default snmp), --community the SNMP community (default public).\n"
    "--mask and --gateway are what the file's rows without a mask or gateway take.\n"
    "--serve starts serving at once." WRENSET_COMMISSION_HELP_RIGHTS "\n"
    "\n"
    "Example: open a spreadsheet's list of units, which has no mask or gateway, and serve it at once:\n"
    "    wrenset-commission --units units.csv --mask 24 --gateway 192.0.2.1 --serve\n"
    "\n" WRENSET_COMMISSION_HELP_MANUAL;

std::string ReadCommandLine(const std::vector<std::string>& arguments, CommissionOptions& options) {
    CommissionOptions read;
    std::string interfaceName;
    // These are the defaults that the help text names for --verify and --community. They go
    // through the same check as values given on the command line.
    std::string verify = "snmp";
    std::string community = "public";
    std::string mask;
    std::string gateway;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // --help does not stop parsing: the remaining arguments are still read, so a later unknown
        // option is still reported as a fault.
        if (argument == "--help" || argument == "-h") {
            read.help = true;
            continue;
        }
        if (argument == "--serve") {
            read.serveAtOnce = true;
            continue;
        }
        // Every other option takes the next argument as its value. A repeated option keeps its
        // last value.
        std::string* value = argument == "--units"       ? &read.unitsPath
                             : argument == "--interface" ? &interfaceName
                             : argument == "--verify"    ? &verify
                             : argument == "--community" ? &community
                             : argument == "--mask"      ? &mask
                             : argument == "--gateway"   ? &gateway
                                                         : nullptr;
        if (value == nullptr) {
            return "unknown option '" + argument + "'";
        }
        // An option at the end with no value is a fault, rather than a read past the arguments.
        if (i + 1 == arguments.size()) {
            return argument + " needs a value";
        }
        *value = arguments[++i];
    }
    if (const std::string fault = ReadServeChoice(interfaceName, verify, community, read.serve); !fault.empty()) {
        return fault;
    }
    if (const std::string fault = ReadServeDefaults(mask, gateway, read.serve); !fault.empty()) {
        return fault;
    }
    // --help is exempt because the program then only prints the usage and serves nothing.
    if (read.serveAtOnce && read.unitsPath.empty() && !read.help) {
        return "--serve needs --units FILE";
    }
    options = read;
    return "";
}
