// How much a printed line matters, in syslog's ranks, and the forms a line takes for the system's
// log: under systemd the journal reads a "<N>" before each line of a service's output as its
// priority (sd-daemon(3)), so that `journalctl -p warning` shows only the problems; without a
// journal, lines go as datagrams to the local syslog socket.
#pragma once

#include <string>
#include <string_view>

enum class LinePriority { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6, kDebug = 7 };

// The priority of a line printed without one: the programs' own complaints, which begin with
// "wrenset-cli: ", are errors; every other line is information.
LinePriority PriorityOfPlainLine(std::string_view line);

// `text` (one or more lines, without the last newline) with "<N>" before each of its lines.
std::string JournalLines(LinePriority priority, std::string_view text);

// Whether JOURNAL_STREAM ("DEVICE:INODE", as systemd.exec(5) sets it) names the stream with that
// device and inode: only then does the descriptor go to the journal, and not to a file or pipe
// that the service's own command line put in its place.
bool JournalStreamIs(const char* journalStream, unsigned long long device, unsigned long long inode);

// One line as RFC 3164's local form has it for /dev/log, facility daemon:
// "<PRI>TAG[PID]: text".
std::string SyslogDatagram(LinePriority priority, std::string_view tag, long pid, std::string_view line);
