// Text where Windows speaks UTF-16: adapter names compared as Windows compares them, the
// conversions at the edges, and lines written to a pipe as UTF-8 bytes.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "net/interface_names_win32.h"
#include "output/line_output.h"
#include "output/utf16_text.h"

namespace {

struct NameRow {
    const char* typed;
    const char* adapter;
    bool same;
};

TEST(SameAdapterName, IgnoresCaseOfEveryScriptButNothingElse) {
    const NameRow rows[] = {
        {"Ethernet", "Ethernet", true},
        {"ethernet", "Ethernet", true},
        {"ETHERNET 2", "Ethernet 2", true},
        {"Conexi\xc3\xb3n de \xc3\xa1rea local", "CONEXI\xc3\x93N DE \xc3\x81REA LOCAL", true},  // ó Ó, á Á
        {"w\xc3\xa9" "0", "W\xc3\x89" "0", true},                                             // é É
        {"\xce\xa3\xcf\x8d\xce\xbd\xce\xb4\xce\xb5\xcf\x83\xce\xb7",                      // Σύνδεση
         "\xce\xa3\xce\x8e\xce\x9d\xce\x94\xce\x95\xce\xa3\xce\x97", true},                  // ΣΎΝΔΕΣΗ
        {"\xd0\xa1\xd0\xb5\xd1\x82\xd1\x8c", "\xd0\xa1\xd0\x95\xd0\xa2\xd0\xac", true},      // Сеть СЕТЬ
        // Ordinal: no accents dropped, no letters expanded, no blanks trimmed.
        {"we0", "w\xc3\xa9" "0", false},
        {"stra\xc3\x9f" "e", "STRASSE", false},  // ß
        {"Ethernet", "Ethernet 2", false},
        {"Ethernet ", "Ethernet", false},
        {"eth0", "eth1", false},
        {"", "Ethernet", false},
    };
    for (const NameRow& row : rows) {
        SCOPED_TRACE(std::string(row.typed) + " | " + row.adapter);
        EXPECT_EQ(SameAdapterName(row.typed, row.adapter), row.same);
        EXPECT_EQ(SameAdapterName(row.adapter, row.typed), row.same);
    }
}

struct TextRow {
    std::wstring wide;
    std::string utf8;
};

TEST(Utf16Text, ConvertsBothWaysAndMarksWhatCannotBeConverted) {
    const TextRow both[] = {
        {L"", ""},
        {L"eth0", "eth0"},
        {L"Conexi\u00f3n", "Conexi\xc3\xb3n"},
        {L"\u0394\u03af\u03ba\u03c4\u03c5\u03bf", "\xce\x94\xce\xaf\xce\xba\xcf\x84\xcf\x85\xce\xbf"},  // Δίκτυο
        {L"\U0001F600", "\xf0\x9f\x98\x80"},  // a surrogate pair
    };
    for (const TextRow& row : both) {
        SCOPED_TRACE(row.utf8);
        EXPECT_EQ(Utf8FromUtf16(row.wide), row.utf8);
        EXPECT_EQ(Utf16FromUtf8(row.utf8), row.wide);
    }
    // An unpaired surrogate from a command line, and bytes that are not UTF-8, become U+FFFD.
    EXPECT_EQ(Utf8FromUtf16(std::wstring(L"a") + wchar_t(0xD800) + L"b"), "a\xef\xbf\xbd" "b");
    EXPECT_EQ(Utf16FromUtf8("a\xff" "b"), L"a\ufffd" L"b");
}

// Standard output redirected to a pipe, as a file or another program takes it: UTF-8 bytes, the
// line ended by CR LF as Windows' own programs end theirs, whatever the console's code page.
TEST(PrintLine, WritesUtf8BytesToAPipe) {
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(::CreatePipe(&reader, &writer, nullptr, 4096));
    const HANDLE original = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, writer);
    PrepareStandardStreams();
    PrintLine(OutputStream::Standard, "Conexi\xc3\xb3n de \xc3\xa1rea local \xce\x94\xce\xaf\xce\xba\xcf\x84\xcf\x85\xce\xbf");
    ::SetStdHandle(STD_OUTPUT_HANDLE, original);
    PrepareStandardStreams();
    ::CloseHandle(writer);
    char bytes[128] = {};
    DWORD read = 0;
    EXPECT_TRUE(::ReadFile(reader, bytes, sizeof bytes, &read, nullptr));
    ::CloseHandle(reader);
    EXPECT_EQ(std::string(bytes, read),
              "Conexi\xc3\xb3n de \xc3\xa1rea local \xce\x94\xce\xaf\xce\xba\xcf\x84\xcf\x85\xce\xbf\r\n");
}

}  // namespace
