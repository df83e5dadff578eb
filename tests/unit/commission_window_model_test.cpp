// The commissioning window's model, without a toolkit: the address it suggests, the states and
// reasons its Units list shows, the Heard list's rows, the units file it saves and reads back,
// the unit dialog's checks, and its command line.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "commission/strict_address.h"
#include "commission/unit_fault_text.h"
#include "commission/units_file.h"
#include "commission_fakes.h"
#include "commission_request.h"
#include "commission_ui/command_line.h"
#include "commission_ui/heard_table.h"
#include "commission_ui/next_address.h"
#include "commission_ui/serve_choice.h"
#include "commission_ui/server_view.h"
#include "commission_ui/unit_rows.h"
#include "commission_ui/units_text.h"
#include "output/line_output.h"
#include "net/hardware_address_text.h"

namespace {

UnitSettings MakeUnit(std::uint8_t last, Ipv4Net address, Ipv4Net mask, Ipv4Net gateway, std::string name = {}) {
    UnitSettings unit;
    // The hardware address is 02:00:00:00:00 followed by `last`, so these tests tell units apart
    // by that one byte, and a unit made with last = 4 prints as 02:00:00:00:00:04; std::copy
    // writes six bytes into unit.hardwareAddress, which must hold at least that many.
    const std::uint8_t hardware[] = {0x02, 0x00, 0x00, 0x00, 0x00, last};
    std::copy(std::begin(hardware), std::end(hardware), unit.hardwareAddress);
    unit.ipAddress = address;
    unit.subnetMask = mask;
    unit.gateway = gateway;
    unit.name = std::move(name);
    return unit;
}

const Ipv4Net kMask24 = Ip(255, 255, 255, 0);
const Ipv4Net kMask30 = Ip(255, 255, 255, 252);

TEST(CommissionWindowModel, NextFreeAddressFollowsTheHighestListedAndSkipsWhatIsTaken) {
    // A case with next = std::nullopt expects NextFreeAddress to suggest no address at all.
    struct Case {
        const char* name;
        std::vector<UnitSettings> units;
        std::optional<Ipv4Net> next;
    };
    const Case cases[] = {
        {"an empty list suggests nothing", {}, std::nullopt},
        {"after the highest",
         {MakeUnit(1, Ip(192, 0, 2, 10), kMask24, Ip(192, 0, 2, 1)), MakeUnit(2, Ip(192, 0, 2, 12), kMask24, Ip(192, 0, 2, 1)),
          MakeUnit(3, Ip(192, 0, 2, 11), kMask24, Ip(192, 0, 2, 1))},
         Ip(192, 0, 2, 13)},
        {"a gateway is not free", {MakeUnit(1, Ip(192, 0, 2, 10), kMask24, Ip(192, 0, 2, 11))}, Ip(192, 0, 2, 12)},
        {"past the last host it goes round, past the network address and the gateway",
         {MakeUnit(1, Ip(192, 0, 2, 254), kMask24, Ip(192, 0, 2, 1))},
         Ip(192, 0, 2, 2)},
        {"a unit outside the first unit's subnet counts for nothing",
         {MakeUnit(1, Ip(192, 0, 2, 10), kMask24, Ip(192, 0, 2, 1)),
          MakeUnit(2, Ip(198, 51, 100, 200), kMask24, Ip(198, 51, 100, 1))},
         Ip(192, 0, 2, 11)},
        {"a full subnet suggests nothing", {MakeUnit(1, Ip(192, 0, 2, 1), kMask30, Ip(192, 0, 2, 2))}, std::nullopt},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE prints the case's name with any failure inside the loop, so a failing row
        // of the table can be found.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextFreeAddress(c.units), c.next);
    }
}

TEST(CommissionWindowModel, StateAndReasonTextsFollowTheProgress) {
    struct Case {
        const char* name;
        UnitProgress progress;
        ReasonCode reason;
        bool serving;
        const char* state;
        const char* reasonText;
    };
    // A default UnitProgress is the waiting state; each progress below copies the one before and
    // changes a field or two, so neighbouring cases differ only in what is changed.
    UnitProgress waiting;
    UnitProgress offered;
    offered.stage = UnitStage::kReplied;
    UnitProgress configured = offered;
    configured.stage = UnitStage::kConfigured;
    configured.protocol = Protocol::kDhcp;
    UnitProgress pending = configured;
    pending.verification = VerifyState::kPending;
    UnitProgress active = configured;
    active.verification = VerifyState::kActive;
    UnitProgress notActive = configured;
    notActive.verification = VerifyState::kNotActive;
    UnitProgress already;
    already.stage = UnitStage::kAlreadyConfigured;
    already.verification = VerifyState::kActive;
    // The cases show when a reason is held back: kNeverAsked and kUnfinished read as empty while
    // serving and show only once stopped, while kNoAnswer on a not-active unit and kDeclined are
    // said at once. kNoAnswer on a unit whose probe is still pending also stays empty.
    const Case cases[] = {
        {"waiting, not yet asked, while serving", waiting, ReasonCode::kNeverAsked, true, "waiting", ""},
        {"waiting, never asked, once stopped", waiting, ReasonCode::kNeverAsked, false, "waiting", "never asked"},
        {"offered, not yet taken, while serving", offered, ReasonCode::kUnfinished, true, "offered", ""},
        {"configured, its probe not yet answered", pending, ReasonCode::kNoAnswer, true, "configured", ""},
        {"configured, verification not begun", configured, ReasonCode::kNone, true, "configured", ""},
        {"active", active, ReasonCode::kNone, true, "active", ""},
        {"not active says why at once", notActive, ReasonCode::kNoAnswer, true, "not active", "no answer to the probe"},
        {"already configured", already, ReasonCode::kNone, true, "already configured", ""},
        {"declined says so while serving", offered, ReasonCode::kDeclined, true, "offered", "declined its address"},
    };
    // LiveReasonText takes the unit too, but every case here passes this same unit, so only
    // progress, reason and serving vary.
    const UnitSettings unit = MakeUnit(1, Ip(192, 0, 2, 10), kMask24, Ip(192, 0, 2, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnitStateText(c.progress), c.state);
        UnitReason reason;
        reason.code = c.reason;
        EXPECT_EQ(LiveReasonText(reason, c.progress, unit, c.serving), c.reasonText);
    }
    EXPECT_EQ(ProtocolText(Protocol::kDhcp), "DHCP");
    EXPECT_EQ(ProtocolText(Protocol::kBootp), "BOOTP");
    // Protocol::kNone gives an empty text, so a unit with no protocol shows a blank cell.
    EXPECT_EQ(ProtocolText(Protocol::kNone), "");
}

TEST(CommissionWindowModel, SavedUnitsReadBackAsTheyWere) {
    // The names test quoting and reading: a separator, quotes and a comma in one, leading and
    // trailing spaces in another, and one beginning with '#', which must still read back as a unit
    // and not be taken for a comment line. Unit 2 has a /26 mask with gateway .62.
    std::vector<UnitSettings> units = {
        MakeUnit(1, Ip(192, 0, 2, 10), kMask24, Ip(192, 0, 2, 1), "hall 3; pump \"7\", left"),
        MakeUnit(2, Ip(192, 0, 2, 11), Ip(255, 255, 255, 192), Ip(192, 0, 2, 62)),
        MakeUnit(3, Ip(192, 0, 2, 12), kMask24, Ip(192, 0, 2, 1), " padded "),
        MakeUnit(4, Ip(192, 0, 2, 13), kMask24, Ip(192, 0, 2, 1), "#4 pump"),
    };
    // A comma inside the community must be quoted by the save, since the new file's separator is a
    // comma, as its header shows.
    units[1].options.community = "pr1v,ate";
    UnitsFileKept kept = NewUnitsFile(TextForm{});
    // UnitsFileSaved writes each unit's line into the vector it is given, so a copy is saved and
    // `units` stays as made for the comparisons below.
    std::vector<UnitSettings> saved = units;
    const std::string text = UnitsFileSaved(kept, saved);
    // Only the header is checked here, up to and including its first '\n': a new file gets the
    // comma-separated column names, the community column included.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "name,hw,ip,mask,gateway,community\n");
    std::istringstream in(text);
    // Read with empty defaults, so each line must carry its own mask and gateway; the saved file
    // has to write them for the read to succeed.
    const UnitsFile file = ReadUnitsFile(in, "saved", {});
    // Comparing the fault lines with an empty vector, instead of checking that faults is empty,
    // makes a failure print the faults as the program would show them.
    ASSERT_EQ(UnitFaultLines(file.name, file.faults), std::vector<std::string>{});
    ASSERT_EQ(file.units.size(), units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        // Hardware addresses are compared as text so that a mismatch prints readably.
        EXPECT_EQ(HardwareAddressText(file.units[i].hardwareAddress), HardwareAddressText(units[i].hardwareAddress));
        EXPECT_EQ(file.units[i].ipAddress, units[i].ipAddress);
        EXPECT_EQ(file.units[i].subnetMask, units[i].subnetMask);
        EXPECT_EQ(file.units[i].gateway, units[i].gateway);
        EXPECT_EQ(file.units[i].name, units[i].name);
        EXPECT_EQ(file.units[i].options.community, units[i].options.community);
        EXPECT_EQ(file.units[i].line, static_cast<int>(i) + 2);
    }
}

// The window's saves over one opened file: a unit edited through the dialog keeps its row, saved
// twice the file keeps what the user wrote (their column, their comment), and the rows are found
// again from the lines the first save gave the units.
TEST(CommissionWindowModel, SavesOverTheOpenedFileKeepItsForm) {
    // The opened file has a UTF-8 byte order mark, ';' separators, CRLF line ends, a comment line,
    // an extra Location column and no mask or gateway columns; the saves below must give all of
    // this back.
    const std::string text =
        "\xEF\xBB\xBFName;MAC;IP;Location\r\n# hall 3\r\nPump 1;02:00:00:00:00:01;192.0.2.10;east\r\n"
        "Pump 2;02:00:00:00:00:02;192.0.2.11;west\r\n";
    // These defaults supply the mask and gateway that the file's lines do not carry.
    const UnitDefaults defaults{kMask24, Ip(192, 0, 2, 1)};
    std::istringstream in(text);
    // KeepLayout::kYes keeps the header, the comment and the unknown column, which UnitsFileKept
    // needs so that later saves write the file in its own form.
    UnitsFile file = ReadUnitsFile(in, "units.csv", defaults, KeepLayout::kYes);
    ASSERT_EQ(UnitFaultLines(file.name, file.faults), std::vector<std::string>{});
    // kept holds the form, the layout, the units as read and the defaults; each later save is
    // written against it.
    UnitsFileKept kept{file.form, file.layout, file.units, defaults};
    std::vector<UnitSettings> units = file.units;

    // As OnEditUnit takes the dialog's unit: the row it came from goes with it.
    UnitSettings edited;
    // editing = 1 tells ReadUnitFields that this is unit 1 being edited, so its own hardware and
    // IP address do not count as already listed.
    UnitFields fields = FieldsOf(units[1]);
    fields.address = "192.0.2.21";
    ASSERT_EQ(ReadUnitFields(fields, units, 1, edited), "");
    // ReadUnitFields leaves line at 0, as the dialog test shows, so the row's line is copied back;
    // without it the save would not find Pump 2's row and would lose its "west".
    edited.line = units[1].line;
    units[1] = edited;
    // Pump 1 is removed, so its line does not appear in the save.
    units.erase(units.begin());
    UnitSettings added;
    ASSERT_EQ(ReadUnitFields({"Pump 3", "02:00:00:00:00:03", "192.0.2.12", "255.255.255.0", "192.0.2.1", ""}, units,
                             -1, added),
              "");
    units.push_back(added);
    // The expected text keeps the byte order mark, the header, the comment and the CRLF line ends;
    // Pump 2 is rewritten in its own row with its new IP address and its Location kept.
    EXPECT_EQ(UnitsFileSaved(kept, units),
              "\xEF\xBB\xBFName;MAC;IP;Location\r\n# hall 3\r\nPump 2;02:00:00:00:00:02;192.0.2.21;west\r\n"
              "Pump 3;02:00:00:00:00:03;192.0.2.12;\r\n");
    EXPECT_EQ(units[0].line, 3);
    EXPECT_EQ(units[1].line, 4);

    units[1].name = "Pump 3a";
    EXPECT_EQ(UnitsFileSaved(kept, units),
              "\xEF\xBB\xBFName;MAC;IP;Location\r\n# hall 3\r\nPump 2;02:00:00:00:00:02;192.0.2.21;west\r\n"
              "Pump 3a;02:00:00:00:00:03;192.0.2.12;\r\n");
}

// A list made in the window: saved in the separator and encoding asked for, with its columns.
TEST(CommissionWindowModel, NewUnitsFileTakesTheSeparatorGiven) {
    // ';' is asked for as the separator; the expected text has no byte order mark and ends its
    // lines with '\n'.
    UnitsFileKept kept = NewUnitsFile(TextForm{';', TextEncoding::kUtf8, false});
    std::vector<UnitSettings> units = {MakeUnit(1, Ip(192, 0, 2, 10), kMask24, Ip(192, 0, 2, 1), "a;b")};
    // The name "a;b" holds the separator and so is written in quotes; the empty community ends the
    // line with a bare ';'.
    EXPECT_EQ(UnitsFileSaved(kept, units),
              "name;hw;ip;mask;gateway;community\n\"a;b\";02:00:00:00:00:01;192.0.2.10;255.255.255.0;192.0.2.1;\n");
    EXPECT_EQ(units[0].line, 2);
}

TEST(CommissionWindowModel, TheUnitDialogChecksAsTheUnitsFileDoesAndAgainstTheList) {
    // Unit 1 is named "first" and unit 2 has no name, which is why the two duplicate faults below
    // name one by its name and the other by its hardware address.
    const std::vector<UnitSettings> units = {MakeUnit(1, Ip(192, 0, 2, 10), kMask24, Ip(192, 0, 2, 1), "first"),
                                             MakeUnit(2, Ip(192, 0, 2, 11), kMask24, Ip(192, 0, 2, 1))};
    struct Case {
        const char* name;
        UnitFields fields;
        int editing;
        std::string fault;
    };
    // Accepted forms: a comma in the name, dashes in the hardware address, and a mask given as
    // "/24" or as "24". Each fault names the field and the value that failed, and the community
    // must be 1 to 32 printable ASCII characters, so the two UTF-8 bytes of the accented letter
    // are refused.
    const Case cases[] = {
        {"a new unit", {"new, one", "02-00-00-00-00-03", "192.0.2.12", "/24", "192.0.2.1", ""}, -1, ""},
        {"an address read strictly", {"", "02:00:00:00:00:03", "192.0.2.012", "24", "192.0.2.1", ""}, -1,
         "address '192.0.2.012': '012' starts with a zero, which some programs read as octal"},
        {"no mask, and no default to take", {"", "02:00:00:00:00:03", "192.0.2.12", "", "192.0.2.1", ""}, -1,
         "no subnet mask: give one on the line or --mask"},
        {"a hardware address listed", {"", "02:00:00:00:00:01", "192.0.2.12", "24", "192.0.2.1", ""}, -1,
         "hardware address 02:00:00:00:00:01 is listed for first already"},
        {"an address listed", {"", "02:00:00:00:00:03", "192.0.2.11", "24", "192.0.2.1", ""}, -1,
         "address 192.0.2.11 is listed for 02:00:00:00:00:02 already"},
        {"a unit edited keeps its own addresses", {"first", "02:00:00:00:00:01", "192.0.2.10", "24", "192.0.2.1", ""}, 0,
         ""},
        {"a community as the probe takes it", {"", "02:00:00:00:00:03", "192.0.2.12", "24", "192.0.2.1", "caf\xc3\xa9"},
         -1, "community 'caf\xc3\xa9': 1 to 32 printable ASCII characters"},
        {"a line break in a field", {"a\nb", "02:00:00:00:00:03", "192.0.2.12", "24", "192.0.2.1", ""}, -1,
         "a field holds a line break"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitSettings unit;
        // On a fault the unit is not checked: only the returned text matters.
        EXPECT_EQ(ReadUnitFields(c.fields, units, c.editing, unit), c.fault);
        if (c.fault.empty()) {
            // A unit that passes keeps its name as typed, its address reads back as typed, and its
            // line is 0 because it came from no file.
            EXPECT_EQ(unit.name, c.fields.name);
            EXPECT_EQ(AddressText(unit.ipAddress), c.fields.address);
            EXPECT_EQ(unit.line, 0);
        }
    }
}

// Builds a kOffered event for hardware 02:00:00:00:00:`last`, with request facts carrying the
// message type (std::nullopt for none) and the interface name, stamped at `second` seconds of wall
// time.
CommissionEvent RequestEvent(std::uint8_t last, std::optional<std::uint8_t> messageType, const char* interfaceName,
                             int second) {
    CommissionEvent event;
    event.kind = EventKind::kOffered;
    event.hardwareAddress = {0x02, 0x00, 0x00, 0x00, 0x00, last};
    event.time = WallTime(std::chrono::seconds(second));
    RequestFacts facts;
    facts.messageType = messageType;
    facts.interfaceName = InterfaceNameOf(interfaceName);
    event.request = facts;
    return event;
}

TEST(CommissionWindowModel, HeardRowsComeFromRequestsAndTheServersUnlistedUnits) {
    HeardTable table;
    CommissionEvent noRequest;
    noRequest.kind = EventKind::kActive;
    // An event with no request facts makes no row and gives -1.
    EXPECT_EQ(table.TakeEvent(noRequest), -1);
    EXPECT_EQ(table.TakeEvent(RequestEvent(1, 1, "eth1", 100)), 0);
    // The second request from the same hardware address finds the same row, 0, and adds its
    // message type to it.
    EXPECT_EQ(table.TakeEvent(RequestEvent(1, 3, "eth1", 101)), 0);
    CommissionEvent leftOut = RequestEvent(1, 3, "eth1", 101);
    leftOut.kind = EventKind::kOptionLeftOut;
    // A kOptionLeftOut event for that address gives -1 and does not count as a request: the row's
    // count stays 2.
    EXPECT_EQ(table.TakeEvent(leftOut), -1);  // not a third request

    UnlistedUnit unlisted;
    unlisted.hardwareAddress = {0x02, 0x00, 0x00, 0x00, 0x00, 0x09};
    // Bit 1 in kinds reads as "BOOTP" in the row's Kind column.
    unlisted.kinds = 1U;  // BOOTP
    unlisted.count = 5;
    unlisted.interfaceName = InterfaceNameOf("eth2");
    // vendorClass and hostName are fixed arrays written with strcpy; the ESC byte in the vendor
    // class is shown escaped in the row.
    std::strcpy(unlisted.vendorClass.data(), "vendor\x1b");
    std::strcpy(unlisted.hostName.data(), "unit-9");
    // Heard first by its event, which carries neither vendor class nor host name.
    CommissionEvent heardEvent = RequestEvent(9, std::nullopt, "eth2", 150);
    heardEvent.kind = EventKind::kHeard;
    EXPECT_EQ(table.TakeEvent(heardEvent), 1);
    const WallTime seen(std::chrono::seconds(200));
    // The unlisted record matches row 1 by hardware address; TakeUnlisted returns the rows it
    // changed and sets the row's last-seen time to `seen`.
    EXPECT_EQ(table.TakeUnlisted({unlisted}, seen), std::vector<int>{1});
    // Nothing new: no row changes, and its last-seen time stays.
    EXPECT_EQ(table.TakeUnlisted({unlisted}, seen + std::chrono::seconds(5)), std::vector<int>{});
    unlisted.count = 7;
    // A higher count, 7, is new: row 1 is returned again and last-seen moves to `seen` + 9 s.
    EXPECT_EQ(table.TakeUnlisted({unlisted}, seen + std::chrono::seconds(9)), std::vector<int>{1});

    const std::vector<UnitSettings> units = {MakeUnit(1, Ip(192, 0, 2, 10), kMask24, Ip(192, 0, 2, 1), "pump")};
    // MarkListed returns the rows whose Listed mark changed: row 0 matches unit 1 and takes its
    // name; called again with the same list it changes nothing.
    EXPECT_EQ(table.MarkListed(units), std::vector<int>{0});
    EXPECT_EQ(table.MarkListed(units), std::vector<int>{});

    const auto listed = HeardTexts(table.Rows()[0]);
    EXPECT_EQ(listed[static_cast<std::size_t>(HeardColumn::kHardware)], "02:00:00:00:00:01");
    // Message types 1 and 3 read as "DHCPDISCOVER, DHCPREQUEST", in the order they were taken.
    EXPECT_EQ(listed[static_cast<std::size_t>(HeardColumn::kKind)], "DHCPDISCOVER, DHCPREQUEST");
    EXPECT_EQ(listed[static_cast<std::size_t>(HeardColumn::kInterface)], "eth1");
    EXPECT_EQ(listed[static_cast<std::size_t>(HeardColumn::kCount)], "2");
    EXPECT_EQ(listed[static_cast<std::size_t>(HeardColumn::kListed)], "pump");
    // Last-seen is the time of the second request, 101 seconds.
    EXPECT_EQ(table.Rows()[0].lastSeen, WallTime(std::chrono::seconds(101)));

    const auto heard = HeardTexts(table.Rows()[1]);
    EXPECT_EQ(heard[static_cast<std::size_t>(HeardColumn::kKind)], "BOOTP");
    EXPECT_EQ(heard[static_cast<std::size_t>(HeardColumn::kVendorClass)], EscapeControlCharacters("vendor\x1b"));
    EXPECT_EQ(heard[static_cast<std::size_t>(HeardColumn::kHostName)], "unit-9");
    EXPECT_EQ(heard[static_cast<std::size_t>(HeardColumn::kInterface)], "eth2");
    // The count shown is the server's last count, 7, and not a sum of 5, 7 and the heard event.
    EXPECT_EQ(heard[static_cast<std::size_t>(HeardColumn::kCount)], "7");
    EXPECT_EQ(heard[static_cast<std::size_t>(HeardColumn::kListed)], "");
    EXPECT_EQ(table.Rows()[1].lastSeen, seen + std::chrono::seconds(9));
}

// A listed unit's requests say its vendor class and host name, which its row keeps (a request
// without them keeps what an earlier one said) and finds the unit by; an unlisted address that
// the server found one typo from a listed unit says which in its Listed column until it is listed.
TEST(CommissionWindowModel, HeardRowsKeepWhatUnitsSaidAndTheUnitTheyMayBe) {
    HeardTable table;
    const std::vector<UnitSettings> units = {MakeUnit(1, Ip(192, 0, 2, 10), kMask24, Ip(192, 0, 2, 1), "pump"),
                                             MakeUnit(2, Ip(192, 0, 2, 11), kMask24, Ip(192, 0, 2, 1), "pump 3"),
                                             MakeUnit(4, Ip(192, 0, 2, 12), kMask24, Ip(192, 0, 2, 1))};
    // No row exists yet, so this marks nothing; rows made later for listed units must be marked as
    // they are made.
    table.MarkListed(units);
    CommissionEvent said = RequestEvent(2, dhcp::kDiscover, "eth1", 100);
    // The literal is split because a \x escape takes every hex digit that follows it; written as
    // one, "\x1b4000" would be a single escape and not ESC followed by "4000".
    std::strcpy(said.request->vendorClass.data(), "PLC\x1b" "4000");
    std::strcpy(said.request->hostName.data(), "pump-3");
    const int row = table.TakeEvent(said);
    // This request carries no vendor class or host name, yet the row keeps those the discover
    // carried.
    EXPECT_EQ(table.TakeEvent(RequestEvent(2, dhcp::kRequest, "eth1", 101)), row);
    // ListedPosition gives the unit's index in the list: hardware ...02 is unit 1.
    EXPECT_EQ(table.ListedPosition(row), 1);
    const auto texts = HeardTexts(table.Rows()[static_cast<std::size_t>(row)]);
    EXPECT_EQ(texts[static_cast<std::size_t>(HeardColumn::kVendorClass)], EscapeControlCharacters("PLC\x1b" "4000"));
    EXPECT_EQ(texts[static_cast<std::size_t>(HeardColumn::kHostName)], "pump-3");

    const struct {
        std::uint8_t last;
        std::optional<NearListedUnit> near;
        const char* listedColumn;
    } cases[] = {
        {0x03, NearListedUnit{{0x02, 0, 0, 0, 0, 0x02}, Ip(192, 0, 2, 11), {'p', 'u', 'm', 'p', ' ', '3'}}, "near pump 3?"},
        {0x05, NearListedUnit{{0x02, 0, 0, 0, 0, 0x04}, Ip(192, 0, 2, 12), {}}, "near 02:00:00:00:00:04?"},
        {0x77, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listedColumn);
        CommissionEvent heard = RequestEvent(c.last, dhcp::kDiscover, "eth1", 102);
        heard.kind = EventKind::kHeard;
        heard.nearListed = c.near;
        const int at = table.TakeEvent(heard);
        // These rows stay unlisted: a near unit does not make a row listed, so their position is
        // -1.
        EXPECT_EQ(table.ListedPosition(at), -1);
        EXPECT_EQ(HeardTexts(table.Rows()[static_cast<std::size_t>(at)])[static_cast<std::size_t>(HeardColumn::kListed)],
                  c.listedColumn);
    }
    // Listed now, in another place: its own name shows, and its position follows the list.
    std::vector<UnitSettings> more = units;
    // The inserted unit has hardware ...03, the address first heard as near pump 3; inserting it
    // at the front moves every other unit down by one.
    more.insert(more.begin(), MakeUnit(3, Ip(192, 0, 2, 13), kMask24, Ip(192, 0, 2, 1), "new"));
    table.MarkListed(more);
    const int three = table.Find(more[0].hardwareAddress);
    // Marked again, the ...03 row is listed at position 0 and shows "new" instead of "near pump
    // 3?", and the ...02 row follows its unit from position 1 to 2.
    EXPECT_EQ(table.ListedPosition(three), 0);
    EXPECT_EQ(table.ListedPosition(row), 2);
    EXPECT_EQ(HeardTexts(table.Rows()[static_cast<std::size_t>(three)])[static_cast<std::size_t>(HeardColumn::kListed)],
              "new");
    // A row number outside the table, negative or past its end, gives -1.
    EXPECT_EQ(table.ListedPosition(-1), -1);
    EXPECT_EQ(table.ListedPosition(1000), -1);
}

// The looks the window is shown: the first is whole, the next carry only the units whose state or
// reason changed, and taken one after another they leave the window what a whole look shows.
TEST(CommissionWindowModel, LooksCarryOnlyTheUnitsThatChangedAndAddUpToTheWhole) {
    FakeTransport transport;
    FakeObserver observer;
    std::vector<UnitSettings> units;
    for (std::uint8_t k = 1; k <= 6; ++k) {
        // Units 1 to 6 get IP addresses .21 to .26, so unit k sits at position k - 1 in the Units
        // list.
        units.push_back(MakeUnit(k, Ip(192, 0, 2, static_cast<std::uint8_t>(20 + k)), kMask24, Ip(192, 0, 2, 1)));
    }
    ServerSettings settings;
    // verifyWithin is 10 s; the timers below run 12 and 22 s later, past this limit.
    settings.verifyWithin = std::chrono::seconds(10);
    CommissionServer server(units, settings, transport, observer);
    const InterfaceAddress eth1[] = {{Ip(192, 0, 2, 1), kMask24}};
    const ArrivalInterface arrival{3, "eth1", eth1, eth1, false, false};
    SteadyTime now{std::chrono::seconds(1000)};
    // Sends the server a request from hardware first:00:00:00:00:last, where `first` is 0x02
    // unless given, arriving on eth1 at the current `now`.
    const auto request = [&](std::uint8_t last, std::uint8_t first = 0x02) {
        TestRequest r;
        r.hardware[0] = first;
        std::fill(r.hardware + 1, r.hardware + 5, 0);
        r.hardware[5] = last;
        const std::vector<std::uint8_t> bytes = RequestBytes(r);
        server.HandleRequest(bytes.data(), static_cast<int>(bytes.size()), false, arrival, now, WallTime{});
    };

    LookMaker looks;
    ServerView kept;
    // The first look is whole even when a partial one is asked for, and taking it into an empty
    // view redraws all six rows.
    ServerView first = looks.Look(server, false);
    EXPECT_TRUE(first.whole);
    EXPECT_EQ(first.progress.size(), 6u);
    EXPECT_EQ(TakeLook(kept, first), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // A whole look at the same list redraws only what differs from what is shown.
    request(6);
    // Only unit 6 asked, so a whole look over the same six units redraws only row 5.
    EXPECT_EQ(TakeLook(kept, looks.Look(server, true)), std::vector<int>{5});
    // Cutting the last row makes a five-row look; a list of another length redraws every row, and
    // the whole six-row look after it again redraws all six.
    first.progress.pop_back();
    first.reasons.pop_back();
    EXPECT_EQ(TakeLook(kept, first).size(), 5u);  // a list of another length: every row
    EXPECT_EQ(TakeLook(kept, looks.Look(server, true)).size(), 6u);
    // No request since the last look, so the partial look carries no changed rows.
    EXPECT_TRUE(looks.Look(server, false).changed.empty());  // nothing happened

    request(2);
    request(5);
    ServerView next = looks.Look(server, false);
    EXPECT_FALSE(next.whole);
    // Units 2 and 5 asked, at positions 1 and 4; a partial look carries only their two progress
    // entries, in the order of changed.
    EXPECT_EQ(next.changed, (std::vector<int>{1, 4}));
    EXPECT_EQ(next.progress.size(), 2u);
    EXPECT_EQ(TakeLook(kept, next), (std::vector<int>{1, 4}));
    request(2);  // asked again: nothing the window shows changes
    EXPECT_TRUE(looks.Look(server, false).changed.empty());

    // An unlisted address one typo from unit 4, heard twice on one link, changes only the reason
    // of that unit, which never asked.
    request(4, 0x12);
    request(4, 0x12);
    next = looks.Look(server, false);
    EXPECT_EQ(next.changed, std::vector<int>{3});
    ASSERT_EQ(next.reasons.size(), 1u);
    EXPECT_EQ(next.reasons[0].code, ReasonCode::kSimilarHwHeard);
    TakeLook(kept, next);
    EXPECT_EQ(kept.unlisted.size(), 1u);

    // Twelve seconds on, past verifyWithin, and then ten more: the timers settle the verification
    // of the units that asked.
    now += std::chrono::seconds(12);
    server.HandleTimer(now, WallTime{});
    server.HandleTimer(now + std::chrono::seconds(10), WallTime{});
    TakeLook(kept, looks.Look(server, false));
    const ServerView whole = looks.Look(server, true);
    // The partial looks taken one after another must leave the kept view equal to a whole look,
    // row by row.
    ASSERT_EQ(kept.progress.size(), whole.progress.size());
    for (std::size_t i = 0; i < whole.progress.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(UnitStateText(kept.progress[i]), UnitStateText(whole.progress[i]));
        EXPECT_EQ(kept.reasons[i].code, whole.reasons[i].code);
    }
    // Unit 2 ends not active; units 2, 5 and 6 were the ones that asked, which gives the count of
    // 3 configured units.
    EXPECT_EQ(UnitStateText(kept.progress[1]), "not active");
    EXPECT_EQ(kept.configured, 3);
}

// A flood of made-up addresses: the unlisted ones past kHeardUnlistedRows get no row and are
// counted, as are those the server left out; a listed unit always gets its row, marked as it is
// made; every row is found by its address, and an address with a row keeps it.
TEST(CommissionWindowModel, HeardRowsAreBoundedFoundByAddressAndTheRestCounted) {
    HeardTable table;
    // The name holds the bytes of a right-to-left override, which must never be shown raw.
    const std::vector<UnitSettings> units = {
        MakeUnit(0xFE, Ip(192, 0, 2, 10), kMask24, Ip(192, 0, 2, 1), "pump \xe2\x80\xae" "3")};
    // The table is empty, so marking the list changes no row.
    EXPECT_EQ(table.MarkListed(units), std::vector<int>{});
    // stranger(n) gives 02:01 followed by n's lower three bytes and 00: distinct for each n below
    // 2^24, and never equal to the listed unit's 02:00:00:00:00:FE.
    const auto stranger = [](std::uint32_t n) {
        CommissionEvent event;
        event.kind = EventKind::kHeard;
        event.hardwareAddress = {0x02, 0x01, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                                 static_cast<std::uint8_t>(n), 0x00};
        event.request = RequestFacts{};
        return event;
    };
    const std::uint32_t rows = static_cast<std::uint32_t>(kHeardUnlistedRows);
    // The first kHeardUnlistedRows strangers get rows 0 onward in order; the 500 after them get -1
    // and are counted in NotShown.
    for (std::uint32_t n = 0; n < rows + 500; ++n) {
        const int row = table.TakeEvent(stranger(n));
        EXPECT_EQ(row, n < rows ? static_cast<int>(n) : -1) << n;
    }
    EXPECT_EQ(table.Rows().size(), kHeardUnlistedRows);
    EXPECT_EQ(table.NotShown(), 500U);
    // An address with a row is found and updated however full the table is.
    EXPECT_EQ(table.TakeEvent(stranger(7)), 7);
    EXPECT_EQ(table.Rows()[7].count, 2U);
    for (std::uint32_t n = 0; n < rows; ++n) {
        ASSERT_EQ(table.Find(stranger(n).hardwareAddress.data()), static_cast<int>(n));
    }
    // The first stranger past the bound never got a row, so Find gives -1.
    EXPECT_EQ(table.Find(stranger(rows).hardwareAddress.data()), -1);

    // The listed unit's row is made past the bound, marked at once; its name shown escaped.
    const int listed = table.TakeEvent(RequestEvent(0xFE, dhcp::kDiscover, "eth1", 100));
    ASSERT_EQ(listed, static_cast<int>(rows));
    // The row keeps the raw name; HeardTexts escapes it for display, so the override's bytes never
    // appear in the Listed column.
    EXPECT_EQ(table.Rows()[static_cast<std::size_t>(listed)].listed, units[0].name);
    EXPECT_EQ(HeardTexts(table.Rows()[static_cast<std::size_t>(listed)])[static_cast<std::size_t>(HeardColumn::kListed)],
              EscapeControlCharacters(units[0].name));
    EXPECT_EQ(HeardTexts(table.Rows()[static_cast<std::size_t>(listed)])[static_cast<std::size_t>(HeardColumn::kListed)]
                  .find("\xe2\x80\xae"),
              std::string::npos);

    // What the server left out is counted; its unlisted units without a row are not counted again.
    CommissionEvent leftOut;
    leftOut.kind = EventKind::kHeardLeftOut;
    // A kHeardLeftOut event adds its notShown count, 14200, to the table's count and makes no row.
    leftOut.notShown = 14200;
    EXPECT_EQ(table.TakeEvent(leftOut), -1);
    UnlistedUnit noRow;
    noRow.hardwareAddress = stranger(rows + 1).hardwareAddress;
    noRow.count = 3;
    // A server record for an address without a row makes no row and is not counted again: NotShown
    // stays at 500 + 14200.
    EXPECT_EQ(table.TakeUnlisted({noRow}, WallTime{}), std::vector<int>{});
    EXPECT_EQ(table.NotShown(), 500U + 14200U);

    // The list's change marks the rows it concerns, and only those.
    std::vector<UnitSettings> changed = units;
    // A nameless unit with stranger 9's address: row 9 shows "listed" where a named unit would
    // show its name.
    UnitSettings strangerListed = MakeUnit(0, Ip(192, 0, 2, 11), kMask24, Ip(192, 0, 2, 1));
    std::memcpy(strangerListed.hardwareAddress, stranger(9).hardwareAddress.data(), kHardwareAddressLength);
    changed.push_back(strangerListed);
    EXPECT_EQ(table.MarkListed(changed), std::vector<int>{9});
    EXPECT_EQ(table.Rows()[9].listed, "listed");
    // An empty list unmarks both rows it concerned, 9 and the listed unit's row; the rows
    // themselves stay, leaving kHeardUnlistedRows + 1.
    EXPECT_EQ(table.MarkListed({}), (std::vector<int>{9, listed}));
    EXPECT_EQ(table.Rows().size(), kHeardUnlistedRows + 1);
}

// The Units list shows a name as the command line prints it: a right-to-left override or a
// control character in it is escaped, never shown raw.
TEST(CommissionWindowModel, UnitNamesAreShownEscaped) {
    const struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"pump 3", "pump 3"},
        {"pump \xe2\x80\xae" "3", "pump \\xe2\\x80\\xae3"},
        {"e\x1b[2J", "e\\x1b[2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const UnitSettings unit = MakeUnit(1, Ip(192, 0, 2, 10), kMask24, Ip(192, 0, 2, 1), c.name);
        EXPECT_EQ(UnitSettingsTexts(unit)[static_cast<std::size_t>(UnitColumn::kName)], c.shown);
    }
}

TEST(CommissionWindowModel, CommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        std::string fault;
        const char* units;
        const char* interfaceName;
        VerifyMode verify;
        const char* community;
        bool serve;
        bool help;
    };
    // With no arguments the verify mode is SNMP and the community "public"; each case that fails
    // expects the options to keep these defaults, so a fault sets none of them. --serve alone
    // fails because it needs --units.
    const Case cases[] = {
        {{}, "", "", "", VerifyMode::kSnmp, "public", false, false},
        {{"--units", "u.csv", "--interface", "eth1", "--verify", "ping", "--community", "private", "--serve"},
         "", "u.csv", "eth1", VerifyMode::kPing, "private", true, false},
        {{"--help"}, "", "", "", VerifyMode::kSnmp, "public", false, true},
        {{"--verify", "arp"}, "verify by snmp, ping or none, not 'arp'", "", "", VerifyMode::kSnmp, "public", false, false},
        {{"--units"}, "--units needs a value", "", "", VerifyMode::kSnmp, "public", false, false},
        {{"--serve"}, "--serve needs --units FILE", "", "", VerifyMode::kSnmp, "public", false, false},
        {{"--community", ""}, "the community must be 1 to 32 printable ASCII characters", "", "", VerifyMode::kSnmp,
         "public", false, false},
        {{"-x"}, "unknown option '-x'", "", "", VerifyMode::kSnmp, "public", false, false},
        {{"--interface", "a/b"}, "interface 'a/b': not an interface's name", "", "", VerifyMode::kSnmp, "public", false,
         false},
    };
    for (const Case& c : cases) {
        // The trace names a case by its first argument, or "(none)" for an empty command line.
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
        CommissionOptions options;
        EXPECT_EQ(ReadCommandLine(c.arguments, options), c.fault);
        EXPECT_EQ(options.unitsPath, c.units);
        EXPECT_EQ(options.serve.interfaceName, c.interfaceName);
        EXPECT_EQ(options.serve.verify, c.verify);
        EXPECT_EQ(options.serve.community, c.community);
        EXPECT_EQ(options.serveAtOnce, c.serve);
        EXPECT_EQ(options.help, c.help);
    }
}

// The Serve dialog offers every interface, then those that can be served on by name and first
// address; the interface chosen before stays chosen when it is down or gone.
TEST(CommissionWindowModel, InterfaceEntriesOfferTheServableInterfacesAndKeepTheChosenOne) {
    const InterfaceAddress admin{Ip(192, 0, 2, 1), kMask24};
    const InterfaceAddress second{Ip(198, 51, 100, 1), kMask24};
    const std::vector<HostInterface> host = {
        {1, "lo", true, true, {{Ip(127, 0, 0, 1), Ip(255, 0, 0, 0)}}},
        {2, "eth0", true, false, {admin, second}},
        {3, "eth1", false, false, {second}},
        {4, "eth2", true, false, {}},
        {5, "eth3", true, false, {second}},
    };
    const InterfaceEntry every{"", "All interfaces"};
    const InterfaceEntry eth0{"eth0", "eth0 (192.0.2.1)"};
    const InterfaceEntry eth3{"eth3", "eth3 (198.51.100.1)"};
    struct Case {
        const char* current;
        std::vector<InterfaceEntry> entries;
    };
    // A chosen interface already offered is not added twice; a chosen one not offered, eth1 or the
    // unknown gone0, is added at the end under its bare name.
    const Case cases[] = {
        {"", {every, eth0, eth3}},
        {"eth3", {every, eth0, eth3}},
        {"eth1", {every, eth0, eth3, {"eth1", "eth1"}}},
        {"gone0", {every, eth0, eth3, {"gone0", "gone0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(InterfaceEntries(host, c.current), c.entries);
    }
    // With no host interfaces, only "All interfaces" is offered.
    EXPECT_EQ(InterfaceEntries({}, ""), std::vector<InterfaceEntry>{every});
}

// A list changed while serving: the rows keep what the server keeps (ReplaceUnits), a unit listed
// again with the same settings its own state wherever it now stands, a new or changed one none.
TEST(CommissionWindowModel, CarriedStatesFollowTheUnitsThatKeepTheirSettings) {
    const Ipv4Net gateway = Ip(192, 0, 2, 254);
    const UnitSettings a = MakeUnit(1, Ip(192, 0, 2, 1), kMask24, gateway, "a");
    const UnitSettings b = MakeUnit(2, Ip(192, 0, 2, 2), kMask24, gateway, "b");
    const UnitSettings c = MakeUnit(3, Ip(192, 0, 2, 3), kMask24, gateway, "c");
    const UnitSettings added = MakeUnit(4, Ip(192, 0, 2, 4), kMask24, gateway, "d");
    UnitSettings bMoved = b;
    bMoved.ipAddress = Ip(192, 0, 2, 12);
    UnitSettings cRenamed = c;
    cRenamed.name = "c again";
    UnitSettings aOnAnotherLine = a;
    aOnAnotherLine.line = 9;

    const std::vector<UnitSettings> before = {a, b, c};
    // Each unit's progress and reason say whose they are: its position before, plus one.
    const auto marked = [](std::size_t count, std::vector<UnitProgress>& progress, std::vector<UnitReason>& reasons) {
        progress.assign(count, UnitProgress{});
        reasons.assign(count, UnitReason{});
        for (std::size_t i = 0; i < count; ++i) {
            progress[i].rate.dhcpReplies = static_cast<int>(i) + 1;
            reasons[i].server = static_cast<Ipv4Net>(i) + 1;
        }
    };
    struct Case {
        const char* name;
        std::vector<UnitSettings> after;
        std::vector<int> whose;  // by unit after: whose state it has (position before plus one), 0 none
    };
    // Worked cases: an added unit starts with 0, a removed unit's state is dropped and the rest
    // move up with theirs, and a reordered unit keeps its own even when its line differs. A
    // changed IP address or a changed name starts the unit afresh.
    const Case cases[] = {
        {"one added at the end", {a, b, c, added}, {1, 2, 3, 0}},
        {"one removed, the rest moved up", {a, c}, {1, 3}},
        {"reordered, one on another line", {c, aOnAnotherLine, b}, {3, 1, 2}},
        {"changed address and name start afresh", {a, bMoved, cRenamed}, {1, 0, 0}},
        {"all gone", {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<UnitProgress> progress;
        std::vector<UnitReason> reasons;
        marked(before.size(), progress, reasons);
        // CarryUnitStates resizes progress and reasons to the new list's length, as checked next.
        CarryUnitStates(before, k.after, progress, reasons);
        ASSERT_EQ(progress.size(), k.after.size());
        ASSERT_EQ(reasons.size(), k.after.size());
        for (std::size_t i = 0; i < k.after.size(); ++i) {
            EXPECT_EQ(progress[i].rate.dhcpReplies, k.whose[i]) << "unit " << i;
            EXPECT_EQ(reasons[i].server, static_cast<Ipv4Net>(k.whose[i])) << "unit " << i;
        }
    }
}

}  // namespace

// --mask and --gateway read as wrenset-cli commission reads them, with its messages; a fault
// leaves the options as they were.
TEST(CommissionWindowModel, CommandLineDefaults) {
    struct Case {
        std::vector<std::string> arguments;
        std::string fault;
        const char* mask;
        const char* gateway;
    };
    // "24" reads as the mask 255.255.255.0. A mask must be contiguous, with a prefix of 8 to 30
    // bits, and a gateway must be four numbers of 0 to 255 that is not loopback. The case with a
    // valid --mask and a bad --gateway expects both empty: a fault keeps neither value.
    const Case cases[] = {
        {{}, "", "", ""},
        {{"--mask", "24", "--gateway", "192.0.2.1"}, "", "255.255.255.0", "192.0.2.1"},
        {{"--mask", "255.255.254.0"}, "", "255.255.254.0", ""},
        {{"--mask", "255.0.255.0"}, "--mask '255.0.255.0': not a contiguous mask (ones, then zeros)", "", ""},
        {{"--mask", "33"}, "--mask '33': a unit's subnet has a prefix of 8 to 30 bits", "", ""},
        {{"--gateway", "192.0.2.300"}, "--gateway '192.0.2.300': 300 is above 255", "", ""},
        {{"--gateway", "127.0.0.1"}, "--gateway 127.0.0.1 is a loopback address", "", ""},
        {{"--mask", "24", "--gateway", "192.0.2"}, "--gateway '192.0.2': not four numbers joined by dots", "", ""},
        {{"--gateway"}, "--gateway needs a value", "", ""},
    };
    // Turns an unset address into an empty string, so an unset option compares equal to the case's
    // "".
    const auto text = [](const std::optional<Ipv4Net>& address) {
        return address ? AddressText(*address) : std::string();
    };
    for (const Case& c : cases) {
        // The trace names a case by its last argument, which holds the value at fault in the
        // failing cases.
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.back());
        CommissionOptions options;
        EXPECT_EQ(ReadCommandLine(c.arguments, options), c.fault);
        EXPECT_EQ(text(options.serve.defaults.subnetMask), c.mask);
        EXPECT_EQ(text(options.serve.defaults.gateway), c.gateway);
    }
}
