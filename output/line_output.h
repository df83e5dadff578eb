// Every line the programs print goes through here. A line that cannot be written at once (a
// full pipe, a terminal stopped with Ctrl+S, a Windows console while text is selected in it, a
// reader that went away) is dropped rather than
// waited for, so that no reader can hold up an exchange that a unit is waiting on.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "output/line_priority.h"

enum class OutputStream { Standard, Error };

// Call first thing in main(): ignores SIGPIPE, opens descriptors 0 to 2 on /dev/null where they
// are closed (so that no socket can take them), and gives standard output and standard error
// descriptors of their own that never block. Notes which of them JOURNAL_STREAM names.
void PrepareStandardStreams();

// Writes the line and a newline, or nothing if that cannot be done without waiting. Where the
// stream goes to the journal, each line of it carries its priority ("<3>" for an error ... "<7>"),
// and where lines go to the system log (SendLinesToSystemLog), they go there instead. A line
// printed without a priority has the one PriorityOfPlainLine gives.
void PrintLine(OutputStream stream, std::string_view line);
void PrintLine(OutputStream stream, LinePriority priority, std::string_view line);

// The clock that begins a line for people ("14:03:07 "), or nothing where standard error goes to
// the journal or lines go to the system log, which keep the time themselves.
std::string LineClock(std::chrono::system_clock::time_point time);

#ifndef _WIN32
// From here on printed lines go to the local syslog socket at `socketPath` (by default /dev/log)
// with the tag `tag`, in place of standard output and standard error. False, with errno set, when
// the socket cannot be reached; lines then go on as before.
bool SendLinesToSystemLog(const std::string& socketPath, std::string_view tag);
#endif

// While one lives, printed lines are gathered and written when the outermost one ends, in the
// order printed: a burst of datagrams then costs a few writes, not one a line. A line still goes
// out whole or is dropped whole.
class HeldLines {
public:
    HeldLines();
    ~HeldLines();
    HeldLines(const HeldLines&) = delete;
    HeldLines& operator=(const HeldLines&) = delete;
};

#ifdef _WIN32
// Windows writes each stream from a thread of its own, fed by a queue that drops a line when
// 256 KiB already wait in it: this waits until the lines queued so far are out, but never longer than `patience`. Returning from main does it, and so
// must whatever else ends the program. False when lines were still waiting.
bool WaitForQueuedLines(std::chrono::milliseconds patience);
#endif

// Standard output's reader went away: a write found the pipe without a reader, or the pipe says so
// now. A command that only prints (listen) ends then, since nobody will read it again.
bool StandardOutputReaderGone();
// The pipe standard output writes to, for a wait to watch: when its reader goes away, a wait for
// POLLIN on it ends with POLLERR. -1 when standard output is not a pipe (a terminal or a file
// would wake such a wait for other reasons, and tell a gone reader only by a failed write).
int StandardOutputPipe();

// Whether standard error is a terminal: a status line can be kept current there, in place.
bool StandardErrorIsTerminal();
// Shows `text` as the status line at the foot of standard error's terminal, in place of the one
// before (a carriage return, the text cut to the terminal's width, the rest of the row erased).
// While one is shown, every line printed to standard error, or to standard output on a
// terminal, erases it first and draws it again below. Nothing when standard error is not a
// terminal.
void ShowStatusLine(std::string_view text);
// Erases the status line, if one is shown; before the closing text, and at the end.
void ClearStatusLine();

// For what must not be lost, such as a closing summary: writes the text and a newline, waiting
// for the reader while it keeps taking the text, but never longer than `patience` in all.
// Returns false when the text could not all be written (the reader is gone or stopped reading).
bool PrintLinePatiently(OutputStream stream, std::string_view text, std::chrono::milliseconds patience);

// The same for a line made piece by piece (a summary of many units, never held whole): the pieces
// go out in blocks as they come, all of them within the one `patience`, and Finish adds the
// newline. Once a write has failed, the rest is let go.
class PatientLine {
public:
    PatientLine(OutputStream stream, std::chrono::milliseconds patience);
    void Append(std::string_view piece);
    // Writes what is left and the newline; false when the line could not all be written.
    bool Finish();

private:
    bool Flush();

    OutputStream m_stream;
    std::chrono::steady_clock::time_point m_deadline;
    std::string m_block;
    bool m_failed = false;
};

// The text with every control character (C0, DEL, and C1 as UTF-8 writes it), every
// bidirectional embedding, override and isolate (U+202A to U+202E, U+2066 to U+2069) and every
// byte that is not part of well-formed UTF-8 as \xHH, byte by byte, for echoing what a user typed
// or a datagram brought without letting it steer the terminal or reorder the line.
std::string EscapeControlCharacters(std::string_view text);
