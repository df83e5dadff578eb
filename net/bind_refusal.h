// Why a port could not be bound, in words, where the error's name alone would leave the user
// guessing: configure, verify, listen, commission and the commissioning window say it alike.
#pragma once

#include <string>

#include "net/socket_errors.h"

// "another program holds UDP port 67, often a DHCP server", or what a refused bind of `port`
// needs on this system; empty for a failure of another step or with another error.
std::string BindRefusalText(const SocketFailure& failure, int port);
