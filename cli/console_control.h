// Windows' console stops, taken as Linux takes SIGINT and SIGTERM: Ctrl+C and Ctrl+Break are
// Ctrl+C (130), closing the console window, logging off and shutting down are SIGTERM (143).
// Until a loop takes them, a stop ends the program at once with that status, as the signals'
// default action does on Linux. While a loop takes them, the first stop signals an event for its
// wait and the loop's command ends the program itself (after its summary).
#pragma once

enum class ConsoleStop { kNone, kInterrupt, kTerminate };

#ifdef _WIN32
#include <windows.h>

#include "commission/io/event_loop.h"

// The exit status a stop ends the program with: 130 or 143.
int ConsoleStopExitStatus(ConsoleStop stop);

// Installs the handler, first thing in main; later calls change nothing. False when the system
// refused it.
bool InstallConsoleControl();

// From here on stops are the loop's: the first sets the event (kept set) and is remembered.
// Resets the event and forgets an earlier stop.
void TakeConsoleStops();
// Stops end the program at once again (what Linux's loop does when it restores the signals).
// A loop whose command ends the program right after it (listen) never gives them back, so that
// a second Ctrl+C cannot cut its last lines short.
void ReleaseConsoleStops();

// The manual-reset event the first taken stop sets, for WaitForMultipleObjects.
HANDLE ConsoleStopEvent();
// The first stop taken since TakeConsoleStops, or kNone.
ConsoleStop ConsoleStopRequested();

// The calls above as the event loops take the console's stops, for HandConsoleStops.
ConsoleStops& ConsoleControlStops();

// The routine the system calls on its own thread for each console event (CTRL_C_EVENT, ...);
// TRUE when the event was taken. Tests call it directly: Wine turns only SIGINT into a console
// event (Ctrl+C), and none reaches a test runner.
BOOL WINAPI OnConsoleControl(DWORD event);

// How the routine ends the program, replaced in tests: endNow(status) for a stop while none
// are taken (ExitProcess), holdUntilEnd() for a taken window close, log-off or shut-down, after
// which the system would end the program as soon as the routine returned (the routine sleeps
// until the command's own ending). Both null: the real ones.
struct ConsoleEnding {
    void (*endNow)(int status);
    void (*holdUntilEnd)();
};
void SetConsoleEndingForTests(ConsoleEnding ending);
#endif
