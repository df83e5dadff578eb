// What a program run by systemd as a notifying service tells it (the sd_notify protocol, without
// the library): one datagram of NAME=VALUE lines to the socket named by NOTIFY_SOCKET. Outside
// systemd there is no socket, and every call does nothing.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

class ServiceNotifier {
public:
    // NOTIFY_SOCKET's target: a path, or an abstract name written with a leading '@'. None when
    // the variable is unset, empty or names no AF_UNIX address.
    static ServiceNotifier FromEnvironment();
    explicit ServiceNotifier(std::string_view socketName);

    bool Active() const { return !m_address.empty(); }
    // One datagram with `state` (READY=1, STATUS=..., WATCHDOG=1, or several a line each); a
    // socket made for it alone and closed on every path. False when it was not sent.
    bool Send(std::string_view state) const;
    bool Ready() const { return Send("READY=1"); }
    bool Watchdog() const { return Send("WATCHDOG=1"); }
    // The line that `systemctl status` shows; a newline in `text` would start another variable.
    bool Status(std::string_view text) const;
    bool Stopping() const { return Send("STOPPING=1"); }

private:
    // sockaddr_un's sun_path as it goes on the wire: a leading NUL for an abstract name.
    std::string m_address;
};

// How often WATCHDOG=1 is due: WATCHDOG_USEC, when set to a positive number and WATCHDOG_PID is
// unset or names `self` (a child the service started must not answer for it). Half of it is the
// interval sd_watchdog_enabled(3) advises.
std::optional<std::chrono::microseconds> WatchdogIntervalFrom(const char* watchdogUsec, const char* watchdogPid,
                                                              pid_t self);
std::optional<std::chrono::microseconds> WatchdogInterval();
