// What the system itself says of an error code that our own tables do not name.
#pragma once

#include <string>

// Windows: the system's message for the code (FormatMessage, in the user's language), without
// its closing full stop and line end. POSIX: empty, since the socket layer there records only
// codes mapped from errno by meaning, which the tables all name. Empty too when the system has
// no message for it.
std::string SystemErrorText(int errorCode);
