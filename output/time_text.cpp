#include "output/time_text.h"

#include <cstdio>
#include <ctime>

namespace {

enum class Zone { kUtc, kLocal };

std::tm Parts(std::chrono::system_clock::time_point time, Zone zone) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
#ifdef _WIN32
    if (zone == Zone::kUtc) {
        ::gmtime_s(&parts, &seconds);
    } else {
        ::localtime_s(&parts, &seconds);
    }
#else
    if (zone == Zone::kUtc) {
        ::gmtime_r(&seconds, &parts);
    } else {
        ::localtime_r(&seconds, &parts);
    }
#endif
    return parts;
}

int Milliseconds(std::chrono::system_clock::time_point time) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000);
}

}  // namespace

std::string IsoTime(std::chrono::system_clock::time_point time) {
    const std::tm parts = Parts(time, Zone::kUtc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, Milliseconds(time));
    return text;
}

std::string ClockTime(std::chrono::system_clock::time_point time) {
    const std::tm parts = Parts(time, Zone::kLocal);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::string ClockTimeMillis(std::chrono::system_clock::time_point time) {
    const std::tm parts = Parts(time, Zone::kLocal);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", parts.tm_hour, parts.tm_min, parts.tm_sec,
                  Milliseconds(time));
    return text;
}
