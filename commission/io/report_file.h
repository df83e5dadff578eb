// A file written whole or not at all, so that a reader never finds it half written: commission's
// --report and the window's exported report (both WriteSummaryCsv's text) and saved units file.
#pragma once

#include <string>

// Not an errno: the file there is another user's (or group's), and the new one could not be given
// to them; it is left as it was rather than taken from them.
inline constexpr int kReportOwnerNotKept = -1;

// Writes `text` to a new file beside `path`, under a name nobody can guess or hold beforehand,
// gives it the owner and mode of the file it replaces, if any, and renames it over `path`. 0, or
// the errno of the step that failed (or kReportOwnerNotKept); the new file is then gone.
int WriteReportFile(const std::string& path, const std::string& text);

// What WriteReportFile's failure means, for a message.
std::string ReportFileErrorText(int error);

// `report` names the file `units` names (the same path, a symbolic or a hard link to it): the
// report would overwrite the list it reports on.
bool ReportIsUnitsFile(const std::string& report, const std::string& units);
