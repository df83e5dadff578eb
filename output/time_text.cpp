#include "output/time_text.h"

#include <ctime>

namespace {

enum class Zone { kUtc, kLocal };

// The broken-down time of a second; the last one asked is kept for each zone, since a busy run
// stamps many lines within the same second.
const std::tm& Parts(std::chrono::system_clock::time_point time, Zone zone) {
    struct Kept {
        bool known = false;
        std::time_t seconds = 0;
        std::tm parts{};
    };
    thread_local Kept kept[2];
    Kept& last = kept[zone == Zone::kUtc ? 0 : 1];
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    if (last.known && last.seconds == seconds) {
        return last.parts;
    }
#ifdef _WIN32
    if (zone == Zone::kUtc) {
        ::gmtime_s(&last.parts, &seconds);
    } else {
        ::localtime_s(&last.parts, &seconds);
    }
#else
    if (zone == Zone::kUtc) {
        ::gmtime_r(&seconds, &last.parts);
    } else {
        ::localtime_r(&seconds, &last.parts);
    }
#endif
    last.known = true;
    last.seconds = seconds;
    return last.parts;
}

int Milliseconds(std::chrono::system_clock::time_point time) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000);
}

// Appends VALUE as DIGITS decimal digits, with leading zeros; written by hand rather than with
// snprintf, since every event line is stamped.
void AppendDigits(std::string& text, int value, int digits) {
    char written[4];
    for (int i = digits - 1; i >= 0; --i) {
        written[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    text.append(written, static_cast<std::size_t>(digits));
}

void AppendClock(std::string& text, const std::tm& parts) {
    AppendDigits(text, parts.tm_hour, 2);
    text += ':';
    AppendDigits(text, parts.tm_min, 2);
    text += ':';
    AppendDigits(text, parts.tm_sec, 2);
}

}  // namespace

std::string IsoTime(std::chrono::system_clock::time_point time) {
    const std::tm& parts = Parts(time, Zone::kUtc);
    std::string text;
    AppendDigits(text, parts.tm_year + 1900, 4);
    text += '-';
    AppendDigits(text, parts.tm_mon + 1, 2);
    text += '-';
    AppendDigits(text, parts.tm_mday, 2);
    text += 'T';
    AppendClock(text, parts);
    text += '.';
    AppendDigits(text, Milliseconds(time), 3);
    text += 'Z';
    return text;
}

std::string ClockTime(std::chrono::system_clock::time_point time) {
    std::string text;
    AppendClock(text, Parts(time, Zone::kLocal));
    return text;
}

std::string ClockTimeMillis(std::chrono::system_clock::time_point time) {
    std::string text;
    AppendClock(text, Parts(time, Zone::kLocal));
    text += '.';
    AppendDigits(text, Milliseconds(time), 3);
    return text;
}
