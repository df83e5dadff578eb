#include "commission/probe_send.h"

#include "net/winsock.h"

namespace {

// Sends before a probe is left for its next turn: each one after the first follows a drained queue,
// so only errors that arrive in between can fail it again.
constexpr int kProbeSendTries = 4;
// Errors taken at most in one drain: the socket's error queue is bounded by its receive buffer,
// and a transport that never empties cannot hold the run.
constexpr int kErrorsDrained = 64;

// A datagram socket's send never fails with these of its own: they are another datagram's ICMP
// error, left pending on the socket.
bool OnlyEverPending(int error) { return error == WSAECONNREFUSED || error == WSAECONNRESET; }

// The errors taken; each port unreachable goes to the server for the address it names.
int DrainProbeErrors(CommissionTransport& transport, CommissionServer& server) {
    int taken = 0;
    Ipv4Net about = 0;
    for (; taken < kErrorsDrained; ++taken) {
        const int result = transport.TakeProbeError(about);
        if (result < 0) {
            break;
        }
        if (result > 0) {
            server.HandleProbeUnreachable(about);
        }
    }
    return taken;
}

}  // namespace

int SendOwnProbe(CommissionTransport& transport, CommissionServer& server, const UnitSettings& unit,
                 std::uint32_t requestId) {
    for (int tried = 1;; ++tried) {
        const int error = transport.SendProbe(unit, requestId);
        if (error == 0) {
            return 0;
        }
        // A failure with errors queued took the first of them (ENETUNREACH or EHOSTUNREACH may be
        // either); once the queue is empty, only the send's own can fail it.
        const bool pending = DrainProbeErrors(transport, server) > 0 || OnlyEverPending(error);
        if (!pending) {
            return error;
        }
        if (tried == kProbeSendTries) {
            return 0;
        }
    }
}
