// On Windows, inet_addr, htons and their kin are declared by Windows Sockets.
#pragma once

#include <netinet/in.h>
