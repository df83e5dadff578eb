#include "commission/io/commission_loop.h"

#include "commission/arrival_interface.h"
#include "commission/interface_reread.h"
#include "commission/io/event_loop.h"
#include "commission/io/probe_errors.h"
#include "net/bootp_exchange.h"
#include "net/interface_follow.h"
#include "output/line_output.h"

namespace {

// The largest request taken whole: an Ethernet frame's payload.
constexpr int kRequestBufferSize = 1500;
// Datagrams taken from one socket before the others get their turn.
constexpr int kBatch = 64;
// The port-67 socket's receive queue. The kernel counts each datagram at its buffer's true size
// (some 700 bytes to 1.3 KiB on a veth or Ethernet, even for 1 byte of data) and doubles what is
// asked for its bookkeeping: 4 MiB asked holds several thousand datagrams, tens of milliseconds
// of a flood of 100,000 a second, so that a unit's request that comes while the loop prints a
// line or sends a probe is not dropped. Root passes net.core.rmem_max (SO_RCVBUFFORCE); through
// the bind helper, rmem_max (212,992 bytes by default) caps it, and the run goes on with that.
constexpr int kRequestQueueBytes = 4 * 1024 * 1024;

class CommissionHandler : public LoopHandler {
public:
    CommissionHandler(CommissionServer& server, const LoopSockets& sockets, HostInterfaces& interfaces,
                      std::optional<std::chrono::seconds> timeout, FollowedInterface* followed, RunWatcher* watcher,
                      const RunControl* control)
        : m_server(server),
          m_sockets(sockets),
          m_interfaces(interfaces),
          m_followed(followed),
          m_watcher(watcher),
          m_control(control) {
        if (timeout) {
            m_timeoutAt = std::chrono::steady_clock::now() + *timeout;
        }
    }

    LoopEnd End() const { return m_end; }

    bool Ended() const override {
        return (m_control == nullptr || !m_control->untilStopped) && m_server.Finished();
    }

    std::optional<SteadyTime> Deadline() const override {
        std::optional<SteadyTime> deadline = m_server.NextDeadline();
        for (const std::optional<SteadyTime>& other :
             {m_timeoutAt, m_watcher != nullptr ? m_watcher->NextReport() : std::nullopt}) {
            if (other && (!deadline || *other < *deadline)) {
                deadline = other;
            }
        }
        return deadline;
    }

    std::size_t SocketCount() const override { return kSockets; }

    LoopWaitable Socket(std::size_t which) const override {
        if (which == kServer) {
            return m_sockets.server.Handle();
        }
        if (which == kNeighbours) {
            if (m_sockets.neighbours != nullptr) {
                return m_sockets.neighbours->Handle();
            }
            return INVALID_SOCKET;
        }
        if (m_sockets.snmp != nullptr) {
            return m_sockets.snmp->Handle();
        }
        if (m_sockets.ping != nullptr) {
            return m_sockets.ping->Handle();
        }
        return INVALID_SOCKET;
    }

    LoopStep Readable(std::size_t which) override {
        // The lines of a burst go out together once it is taken.
        const HeldLines held;
        if (which == kServer) {
            TakeRequests();
        } else if (which == kNeighbours) {
            TakeNeighbourReports();
        } else if (m_sockets.snmp != nullptr) {
            TakeSnmpAnswers();
        } else {
            TakePingAnswers();
        }
        return LoopStep::kGoOn;
    }

    LoopStep Timer(SteadyTime now) override {
        if (m_timeoutAt && now >= *m_timeoutAt) {
            m_end = LoopEnd::kTimedOut;
            return LoopStep::kEnd;
        }
        m_server.HandleTimer(now, std::chrono::system_clock::now());
        if (m_watcher != nullptr) {
            if (const std::optional<SteadyTime> report = m_watcher->NextReport(); report && now >= *report) {
                m_watcher->Report(now);
            }
        }
        return LoopStep::kGoOn;
    }

    bool TakesHangUp() const override { return m_watcher != nullptr; }

    LoopStep HangUp() override {
        m_watcher->HangUp(std::chrono::steady_clock::now());
        return LoopStep::kGoOn;
    }

    LoopStep LinkChanged() override {
        if (m_followed == nullptr) {
            return LoopStep::kGoOn;
        }
        const LinkWatch::Change change =
            FollowInterface(m_followed->watch, m_followed->index, m_sockets.server, m_followed->failed);
        if (m_followed->failed != SocketStep::Ready) {
            m_end = LoopEnd::kReopenFailed;
            return LoopStep::kEnd;
        }
        if (change == LinkWatch::Change::Back) {
            static_cast<void>(m_sockets.server.EnlargeReceiveBuffer(kRequestQueueBytes));
        }
        if (change != LinkWatch::Change::None) {
            m_followed->changed(change == LinkWatch::Change::Back);
        }
        return LoopStep::kGoOn;
    }

private:
    enum : std::size_t { kServer, kProbe, kNeighbours, kSockets };

