// The times the programs print: UTC to the millisecond for JSON, the local clock for people.
#pragma once

#include <chrono>
#include <string>

// "2026-12-12T13:03:07.259Z".
std::string IsoTime(std::chrono::system_clock::time_point time);
// "14:03:07" in local time.
std::string ClockTime(std::chrono::system_clock::time_point time);
// "14:03:07.259" in local time.
std::string ClockTimeMillis(std::chrono::system_clock::time_point time);
