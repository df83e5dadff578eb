// A run that hears nothing on port 67 for a while after serving began names the firewall, once:
// any datagram before then, whether it mattered or not, means the port is reachable; a quiet
// port after that is no news, and a run that has not begun serving says nothing.
#include "commission/port_silence.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commission/event_text.h"
#include "commission_fakes.h"
#include "commission_request.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const SteadyTime kBegan{seconds(1000)};

TEST(PortSilence, IsDueOnceAtTheEndOfAQuietPeriodWithNothingHeard) {
    PortSilence silence(seconds(30));
    EXPECT_FALSE(silence.Deadline().has_value()) << "not serving yet";
    EXPECT_FALSE(silence.TakeDue(kBegan + seconds(3600)));
    silence.Began(kBegan);
    silence.Began(kBegan + seconds(20));  // only the first beginning counts
    EXPECT_EQ(silence.Deadline(), std::optional<SteadyTime>(kBegan + seconds(30)));
    EXPECT_FALSE(silence.TakeDue(kBegan + seconds(30) - milliseconds(1)));
    EXPECT_TRUE(silence.TakeDue(kBegan + seconds(30)));
    // Once a run: no second line however long the port stays quiet.
    EXPECT_FALSE(silence.Deadline().has_value());
    EXPECT_FALSE(silence.TakeDue(kBegan + seconds(60)));
    EXPECT_FALSE(silence.TakeDue(kBegan + seconds(3600)));
}

TEST(PortSilence, IsNeverDueOnceSomethingWasHeard) {
    for (const seconds heardAt : {seconds(0), seconds(29), seconds(30)}) {
        PortSilence silence(seconds(30));
        silence.Began(kBegan);
        if (heardAt == seconds(30)) {
            // Told already: a datagram afterwards changes nothing either way.
            ASSERT_TRUE(silence.TakeDue(kBegan + heardAt));
        }
        silence.Heard();
        EXPECT_FALSE(silence.Deadline().has_value()) << heardAt.count();
        EXPECT_FALSE(silence.TakeDue(kBegan + seconds(3600))) << heardAt.count();
    }
}

// The server: which datagrams count as heard, when the line is due (its deadline wakes the
// loop), and what the firewall said goes into the event.
TEST(PortSilence, TheServerTellsAQuietPortOnceWithWhatTheFirewallSays) {
    enum class Datagram { kNone, kListed, kUnlisted, kJunk, kNotMattering, kFromThisHost };
    struct Case {
        const char* name;
        bool began;
        Datagram datagram;
        seconds at;   // when the datagram comes, after serving began
        bool told;
    };
    const Case cases[] = {
        {"nothing heard", true, Datagram::kNone, seconds(0), true},
        {"a listed unit asked", true, Datagram::kListed, seconds(29), false},
        {"an unlisted unit asked", true, Datagram::kUnlisted, seconds(1), false},
        {"junk came", true, Datagram::kJunk, seconds(1), false},
        {"a datagram let go unread", true, Datagram::kNotMattering, seconds(1), false},
        // This host's own datagram says nothing of what a firewall lets in from the link.
        {"only this host's own datagram", true, Datagram::kFromThisHost, seconds(1), true},
        {"serving never began", false, Datagram::kNone, seconds(0), false},
    };
    const InterfaceAddress eth1[] = {{Ip(192, 0, 2, 1), Ip(255, 255, 255, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTransport transport;
        transport.inboundRule = InboundRule::kNone;
        FakeObserver observer;
        ServerSettings settings;
        settings.verify = VerifyMode::kNone;
        settings.portQuietTold = seconds(30);
        UnitSettings unit;
        const TestRequest listed;
        std::memcpy(unit.hardwareAddress, listed.hardware, 6);
        unit.ipAddress = Ip(192, 0, 2, 20);
        unit.subnetMask = Ip(255, 255, 255, 0);
        CommissionServer server({unit}, settings, transport, observer);
        if (c.began) {
            server.ServingBegan(kBegan);
            EXPECT_EQ(server.NextDeadline(), std::optional<SteadyTime>(kBegan + seconds(30)));
        }
        const ArrivalInterface arrival{3, "eth1", eth1, eth1, c.datagram == Datagram::kFromThisHost, false};
        TestRequest stranger;
        stranger.hardware[0] = 0x02;
        std::vector<std::uint8_t> bytes = RequestBytes(c.datagram == Datagram::kUnlisted ? stranger : listed);
        if (c.datagram == Datagram::kJunk) {
            bytes.resize(20);
        }
        const SteadyTime at = kBegan + c.at;
        const int length = static_cast<int>(bytes.size());
        if (c.datagram == Datagram::kNotMattering) {
            server.CountUnlisted(bytes.data(), length, 3);
        } else if (c.datagram != Datagram::kNone) {
            server.HandleRequest(bytes.data(), length, false, arrival, at, {});
        }
        // The timer as the loop runs it: at every deadline, for an hour.
        for (SteadyTime now = kBegan; now < kBegan + seconds(3600); now += seconds(1)) {
            server.HandleTimer(now, {});
        }
        std::vector<CommissionEvent> quiet;
        for (const CommissionEvent& event : observer.events) {
            if (event.kind == EventKind::kPortQuiet) {
                quiet.push_back(event);
            }
        }
        ASSERT_EQ(quiet.size(), c.told ? 1U : 0U);
        if (c.told) {
            EXPECT_EQ(quiet[0].quietFor, seconds(30));
            EXPECT_EQ(quiet[0].inboundRule, InboundRule::kNone);
        }
    }
}

TEST(PortSilence, TheLineNamesTheFirewallAndWhatItsRulesSay) {
    const std::string head =
        "Nothing heard on UDP port 67 for 30 s: if units are asking, a firewall may drop their requests";
    const struct {
        InboundRule rule;
        std::string line;
        const char* json;
    } rows[] = {
        {InboundRule::kUnknown, head, "unknown"},
        {InboundRule::kAllowed, head + " (Windows Firewall has an inbound rule that allows this program)", "allowed"},
        {InboundRule::kBlocked, head + " (Windows Firewall has an inbound rule that blocks this program)", "blocked"},
        {InboundRule::kNone, head + " (Windows Firewall has no inbound rule for this program: allow it UDP port 67)",
         "none"},
    };
    for (const auto& row : rows) {
        const CommissionEvent event = PortQuietEvent(seconds(30), row.rule, {});
        EXPECT_EQ(EventText(event), row.line);
        const std::string json = EventJson(event);
        EXPECT_NE(json.find("\"event\":\"port_quiet\""), std::string::npos) << json;
        EXPECT_NE(json.find(std::string("\"inbound_rule\":\"") + row.json + "\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"within_s\":30"), std::string::npos) << json;
    }
}

}  // namespace
