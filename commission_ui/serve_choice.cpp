#include "commission_ui/serve_choice.h"

#include "commission/commission_event.h"
#include "net/status_probe.h"

const char* VerifyModeText(VerifyMode mode) {
    switch (mode) {
        case VerifyMode::kPing: return "ping";
        case VerifyMode::kNone: return "none";
        case VerifyMode::kSnmp: break;
    }
    return "snmp";
}

std::string ReadServeChoice(const std::string& interfaceName, const std::string& verify, const std::string& community,
                            ServeChoice& choice) {
    ServeChoice read;
    if (interfaceName.size() >= kInterfaceNameSize || interfaceName.find_first_of("/ \t") != std::string::npos) {
        return "interface '" + interfaceName + "': not an interface's name";
    }
    read.interfaceName = interfaceName;
    if (verify == "ping") {
        read.verify = VerifyMode::kPing;
    } else if (verify == "none") {
        read.verify = VerifyMode::kNone;
    } else if (verify != "snmp") {
        return "verify by snmp, ping or none, not '" + verify + "'";
    }
    if (!IsProbeCommunity(community)) {
        return "the community must be 1 to 32 printable ASCII characters";
    }
    read.community = community;
    choice = read;
    return "";
}
