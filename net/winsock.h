// The Windows Sockets names the program speaks in: the error codes, the record types, and the
// program's own record of the last socket error. On Windows they are the system's own; on POSIX
// they are defined here and the socket layer maps errno values onto the codes.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include "net/winsock_posix.h"
#endif

// The calling thread's last socket error, as the program keeps it. Only the socket layer's calls
// set it, so showing a message box between a failing call and the report of its error cannot
// change it (on Windows, a message box's own calls reset the system's WSAGetLastError).
int LastSocketError();
void SetLastSocketError(int error);

// The Windows Sockets code for a POSIX errno value, by meaning (the test seam speaks errno on
// both systems).
int WsaErrorFromErrno(int posixError);
