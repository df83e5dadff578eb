#include "commission_ui/serving_run.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include "commission/event_text.h"
#include "commission/io/neighbour_watch.h"
#include "commission/io/ping_socket.h"
#include "commission/io/socket_transport.h"
#include "commission_ui/serving_texts.h"
#include "net/bootp_exchange.h"
#include "net/bootp_server_socket.h"
#include "net/host_interfaces.h"
#include "net/link_watch.h"
#include "net/socket_errors.h"
#include "net/status_probe.h"
#include "net/udp_socket.h"

namespace {

// How often the window is shown the server's state while nothing else happens.
constexpr std::chrono::milliseconds kLookEvery{500};

std::string SocketFault(SocketStep step, int port) {
    const int error = LastSocketError();
    std::string text = std::string(SocketStepMessage(step)) + ": " + SocketErrorText(error);
    if (step == SocketStep::Bind && error == WSAEACCES) {
        text += PortRefusedText(port);
    } else if (step == SocketStep::Bind && error == WSAEADDRINUSE) {
        text += ". Another program holds UDP port " + std::to_string(port) + ".";
    }
    return text;
}

ServerView ViewOf(const CommissionServer& server) {
    ServerView view;
    view.progress = server.Progress();
    view.reasons.reserve(server.Units().size());
    for (std::size_t i = 0; i < server.Units().size(); ++i) {
        view.reasons.push_back(server.ReasonOf(i));
    }
    view.unlisted = server.Unlisted();
    view.configured = server.ConfiguredCount();
    view.active = server.ActiveCount();
    WriteSummaryCsv(server, [&view](std::string_view row) { view.reportCsv += row; });
    return view;
}

// Hands each event to the window's thread as a value of its own.
class PostingObserver : public CommissionObserver {
public:
    PostingObserver(const ServingRun::Post& post, const ServingRun::EventSink& events)
        : m_post(post), m_events(events) {}
    void Event(const CommissionEvent& event) override {
        m_post([sink = m_events, event] { sink(event); });
    }

private:
    const ServingRun::Post& m_post;
    const ServingRun::EventSink& m_events;
};

// The window's last list of units, kept until the run's thread takes it.
class UnitsBox {
public:
    void Put(std::vector<UnitSettings> units, int version) {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_units = std::move(units);
        m_version = version;
    }
    // The list put last and its version, unless it was taken already.
    std::optional<std::vector<UnitSettings>> Take(int& version) {
        const std::lock_guard<std::mutex> hold(m_lock);
        version = m_version;
        return std::exchange(m_units, std::nullopt);
    }

private:
    std::mutex m_lock;
    std::optional<std::vector<UnitSettings>> m_units;
    int m_version = 0;
};

// On the run's thread, the one place where the server may be read and changed while it runs:
// shows the window the server every kLookEvery, and serves the window's changed list.
class WindowWatcher : public RunWatcher {
public:
    WindowWatcher(CommissionServer& server, SocketTransport& transport, const HostInterfaces& interfaces,
                  const std::string& interfaceName, UnitsBox& box, const ServingRun::Post& post,
                  const ServingRun::ViewSink& views)
        : m_server(server),
          m_transport(transport),
          m_interfaces(interfaces),
          m_interfaceName(interfaceName),
          m_box(box),
          m_post(post),
          m_views(views),
          m_next(std::chrono::steady_clock::now()) {}

    std::optional<SteadyTime> NextReport() const override { return m_next; }
    void Report(SteadyTime now) override { Look(now, std::nullopt); }
    // The version of the list the server serves.
    int UnitsVersion() const { return m_version; }

    // The window's list changed (a SIGHUP sent to the program finds the box empty): served from
    // now on, as the command serves its units file read again, and shown at once.
    void HangUp(SteadyTime now) override {
        int version = 0;
        std::optional<std::vector<UnitSettings>> units = m_box.Take(version);
        if (!units) {
            return;
        }
        const UnitsChange change =
            m_server.ReplaceUnits(std::move(*units), AttachedSubnets(m_interfaces, m_interfaceName), now);
        m_transport.SetUnitCommunities(m_server.Units());
        m_version = version;
        Look(now, change);
    }

private:
    void Look(SteadyTime now, std::optional<UnitsChange> change) {
        ServerView view = ViewOf(m_server);
        view.unitsVersion = m_version;
        view.change = change;
        m_post([sink = m_views, view = std::move(view)] { sink(view); });
        m_next = now + kLookEvery;
    }

    CommissionServer& m_server;
    SocketTransport& m_transport;
    const HostInterfaces& m_interfaces;
    const std::string& m_interfaceName;
    UnitsBox& m_box;
    const ServingRun::Post& m_post;
    const ServingRun::ViewSink& m_views;
    SteadyTime m_next;
    int m_version = 0;
};

}  // namespace

