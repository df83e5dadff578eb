#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commission_request.h"

#include "net/status_probe.h"
#include "unit/parameters_dlg.h"

namespace {

TEST(BuildStatusProbe, WritesTheFortyFourByteGetRequestAndNothingBeyond) {
    const std::uint8_t expected[kStatusProbeLength] = {
        0x30, 0x2A,                               //  0 SEQUENCE, 42
        0x02, 0x01, 0x00,                         //  2 version: SNMPv1
        0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c',  //  5 community
        0xA0, 0x1D,                               // 13 GetRequest-PDU, 29
        0x02, 0x04, 0x4C, 0xED, 0x2D, 0x58,       // 15 request-id
        0x02, 0x01, 0x00,                         // 21 error-status
        0x02, 0x01, 0x00,                         // 24 error-index
        0x30, 0x0F,                               // 27 variable bindings, 15
        0x30, 0x0D,                               // 29 one binding, 13
        0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x02, 0x01, 0x00,  // 31 ifNumber.0
        0x02, 0x01, 0x01,                         // 41 INTEGER 1
    };
    CParametersDlg unit;
    std::memset(unit.m_packet, 0xEE, sizeof unit.m_packet);
    unit.BuildStatusProbe();
    for (int offset = 0; offset < kStatusProbeLength; ++offset) {
        EXPECT_EQ(unit.m_packet[offset], expected[offset]) << "offset " << offset;
    }
    for (int offset = kStatusProbeLength; offset < kPacketBufferSize; ++offset) {
        ASSERT_EQ(unit.m_packet[offset], 0xEE) << "offset " << offset;
    }
}

TEST(BuildStatusProbe, WritesTheChosenCommunityByteByByte) {
    CParametersDlg unit;
    unit.m_strCommunity = "s3cret";
    unit.BuildStatusProbe();
    EXPECT_EQ(std::memcmp(unit.m_packet + snmp_probe::kCommunityValue, "s3cret", 6), 0);
    EXPECT_EQ(unit.m_packet[snmp_probe::kCommunity + 1], 6);
}

// commission's probe is verify's with a request-id of its own in the same four bytes.
TEST(WriteStatusProbe, ARequestIdOfItsOwnChangesOnlyTheRequestIdsFourBytes) {
    std::uint8_t specified[kStatusProbeLength];
    std::uint8_t own[kStatusProbeLength];
    WriteStatusProbe(specified, kProbeCommunity);
    WriteStatusProbe(own, kProbeCommunity, 0x0102A3B4);
    for (std::size_t offset = 0; offset < kStatusProbeLength; ++offset) {
        const bool inId = offset >= snmp_probe::kRequestId + 2 && offset < snmp_probe::kErrorStatus;
        if (!inId) {
            EXPECT_EQ(own[offset], specified[offset]) << "offset " << offset;
        }
    }
    const std::uint8_t id[] = {0x01, 0x02, 0xA3, 0xB4};
    EXPECT_EQ(std::memcmp(own + snmp_probe::kRequestId + 2, id, 4), 0);
    // The probe is itself no answer.
    EXPECT_FALSE(ReadSnmpResponseId(own, kStatusProbeLength));
}

struct ResponseCase {
    const char* what;
    std::vector<std::uint8_t> datagram;
    std::optional<std::int64_t> id;
};

TEST(ReadSnmpResponseId, ReadsTheRequestIdOfAGetResponseAndNothingElse) {
    std::vector<std::uint8_t> v2c = SnmpGetResponse(0x4CED2D58);
    v2c[4] = 0x01;
    std::vector<std::uint8_t> longForm = SnmpGetResponse(0x01020304);
    longForm.erase(longForm.begin() + 1);
    longForm.insert(longForm.begin() + 1, {0x82, 0x00, static_cast<std::uint8_t>(longForm.size() - 1)});
    std::vector<std::uint8_t> getRequest = SnmpGetResponse(7);
    getRequest[13] = 0xA0;
    std::vector<std::uint8_t> trap = SnmpGetResponse(7);
    trap[13] = 0xA4;
    std::vector<std::uint8_t> fiveBytes = SnmpGetResponse(0x01020304);
    fiveBytes[14] += 1;    // the PDU one byte longer
    fiveBytes[1] += 1;     // and the message
    fiveBytes[16] = 0x05;  // an INTEGER of five bytes
    fiveBytes.insert(fiveBytes.begin() + 17, 0x00);
    std::vector<std::uint8_t> overlong = SnmpGetResponse(9);
    overlong[1] = 0xFF;  // the message says it is longer than the datagram
    std::vector<std::uint8_t> idPastPdu = SnmpGetResponse(9);
    idPastPdu[14] = 2;  // the PDU ends inside its request-id
    std::vector<std::uint8_t> hugeLength = SnmpGetResponse(9);
    hugeLength[1] = 0x85;  // five length bytes
    const ResponseCase cases[] = {
        {"SNMPv1, as snmpd writes it", SnmpGetResponse(0x4CED2D58), 0x4CED2D58},
        {"the least id that fills four bytes", SnmpGetResponse(kFirstFullRequestId), kFirstFullRequestId},
        {"an id of one byte", SnmpGetResponse(5), 5},
        {"a negative id", SnmpGetResponse(-2), -2},
        {"SNMPv2c", v2c, 0x4CED2D58},
        {"a length in the long form", longForm, 0x01020304},
        {"a GetRequest", getRequest, std::nullopt},
        {"a trap", trap, std::nullopt},
        {"an INTEGER of five bytes", fiveBytes, std::nullopt},
        {"a message longer than the datagram", overlong, std::nullopt},
        {"a request-id past its PDU", idPastPdu, std::nullopt},
        {"five length bytes", hugeLength, std::nullopt},
        {"empty", {}, std::nullopt},
        {"one byte", {0x4A}, std::nullopt},
        {"junk", std::vector<std::uint8_t>(300, 0x4A), std::nullopt},
    };
    for (const ResponseCase& c : cases) {
        EXPECT_EQ(ReadSnmpResponseId(c.datagram.data(), c.datagram.size()), c.id) << c.what;
    }
}

// Every start of an answer, cut anywhere, is read from its own bytes alone: each is copied to
// a buffer of exactly its length, so that a read past it trips AddressSanitizer.
TEST(ReadSnmpResponseId, AnAnswerCutShortIsNoAnswer) {
    const std::vector<std::uint8_t> whole = SnmpGetResponse(0x01020304);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));
        const std::optional<std::int64_t> id = ReadSnmpResponseId(cut.data(), cut.size());
        EXPECT_FALSE(id) << "cut to " << length;
    }
    EXPECT_EQ(ReadSnmpResponseId(whole.data(), whole.size()), 0x01020304);
}

}  // namespace

