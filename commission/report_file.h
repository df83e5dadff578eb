// A file written whole or not at all, so that a reader never finds it half written: commission's
// --report and the window's exported report (both WriteSummaryCsv's text) and saved units file.
#pragma once

#include <string>

// Writes `text` to a new file beside `path` and renames it over `path`. 0, or the errno of the
// step that failed (the new file then removed).
int WriteReportFile(const std::string& path, const std::string& text);