struct ServingRun::Sockets {
    UdpSocket server;
    UdpSocket snmp;
    PingSocket ping;
    NeighbourWatch neighbours;
    LoopStop stop;
    LoopStop unitsGiven;  // the window's list changed: it waits in `box`
    UnitsBox box;
    ServeChoice choice;
    std::vector<UnitSettings> units;
};

ServingRun::ServingRun(Post post, EventSink events, ViewSink views)
    : m_post(std::move(post)), m_events(std::move(events)), m_views(std::move(views)) {}

ServingRun::~ServingRun() { Stop(); }

std::string ServingRun::Start(const ServeChoice& choice, std::vector<UnitSettings> units) {
    if (Running()) {
        return "already serving";
    }
    auto sockets = std::make_unique<Sockets>();
    if (choice.verify == VerifyMode::kPing && sockets->ping.Open() != 0) {
        return PingRefusedText(errno);
    }
    if (const SocketStep failed = OpenBootpServerSocket(sockets->server, choice.interfaceName);
        failed != SocketStep::Ready) {
        return SocketFault(failed, kBootpServerPort);
    }
    if (choice.verify == VerifyMode::kSnmp) {
        UdpSocket& snmp = sockets->snmp;
        SocketStep failed = SocketStep::Ready;
        if (snmp.Open() == SOCKET_ERROR) {
            failed = SocketStep::Open;
        } else if (snmp.SetNonBlocking() == SOCKET_ERROR) {
            failed = SocketStep::Options;
        } else if (snmp.Bind(MakeSocketAddress(htonl(INADDR_ANY), htons(kProbeLocalPort))) == SOCKET_ERROR) {
            failed = SocketStep::Bind;
        }
        if (failed != SocketStep::Ready) {
            return SocketFault(failed, kProbeLocalPort);
        }
    }
    if (sockets->neighbours.Open() != 0) {
        return std::string("cannot read the neighbour table: ") + std::strerror(errno);
    }
    if (sockets->stop.Open() != 0 || sockets->unitsGiven.Open() != 0) {
        return std::string("cannot make the run's stop: ") + std::strerror(errno);
    }
    sockets->choice = choice;
    sockets->units = std::move(units);
    m_sockets = std::move(sockets);
    m_thread = std::thread([this] {
        Sockets& s = *m_sockets;
        UdpSocket* snmp = s.snmp.IsOpen() ? &s.snmp : nullptr;
        PingSocket* ping = s.choice.verify == VerifyMode::kPing ? &s.ping : nullptr;
        SocketTransport transport(s.server, snmp, ping, s.choice.community);
        transport.SetUnitCommunities(s.units);
        ServerSettings settings;
        settings.verify = s.choice.verify;
        std::random_device entropy;
        settings.probeIdSeed = (std::uint64_t{entropy()} << 32) | entropy();
        PostingObserver observer(m_post, m_events);
        CommissionServer server(s.units, settings, transport, observer, &s.neighbours);
        // This host's interfaces, kept current while serving; should the table not open, it is
        // empty, as the command has it.
        HostInterfaces interfaces;
        static_cast<void>(interfaces.Open());
        LinkWatch watch(interfaces, s.choice.interfaceName);
        std::optional<FollowedInterface> followed;
        if (!s.choice.interfaceName.empty() && watch.Open() == 0) {
            followed.emplace(FollowedInterface{watch, interfaces.IndexOf(s.choice.interfaceName), [](bool) {}});
        }
        server.CheckListedAddresses(AttachedSubnets(interfaces, s.choice.interfaceName),
                                    std::chrono::steady_clock::now());
        WindowWatcher watcher(server, transport, interfaces, s.choice.interfaceName, s.box, m_post, m_views);
        const RunControl control{&s.stop, &s.unitsGiven, true};
        // The window serves again after a run, and Ctrl+C in its terminal ends it as before.
        const LoopEnd end = RunCommissionLoop(server, {s.server, snmp, ping, &s.neighbours}, interfaces, std::nullopt,
                                              StopAfterwards::kRestored, followed ? &*followed : nullptr, &watcher,
                                              &control);
        const int error = errno;
        ServerView last = ViewOf(server);
        last.unitsVersion = watcher.UnitsVersion();
        last.error = error;
        last.ended = true;
        last.end = end;
        m_post([sink = m_views, view = std::move(last)] { sink(view); });
    });
    return "";
}

void ServingRun::ReplaceUnits(std::vector<UnitSettings> units) {
    if (!Running()) {
        return;
    }
    m_sockets->box.Put(std::move(units), ++m_unitsVersion);
    m_sockets->unitsGiven.Request();
}

void ServingRun::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    m_sockets->stop.Request();
    m_thread.join();
    m_sockets.reset();
}
