#include "cli/console_control.h"

#include <atomic>
#include <chrono>

#include "output/line_output.h"

namespace {

// How long a stop that ends the program at once lets the lines queued before it go out.
constexpr std::chrono::seconds kLastLinesPatience{2};

std::atomic<bool> g_taken{false};
std::atomic<ConsoleStop> g_received{ConsoleStop::kNone};
std::atomic<void (*)(int)> g_endNow{nullptr};
std::atomic<void (*)()> g_holdUntilEnd{nullptr};

// Made at first use, so that a loop's tests need not install the handler.
HANDLE StopEvent() {
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

ConsoleStop StopOf(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: return ConsoleStop::kInterrupt;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: return ConsoleStop::kTerminate;
        default: return ConsoleStop::kNone;
    }
}

class ControlStops : public ConsoleStops {
public:
    void Take() override { TakeConsoleStops(); }
    void Release() override { ReleaseConsoleStops(); }
    HANDLE Event() const override { return ConsoleStopEvent(); }
    LoopExit Exit() const override {
        return ConsoleStopRequested() == ConsoleStop::kTerminate ? LoopExit::kTerminated : LoopExit::kInterrupted;
    }
};

}  // namespace

int ConsoleStopExitStatus(ConsoleStop stop) { return stop == ConsoleStop::kTerminate ? 143 : 130; }

bool InstallConsoleControl() {
    static const bool installed = [] {
        // A program started in a new process group has Ctrl+C turned off until it asks for it.
        ::SetConsoleCtrlHandler(nullptr, FALSE);
        return StopEvent() != nullptr && ::SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
    }();
    return installed;
}

void TakeConsoleStops() {
    g_received = ConsoleStop::kNone;
    ::ResetEvent(StopEvent());
    g_taken = true;
}

void ReleaseConsoleStops() { g_taken = false; }

HANDLE ConsoleStopEvent() { return StopEvent(); }

ConsoleStop ConsoleStopRequested() { return g_received; }

ConsoleStops& ConsoleControlStops() {
    static ControlStops stops;
    return stops;
}

BOOL WINAPI OnConsoleControl(DWORD event) {
    const ConsoleStop stop = StopOf(event);
    if (stop == ConsoleStop::kNone) {
        return FALSE;
    }
    if (!g_taken) {
        // Lines printed before the stop are still the program's to show, as on Linux, where the
        // signal finds them in the pipe already.
        WaitForQueuedLines(kLastLinesPatience);
        if (void (*const endNow)(int) = g_endNow; endNow != nullptr) {
            endNow(ConsoleStopExitStatus(stop));
            return TRUE;
        }
        ::ExitProcess(static_cast<UINT>(ConsoleStopExitStatus(stop)));
    }
    ConsoleStop none = ConsoleStop::kNone;
    g_received.compare_exchange_strong(none, stop);
    ::SetEvent(StopEvent());
    if (stop == ConsoleStop::kTerminate) {
        // The system ends the program once this returns: the loop's command must have its say
        // (its summary) first, and its ExitProcess ends this thread too.
        if (void (*const hold)() = g_holdUntilEnd; hold != nullptr) {
            hold();
        } else {
            ::Sleep(INFINITE);
        }
    }
    return TRUE;
}

void SetConsoleEndingForTests(ConsoleEnding ending) {
    g_endNow = ending.endNow;
    g_holdUntilEnd = ending.holdUntilEnd;
}
