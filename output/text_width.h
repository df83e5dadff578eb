// How many columns a text takes on a terminal, so that tables line up whatever the names hold.
#pragma once

#include <cstddef>
#include <string_view>

// Columns of UTF-8 `text` in a monospaced font: an East Asian wide or fullwidth character counts
// two, a combining mark or a zero-width character none, every other character one. A byte that
// begins no well-formed sequence counts one, as a terminal shows it as one replacement mark. The
// same on every machine: it depends neither on the locale nor on the C library's tables.
std::size_t DisplayWidth(std::string_view text);
