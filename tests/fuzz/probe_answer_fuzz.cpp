// The probe's look for an answer, over real sockets on a private loopback: the request goes
// from port 10001 to the unit at 127.0.0.1 port 161, and up to four datagrams of any length from
// 0 to 1,500 bytes are sent to port 10001 before the look, each by the unit (from port 161) or
// by a stranger (127.0.0.1 from another port, or 127.0.0.2 from port 161). The verdict is
// "Active" exactly when one of the unit's is 1 to 300 bytes long; the first such answer is in
// the packet buffer, and no stranger's datagram ever is; the socket is closed afterwards and no
// descriptor is left open.
//
// Input: a series of datagrams, each a two-byte header (big-endian; bit 15 set: a stranger's,
// bit 14 then choosing which; the low 14 bits, modulo 1,501, its length) and as many bytes as
// the input still has, up to that length.
#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/scripted/scripted.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "net/status_probe.h"
#include "private_loopback.h"
#include "unit/parameters_dlg.h"

namespace {

constexpr std::size_t kMaxAnswer = 1500;
constexpr std::size_t kMaxAnswers = 4;

enum Sender { kUnit, kOtherPort, kOtherAddress };

struct Answer {
    Sender sender;
    std::vector<std::uint8_t> bytes;
};

LoopbackPeer* g_peers[3] = {};

std::vector<Answer> Answers(const std::uint8_t* data, std::size_t size) {
    std::vector<Answer> answers;
    std::size_t at = 0;
    while (answers.size() < kMaxAnswers && at + 2 <= size) {
        const std::size_t header = std::size_t{data[at]} << 8 | data[at + 1];
        const Sender sender = (header & 0x8000) == 0 ? kUnit : (header & 0x4000) == 0 ? kOtherPort : kOtherAddress;
        const std::size_t wanted = (header & 0x3FFF) % (kMaxAnswer + 1);
        at += 2;
        const std::size_t length = std::min(wanted, size - at);
        answers.push_back({sender, std::vector<std::uint8_t>(data + at, data + at + length)});
        at += length;
    }
    return answers;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterPrivateLoopback();
    g_peers[kUnit] = new LoopbackPeer("127.0.0.1", kSnmpPort);
    g_peers[kOtherPort] = new LoopbackPeer("127.0.0.1");
    g_peers[kOtherAddress] = new LoopbackPeer("127.0.0.2", kSnmpPort);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<Answer> answers = Answers(data, size);
    std::vector<scripted::ShownMessage> shown;
    scripted::SetMessageSink([&shown](const scripted::ShownMessage& m) { shown.push_back(m); });
    const int descriptors = OpenDescriptors();

    CParametersDlg unit;
    unit.m_ipAddress = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(unit.SendStatusProbe() == 0);
    FUZZ_CHECK(shown.empty());
    for (const Answer& answer : answers) {
        g_peers[answer.sender]->SendTo(kProbeLocalPort, answer.bytes.data(), answer.bytes.size());
    }
    // All peers send on the one processor, so the last one's marker follows every datagram.
    g_peers[kUnit]->Settle();
    unit.AwaitStatusReply();
    scripted::SetMessageSink(nullptr);

    const std::vector<std::uint8_t>* counted = nullptr;
    for (const Answer& answer : answers) {
        if (answer.sender == kUnit && !answer.bytes.empty() && answer.bytes.size() <= kPacketBufferSize) {
            counted = &answer.bytes;
            break;
        }
    }
    FUZZ_CHECK(shown.size() == 1);
    FUZZ_CHECK(shown[0].text == (counted != nullptr ? kUnitActiveText : kUnitNotActiveText));
    FUZZ_CHECK(shown[0].title == kProbeTitle);
    FUZZ_CHECK(shown[0].ownerTemplateId == 0);
    if (counted != nullptr) {
        FUZZ_CHECK(std::memcmp(unit.m_packet, counted->data(), counted->size()) == 0);
        FUZZ_CHECK(unit.m_replyFrom.sin_addr.s_addr == htonl(INADDR_LOOPBACK));
        FUZZ_CHECK(unit.m_replyFrom.sin_port == htons(kSnmpPort));
    } else {
        // A stranger's datagram is never queued, so only the unit's could have written the buffer.
        bool overlong = false;
        for (const Answer& answer : answers) {
            overlong = overlong || (answer.sender == kUnit && answer.bytes.size() > kPacketBufferSize);
        }
        if (!overlong) {
            // Nothing that arrived wrote the buffer: it holds the request as sent, and zeros.
            CParametersDlg fresh;
            fresh.BuildStatusProbe();
            FUZZ_CHECK(std::memcmp(unit.m_packet, fresh.m_packet, kPacketBufferSize) == 0);
        }
    }
    FUZZ_CHECK(!unit.m_socket.IsOpen());
    FUZZ_CHECK(OpenDescriptors() == descriptors);
    return 0;
}
