// The text form of a hardware address: shown as six upper-case hex pairs joined by colons, and
// read back from six pairs in either case, as the parameters dialog and the units file take it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string HardwareAddressText(const std::uint8_t* address);

// 0 to 15 for a hexadecimal digit into `value`, and 0; -1 for any other character.
int HexDigit(char digit, std::uint8_t* value);

// Six pairs of hexadecimal digits joined by colons into the six bytes at `address`, written as
// they are read; -1 (with the bytes read so far written) for any other text.
int ColonHardwareAddressValue(std::string_view text, std::uint8_t* address);
