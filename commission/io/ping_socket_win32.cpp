// Each echo is an asynchronous IcmpSendEcho2 whose completion routine runs on the loop's own
// thread, in its alertable wait (event_loop_win32.cpp): it marks the echo done and sets the event
// the loop watches, so that nothing is shared between threads.
#include <winsock2.h>
#include <winternl.h>
#define PIO_APC_ROUTINE_DEFINED
#include <iphlpapi.h>
#include <icmpapi.h>

#include <cerrno>
#include <deque>
#include <memory>

#include "commission/io/ping_socket.h"

namespace {

// An echo that gets no answer in this time ends as timed out; the server probes again later.
constexpr DWORD kEchoTimeoutMs = 1000;
// How long the end of a run waits for the echoes still under way, whose buffers the system writes.
constexpr DWORD kDrainMs = kEchoTimeoutMs + 1000;
constexpr char kEchoData[] = "wrenset";
constexpr int kEchoReplyLength = 8;  // as the Linux socket counts an echo reply: its ICMP header

}  // namespace

// An echo under way.
struct PingEcho {
    HANDLE ready = nullptr;  // the socket's, set when done
    bool done = false;
    // The answer, the echoed data and the status block of the asynchronous call, as the
    // function asks room for.
    alignas(8) unsigned char reply[sizeof(ICMP_ECHO_REPLY) + sizeof kEchoData + 8 + sizeof(IO_STATUS_BLOCK)] = {};
};

namespace {

void NTAPI EchoDone(PVOID context, PIO_STATUS_BLOCK, ULONG) {
    auto* echo = static_cast<PingEcho*>(context);
    echo->done = true;
    ::SetEvent(echo->ready);
}

}  // namespace

struct PingSocket::Platform {
    Platform() = default;
    ~Platform() {
        if (icmp != INVALID_HANDLE_VALUE) {
            // Closing cancels nothing that the system may still write: each echo is waited for.
            const ULONGLONG until = ::GetTickCount64() + kDrainMs;
            while (!echoes.empty() && ::GetTickCount64() < until) {
                ::SleepEx(50, TRUE);
                while (!echoes.empty() && echoes.front()->done) {
                    echoes.pop_front();
                }
            }
            ::IcmpCloseHandle(icmp);
        }
        // An echo never finished is left to the system rather than freed under it.
        for (std::unique_ptr<PingEcho>& echo : echoes) {
            if (!echo->done) {
                static_cast<void>(echo.release());
            }
        }
        if (answered != nullptr) {
            ::CloseHandle(answered);
        }
    }
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    HANDLE icmp = INVALID_HANDLE_VALUE;
    HANDLE answered = nullptr;  // set while answers are in
    std::deque<std::unique_ptr<PingEcho>> echoes;  // oldest first
};

PingSocket::PingSocket() : m_platform(std::make_unique<Platform>()) {}

PingSocket::~PingSocket() = default;

int PingSocket::Open() {
    Platform& platform = *m_platform;
    platform.answered = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    platform.icmp = ::IcmpCreateFile();
    if (platform.answered == nullptr || platform.icmp == INVALID_HANDLE_VALUE) {
        errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOMEM;
        return -1;
    }
    return 0;
}

int PingSocket::SendEcho(Ipv4Net address) {
    auto echo = std::make_unique<PingEcho>();
    echo->ready = m_platform->answered;
    const DWORD sent = ::IcmpSendEcho2(m_platform->icmp, nullptr, EchoDone, echo.get(), address,
                                       const_cast<char*>(kEchoData), sizeof kEchoData, nullptr, echo->reply,
                                       sizeof echo->reply, kEchoTimeoutMs);
    const DWORD error = ::GetLastError();
    if (sent == 0 && error != ERROR_IO_PENDING) {
        SetLastSocketError(error == ERROR_NETWORK_UNREACHABLE || error == IP_DEST_NET_UNREACHABLE ? WSAENETUNREACH
                           : error == ERROR_HOST_UNREACHABLE || error == IP_DEST_HOST_UNREACHABLE
                               ? WSAEHOSTUNREACH
                               : static_cast<int>(error));
        return SOCKET_ERROR;
    }
    m_platform->echoes.push_back(std::move(echo));
    return 0;
}

int PingSocket::Receive(sockaddr_in* from) {
    std::deque<std::unique_ptr<PingEcho>>& echoes = m_platform->echoes;
    for (auto echo = echoes.begin(); echo != echoes.end(); ++echo) {
        if (!(*echo)->done) {
            continue;
        }
        const std::unique_ptr<PingEcho> answered = std::move(*echo);
        echoes.erase(echo);
        const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(answered->reply);
        if (::IcmpParseReplies(answered->reply, sizeof answered->reply) == 0 || reply->Status != IP_SUCCESS) {
            return 0;
        }
        *from = {};
        from->sin_family = AF_INET;
        from->sin_addr.s_addr = reply->Address;
        return kEchoReplyLength;
    }
    ::ResetEvent(m_platform->answered);
    return -1;
}

LoopWaitable PingSocket::Handle() const { return m_platform->answered; }
