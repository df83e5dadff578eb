// Reads what the system's firewall says of datagrams coming to this program, without privilege.
#pragma once

#include "commission/inbound_rule.h"

// Windows: Windows Firewall's rules (INetFwPolicy2, which any user may read) for this program's
// own file, inbound, UDP or any protocol. Linux: kUnknown; iptables and nftables are not read,
// as that needs privilege and a rule there names no program.
InboundRule ReadInboundRuleOfThisProgram();
