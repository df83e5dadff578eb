// Windows has no journal and no syslog socket: a line's priority changes nothing there, and lines
// keep their clock.
#include "output/line_output.h"
#include "output/time_text.h"

void PrintLine(OutputStream stream, LinePriority, std::string_view line) { PrintLine(stream, line); }

std::string LineClock(std::chrono::system_clock::time_point time) { return ClockTime(time) + " "; }
