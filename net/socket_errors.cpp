#include "net/socket_errors.h"

#include "net/system_error_text.h"
#include "net/winsock.h"

namespace {

struct NamedError {
    int code;
    const char* text;
};

// All names but one end in a colon; WSAENOBUFS has always been shown without it.
constexpr NamedError kSocketErrorNames[] = {
    {WSAEINTR, "WSAEINTR:"},
    {WSAEACCES, "WSAEACCES:"},
    {WSAEFAULT, "WSAEFAULT:"},
    {WSAEMFILE, "WSAEMFILE:"},
    {WSAEWOULDBLOCK, "WSAEWOULDBLOCK:"},
    {WSAEINPROGRESS, "WSAEINPROGRESS:"},
    {WSAENOTSOCK, "WSAENOTSOCK:"},
    {WSAEDESTADDRREQ, "WSAEDESTADDRREQ:"},
    {WSAEMSGSIZE, "WSAEMSGSIZE:"},
    {WSAEPROTOTYPE, "WSAEPROTOTYPE:"},
    {WSAEPROTONOSUPPORT, "WSAEPROTONOSUPPORT:"},
    {WSAESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT:"},
    {WSAEOPNOTSUPP, "WSAEOPNOTSUPP:"},
    {WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT:"},
    {WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL:"},
    {WSAENETDOWN, "WSAENETDOWN:"},
    {WSAENETUNREACH, "WSAENETUNREACH:"},
    {WSAENETRESET, "WSAENETRESET:"},
    {WSAECONNABORTED, "WSAECONNABORTED:"},
    {WSAECONNRESET, "WSAECONNRESET:"},
    {WSAENOBUFS, "WSAENOBUFS"},
    {WSAENOTCONN, "WSAENOTCONN:"},
    {WSAESHUTDOWN, "WSAESHUTDOWN:"},
    {WSANOTINITIALISED, "WSANOTINITIALISED:"},
};

// Codes the table above has no name for that a socket call of ours can fail with; WSAEINVAL, WSAEADDRINUSE and
// WSASYSCALLFAILURE among them are shown by the dialog as unrecognized, and stay so there.
constexpr NamedError kMoreSocketErrorNames[] = {
    {WSAEINVAL, "WSAEINVAL:"},
    {WSAENOPROTOOPT, "WSAENOPROTOOPT:"},
    {WSAEADDRINUSE, "WSAEADDRINUSE:"},
    {WSAETIMEDOUT, "WSAETIMEDOUT:"},
    {WSAECONNREFUSED, "WSAECONNREFUSED:"},
    {WSAEHOSTUNREACH, "WSAEHOSTUNREACH:"},
    {WSASYSCALLFAILURE, "WSASYSCALLFAILURE:"},
};

}  // namespace

std::string SocketErrorName(int errorCode) {
    for (const NamedError& name : kSocketErrorNames) {
        if (name.code == errorCode) {
            return name.text;
        }
    }
    for (const NamedError& name : kMoreSocketErrorNames) {
        if (name.code == errorCode) {
            return name.text;
        }
    }
    std::string text = "Windows Sockets error " + std::to_string(errorCode);
    if (const std::string system = SystemErrorText(errorCode); !system.empty()) {
        text += ": " + system;
    }
    return text;
}

const char* SocketErrorText(int errorCode) {
    for (const NamedError& name : kSocketErrorNames) {
        if (name.code == errorCode) {
            return name.text;
        }
    }
    return "Unrecognized Error";
}

const char* SocketStepMessage(SocketStep step) {
    switch (step) {
        case SocketStep::Startup: return "WSAStartup failed";
        case SocketStep::Open: return "Invalid Socket returned";
        case SocketStep::Options: return "Setting socket options failed";
        case SocketStep::Bind: return "Bind error";
        case SocketStep::Send: return "sendto failure";
        case SocketStep::Ready: break;
    }
    return "";
}
