// The commands of wrenset-cli, one file each. Each takes its arguments with the command's name
// as argv[0] and returns the exit status.
#pragma once

#include "cli/cli_common.h"

extern const CommandUsage kConfigureUsage;
int RunConfigure(int argc, char** argv);

extern const CommandUsage kVerifyUsage;
int RunVerify(int argc, char** argv);

extern const CommandUsage kListenUsage;
int RunListen(int argc, char** argv);

extern const CommandUsage kCommissionUsage;
int RunCommission(int argc, char** argv);
