// Windows' own programs and editors end a line with CR LF; a file or pipe the Windows build
// writes to gets its lines ended so, as Notepad and a batch file's `findstr` expect.
#pragma once

#include <string>
#include <string_view>

// The text with a CR put before every LF that has none before it.
std::string WithCrlfLineEnds(std::string_view text);
