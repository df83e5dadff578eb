// The listed unit an unlisted hardware address heard may have been meant to be: one whose label
// was misread or mistyped by one hex digit, or by two adjacent digits swapped (SimilarHardware).
#pragma once

#include <cstdint>
#include <span>

#include "commission/unit_index.h"
#include "commission/unit_progress.h"

// The position of a listed unit that never asked and whose hardware address is similar to
// `heard`, or -1. Each similar address is looked up (under 200 of them), so that a list of
// 10,000 units costs no pass over it for each unlisted address shown.
int FindNearListed(const UnitIndex& byKey, std::span<const UnitProgress> progress, const std::uint8_t* heard);
