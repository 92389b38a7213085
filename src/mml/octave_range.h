#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/channel_layout.h"
#include "common/prepared_song.h"

namespace tonequill {

// The octave a note is written in by its track's pitch rule, kept inside the
// octaves the driver takes: a pitched note beyond them moves by whole
// octaves to the nearest one it takes (`moved`). The sample track's octave
// is never moved: above "o8" it is reached with ">".
struct WrittenOctave {
    int32_t octave = 0;
    bool moved = false;
};
WrittenOctave writtenOctave(int32_t note, PitchRule rule);

// A track with notes that its pitch rule puts outside the driver's octaves.
struct OctaveMoves {
    int32_t outputIndex = 0;
    int32_t notes = 0;  // notes written in another octave than the rule gives
};

// Per output track in order, the notes whose pitch is written (they last at
// least one MML tick) in a moved octave; tracks without such notes are left out.
std::vector<OctaveMoves> octaveMoves(const PreparedSong& song);

// `[WRITE] warning: TR1: 3 notes lie outside the driver's octaves 1 to 8
// and are written whole octaves up or down, in the nearest octave it plays`
// (without "\n").
std::string octaveMovesHintLine(const OctaveMoves& moves);

}  // namespace tonequill
