// The text form in which a hardware address is shown: six upper-case hex pairs joined by colons.
#pragma once

#include <cstdint>
#include <string>

std::string HardwareAddressText(const std::uint8_t* address);
