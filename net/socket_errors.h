// The socket steps that can fail and the names under which their errors are shown to the user.
// A failure travels as a value (the step and its error code); text is made where it is shown.
#pragma once

#include <string>

// A socket set-up or send step. Ready: none failed.
enum class SocketStep { Ready, Startup, Open, Options, Bind, Send };

// The step that failed and the Windows Sockets error code it failed with.
struct SocketFailure {
    SocketStep step = SocketStep::Ready;
    int error = 0;
};

// The message box text that names a failed step ("WSAStartup failed", "Invalid Socket returned",
// "Setting socket options failed", "Bind error", "sendto failure"); empty for Ready.
const char* SocketStepMessage(SocketStep step);

// The name of a Windows Sockets error code; "Unrecognized Error" for codes the table lacks.
const char* SocketErrorText(int errorCode);

// The name of any error code, for our own commands' lines: the table's name where it has one (so
// that a code reads the same everywhere), else the code's Windows Sockets name in the table's
// form ("WSAECONNREFUSED:"), else "Windows Sockets error " and the number, and on Windows the
// system's own message for it; never "Unrecognized Error", which is the dialog's alone.
std::string SocketErrorName(int errorCode);
