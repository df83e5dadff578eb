/*
 * Checks that ColonHardwareAddress rewrites the dash, bare-hex and dotted-triplet forms of a
 * hardware address into the colon form, keeping each digit's letter case, and returns every other
 * text unchanged. Each result then goes to the dialog's ParseHardwareAddress, which returns 0 and
 * stores six bytes for an accepted address and -1 otherwise. So a malformed label reaches the
 * parser as typed, and the rejection comes from there.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "net/hardware_address_forms.h"
#include "unit/parameters_dlg.h"

namespace {

struct FormCase {
    const char* text;
    const char* colon;  // what ColonHardwareAddress makes of it
    int parsed;         // ParseHardwareAddress of that, as the Go would check it
};

TEST(ColonHardwareAddress, TurnsTheLabelFormsIntoTheColonForm) {
    const FormCase cases[] = {
        {"12:34:56:78:9A:BC", "12:34:56:78:9A:BC", 0},
        {"12:34:56:78:9a:bc", "12:34:56:78:9a:bc", 0},
        {"12-34-56-78-9A-BC", "12:34:56:78:9A:BC", 0},
        {"12-34-56-78-9a-bC", "12:34:56:78:9a:bC", 0},
        {"123456789ABC", "12:34:56:78:9A:BC", 0},
        {"123456789abc", "12:34:56:78:9a:bc", 0},
        {"1234.5678.9abc", "12:34:56:78:9a:bc", 0},
        {"1234.5678.9ABC", "12:34:56:78:9A:BC", 0},
        // Anything else is left as it is, for the Go to reject.
        {"", "", -1},
        {"12-34-56-78-9A-BG", "12-34-56-78-9A-BG", -1},
        {"12-34-56:78-9A-BC", "12-34-56:78-9A-BC", -1},
        {"123456789ABCD", "123456789ABCD", -1},
        {"123456789AB", "123456789AB", -1},
        {"123456789AB ", "123456789AB ", -1},
        {"1234.5678.9abc.", "1234.5678.9abc.", -1},
        {"1234-5678-9abc", "1234-5678-9abc", -1},
        {"12.34.56.78.9a.bc", "12.34.56.78.9a.bc", -1},
        {"12 34 56 78 9a bc", "12 34 56 78 9a bc", -1},
        {"0x123456789ABC", "0x123456789ABC", -1},
        // A wrong separator in each position of each label form (the colon form's are the
        // dialog's: parsers_test.cpp).
        {"12.34-56-78-9A-BC", "12.34-56-78-9A-BC", -1},
        {"12-34.56-78-9A-BC", "12-34.56-78-9A-BC", -1},
        {"12-34-56.78-9A-BC", "12-34-56.78-9A-BC", -1},
        {"12-34-56-78.9A-BC", "12-34-56-78.9A-BC", -1},
        {"12-34-56-78-9A.BC", "12-34-56-78-9A.BC", -1},
        {"1234:5678.9abc", "1234:5678.9abc", -1},
        {"1234.5678:9abc", "1234.5678:9abc", -1},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string colon = ColonHardwareAddress(c.text);
        EXPECT_EQ(colon, c.colon);
        // A fresh dialog for each case, so bytes stored by an earlier case cannot satisfy this
        // case's check.
        CParametersDlg unit;
        EXPECT_EQ(unit.ParseHardwareAddress(colon), c.parsed);
        if (c.parsed == 0) {
            // Every accepted case spells the same address, so one expected array serves them all.
            // Hex letter case does not change the stored bytes.
            const std::array<std::uint8_t, 6> stored = {unit.m_hardwareAddress[0], unit.m_hardwareAddress[1],
                                                        unit.m_hardwareAddress[2], unit.m_hardwareAddress[3],
                                                        unit.m_hardwareAddress[4], unit.m_hardwareAddress[5]};
            EXPECT_EQ(stored, (std::array<std::uint8_t, 6>{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
        }
    }
}

}  // namespace
