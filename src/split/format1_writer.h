#pragma once

#include <cstdint>
#include <vector>

#include "split/split_records.h"

namespace tonequill {

// The bytes of a format-1 Standard MIDI File of `tracks` (as splitByChannel
// makes them from `song`), in their order: each track chunk starts with its
// name (when it has one) at tick 0, holds its events at their ticks with
// every status byte written (no running status), and ends with an end of
// track at the song's end. The file is made in room taken once, its exact
// size, and the song's events are read once more to fill it.
std::vector<uint8_t> writeFormat1(const Format0Song& song, const std::vector<SplitTrack>& tracks);

}  // namespace tonequill
