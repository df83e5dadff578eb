// Which of a unit's extras a reply carries, in which order, and their bytes. Named options go
// when the client's option 55 asks for them, or when it sends none (66 and 67 only when asked
// for: siaddr and file already carry them); raw options always. In the order of the client's
// option 55 where it gives one, then the rest in the order they were given. Chosen per request
// without allocating.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "commission/dhcp_options.h"
#include "commission/unit_settings.h"

struct ChosenOptions {
    std::array<std::uint8_t, 256> tags{};
    std::size_t count = 0;

    std::span<const std::uint8_t> Tags() const { return {tags.data(), count}; }
};

// For a DHCP request with this option 55 (none: it sent none).
ChosenOptions ChooseOptions(const UnitExtras& extras, std::optional<std::span<const std::uint8_t>> asked);

// Room for the longest value an option of a unit's extras has.
using OptionValueBuffer = std::array<std::uint8_t, 255>;
// Option `tag`'s value for this unit: the raw option's bytes when one has the tag, else the named
// one's; empty when it has neither.
std::span<const std::uint8_t> OptionValue(const UnitExtras& extras, std::uint8_t tag, OptionValueBuffer& buffer);

// Appends the chosen options, each only when it and `keep` bytes more still fit.
void AppendExtras(DhcpOptionAppender& options, const UnitExtras& extras, const ChosenOptions& chosen,
                  std::size_t keep);

// The most bytes the unit's extras take in a reply, with each option's tag and length.
std::size_t ExtrasReplyBytes(const UnitExtras& extras);
// How many bytes the unit's extras leave a 576-byte DHCPACK short, with room kept for a relay's
// 64-byte option 82: 0 when they fit.
std::size_t ExtrasBytesOver(const UnitExtras& extras);
