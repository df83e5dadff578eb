// UTF-8 as the units file and a unit's name need it read, and Windows-1252, which a spreadsheet
// writes as plain "CSV" on Windows: told apart so that a user is told how to save the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The place of the first byte that is not part of valid UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF), or npos when all of it is.
std::size_t FirstNonUtf8Byte(std::string_view text);
// Valid UTF-8 without control characters (C0, DEL, C1): text that can be printed and put in
// JSON as it is.
bool IsPrintableUtf8(std::string_view text);
// The characters of valid UTF-8 text.
std::size_t Utf8Characters(std::string_view text);
// `text` read as Windows-1252, appended as UTF-8; a byte that Windows-1252 leaves undefined
// becomes U+FFFD. False when it holds a control character or such a byte.
bool AppendWindows1252(std::string_view text, std::string& utf8);
// A code point as UTF-8.
void AppendUtf8(std::uint32_t point, std::string& utf8);