    void TakeRequests() {
        static std::uint8_t buffer[kRequestBufferSize];
        UdpSocket& socket = m_sockets.server;
        for (int taken = 0; taken < kBatch; ++taken) {
            sockaddr_in from{};
            const int received = socket.ReceiveFrom(buffer, kRequestBufferSize, &from);
            const bool truncated = received == SOCKET_ERROR && LastSocketError() == WSAEMSGSIZE;
            if (received == SOCKET_ERROR && !truncated) {
                return;
            }
            const SteadyTime now = std::chrono::steady_clock::now();
            if (!m_server.MayMatter(buffer, socket.LastReceiveBytes(), truncated, now)) {
                m_server.CountUnlisted(buffer, socket.LastReceiveBytes(), socket.LastReceiveInterface());
                continue;
            }
            const int index = socket.LastReceiveInterface();
            if (m_reread.Due(m_interfaces, index, now)) {
                static_cast<void>(m_interfaces.Update());
            }
            const ArrivalInterface arrival = DescribeInterface(m_interfaces, index, from.sin_addr.s_addr);
            m_server.HandleRequest(buffer, socket.LastReceiveBytes(), truncated, arrival, now,
                                   std::chrono::system_clock::now());
        }
    }

    void TakeSnmpAnswers() {
        std::uint8_t answer[kPacketBufferSize];
        for (int taken = 0; taken < kBatch; ++taken) {
            sockaddr_in from{};
            const int received = m_sockets.snmp->ReceiveFrom(answer, kPacketBufferSize, &from);
            if (received == SOCKET_ERROR && LastSocketError() == WSAECONNRESET) {
                // Windows: a probe met port unreachable, the receive naming its destination.
                if (from.sin_addr.s_addr != 0) {
                    m_server.HandleProbeUnreachable(from.sin_addr.s_addr);
                }
                continue;
            }
            if (received == SOCKET_ERROR && LastSocketError() != WSAEMSGSIZE) {
                // Linux: a queued ICMP error fails the receive once and wakes the wait: take them all.
                TakeProbeErrors();
                return;
            }
            // As the Verify command counts them: one to 300 bytes.
            if (received > 0) {
                m_server.HandleProbeAnswer(from, {answer, static_cast<std::size_t>(received)},
                                           std::chrono::steady_clock::now(), std::chrono::system_clock::now());
            }
        }
    }

    void TakeProbeErrors() {
        Ipv4Net address = 0;
        for (int taken = 0; taken < kBatch; ++taken) {
            const int result = TakeProbeError(m_sockets.snmp->Handle(), address);
            if (result < 0) {
                return;
            }
            if (result > 0) {
                m_server.HandleProbeUnreachable(address);
            }
        }
    }

    void TakeNeighbourReports() {
        NeighbourNews news[kBatch];
        for (int taken = 0; taken < kBatch; ++taken) {
            const int count = m_sockets.neighbours->Receive(news, kBatch);
            if (count == NeighbourWatch::kNewsLost) {
                m_server.NeighbourNewsLost();
                continue;
            }
            if (count < 0) {
                return;
            }
            for (int i = 0; i < count; ++i) {
                m_server.HandleNeighbour(news[i], std::chrono::steady_clock::now(), std::chrono::system_clock::now());
            }
        }
    }

    void TakePingAnswers() {
        for (int taken = 0; taken < kBatch; ++taken) {
            sockaddr_in from{};
            const int received = m_sockets.ping->Receive(&from);
            if (received < 0) {
                return;
            }
            if (received > 0) {
                m_server.HandleProbeAnswer(from, {}, std::chrono::steady_clock::now(), std::chrono::system_clock::now());
            }
        }
    }

    CommissionServer& m_server;
    const LoopSockets& m_sockets;
    HostInterfaces& m_interfaces;
    InterfaceReread m_reread;
    FollowedInterface* m_followed;
    RunWatcher* m_watcher;
    const RunControl* m_control;
    std::optional<SteadyTime> m_timeoutAt;
    LoopEnd m_end = LoopEnd::kFinished;
};

}  // namespace

LoopEnd RunCommissionLoop(CommissionServer& server, const LoopSockets& sockets, HostInterfaces& interfaces,
                          std::optional<std::chrono::seconds> timeout, StopAfterwards afterwards,
                          FollowedInterface* followed, RunWatcher* watcher, const RunControl* control) {
    // Ctrl+C and SIGTERM come through the loop while it runs.
    EventLoop loop(afterwards);
    if (!loop.Open().empty()) {
        return LoopEnd::kFailed;
    }
    if (control != nullptr && control->stop != nullptr) {
        loop.WatchStop(*control->stop);
    }
    if (control != nullptr && control->hangUp != nullptr) {
        loop.WatchHangUp(*control->hangUp);
    }
    // Without the error queue a unit without an agent reads as one that does not answer: the
    // run goes on, its reason less precise.
    if (sockets.snmp != nullptr) {
        static_cast<void>(WatchProbeErrors(sockets.snmp->Handle()));
    }
    // A smaller queue than asked (or none granted) loses more of a flood, not the run.
    static_cast<void>(sockets.server.EnlargeReceiveBuffer(kRequestQueueBytes));
    CommissionHandler handler(server, sockets, interfaces, timeout, followed, watcher, control);
    server.ServingBegan(std::chrono::steady_clock::now());
    const LoopExit exited = loop.Run(handler, &interfaces);
    // What a flood left out is told before the summary, however the run ended.
    server.TellLeftOut(std::chrono::system_clock::now());
    switch (exited) {
        case LoopExit::kInterrupted: return LoopEnd::kInterrupted;
        case LoopExit::kTerminated: return LoopEnd::kTerminated;
        case LoopExit::kFailed: return LoopEnd::kFailed;
        case LoopExit::kEnded: break;
    }
    return handler.End();
}
