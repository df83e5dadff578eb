// Windows speaks UTF-16 where this program speaks UTF-8: the command line, adapter names and the
// console. Text is converted at those edges and nowhere else.
#pragma once

#include <string>
#include <string_view>

// Each unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::wstring_view text);
// Each byte that is not part of well-formed UTF-8 becomes U+FFFD.
std::wstring Utf16FromUtf8(std::string_view text);
