#pragma once

#include <string>
#include <vector>

#include "midi_builder.h"

namespace tonequill::testing {

// Songs whose envelopes reach past the driver's limits, as the rules write
// them: a note bent and held for 400 frames (a hold past 255), a long bend
// that moves every frame (past 256 bytes), a bend that settles after 80
// frames (its loop past the 64-byte reach), many bent notes, and a note
// under a vibrato of 300 values from the mapping file.
struct EnvelopeLimitSong {
    std::string name;  // file name, "long_hold.mid" and so on
    std::vector<uint8_t> bytes;
};
std::vector<EnvelopeLimitSong> envelopeLimitSongs();

// The mapping file the songs go with: an [EmoMap] entry of 300 values under
// key 64, which the vibrato song selects.
std::string envelopeLimitMapping();

// Writes every song and the mapping file (tve.txt) into `dir`, which exists.
void writeEnvelopeLimitSongs(const std::string& dir);

}  // namespace tonequill::testing
