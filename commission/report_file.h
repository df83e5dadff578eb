// The report written whole or not at all: a reader never finds it half written.
#pragma once

#include <string>

// Writes `text` to a new file beside `path` and renames it over `path`. 0, or the errno of the
// step that failed (the new file then removed).
int WriteReportFile(const std::string& path, const std::string& text);