// commission's probe: the community as given, 1 to 32 characters, the message's and the
// community's BER lengths following it and the PDU unchanged after it; six characters give
// verify's 44 bytes exactly.
TEST(WriteCommunityProbe, LengthsFollowTheCommunity) {
    const std::uint8_t pdu[] = {
        0xA0, 0x1D, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0F,
        0x30, 0x0D, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x01};
    const struct {
        std::string community;
        std::size_t length;
        std::uint8_t messageLength;
    } cases[] = {
        {"p", 39, 0x25},
        {"public", 44, 0x2A},
        {"private1", 46, 0x2C},
        {std::string(32, '~'), 70, 0x44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.community);
        ASSERT_TRUE(IsProbeCommunity(c.community));
        std::uint8_t probe[kLongestProbeLength + 1];
        std::memset(probe, 0xEE, sizeof probe);
        ASSERT_EQ(WriteCommunityProbe(probe, c.community, 0x12345678), c.length);
        std::vector<std::uint8_t> expected(kLongestProbeLength);
        const std::uint8_t head[] = {0x30, c.messageLength, 0x02, 0x01, 0x00, 0x04,
                                     static_cast<std::uint8_t>(c.community.size())};
        std::memcpy(expected.data(), head, sizeof head);
        std::memcpy(expected.data() + sizeof head, c.community.data(), c.community.size());
        std::memcpy(expected.data() + sizeof head + c.community.size(), pdu, sizeof pdu);
        expected.resize(c.length);
        EXPECT_EQ(std::vector<std::uint8_t>(probe, probe + c.length), expected);
        EXPECT_EQ(probe[c.length], 0xEE) << "written past the probe";
        EXPECT_EQ(ReadSnmpResponseId(probe, c.length), std::nullopt) << "a GetRequest is not an answer";
    }
    std::uint8_t verifyProbe[kStatusProbeLength];
    WriteStatusProbe(verifyProbe, "public", 0x12345678);
    std::uint8_t probe[kLongestProbeLength];
    WriteCommunityProbe(probe, "public", 0x12345678);
    EXPECT_EQ(std::memcmp(probe, verifyProbe, kStatusProbeLength), 0);
}

TEST(IsProbeCommunity, TakesOneToThirtyTwoPrintableAsciiCharacters) {
    for (const std::string& good : {std::string("p"), std::string("private1"), std::string(32, ' ')}) {
        EXPECT_TRUE(IsProbeCommunity(good)) << good;
    }
    for (const std::string& bad : {std::string(), std::string(33, 'p'), std::string("tab\t"), std::string("publ\xC3\xA9")}) {
        EXPECT_FALSE(IsProbeCommunity(bad)) << bad;
    }
}
