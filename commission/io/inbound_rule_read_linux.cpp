/*
 * No firewall is read on Linux: every call answers kUnknown.
 */
#include "commission/io/inbound_rule_read.h"

InboundRule ReadInboundRuleOfThisProgram() { return InboundRule::kUnknown; }
