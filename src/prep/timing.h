#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/prepared_song.h"
#include "midi/midi_file.h"

namespace tonequill {

// True when the file has more than one track and track 0 sounds no note:
// that track then only conducts (tempo, names) and is no source track.
bool hasConductorTrack(const MidiFile& file);

// Starting tempo in BPM, from the first Set Tempo event of any track
// (rounded half up), or 120 when there is none.
int32_t startingBpm(const MidiFile& file);

// MML ticks per quarter note for a starting tempo: 48, 24 or 12, keeping
// timebase x BPM in the driver's range.
int32_t chooseTimebase(int32_t initialBpm);

// The timebase for every tempo the document writes: the starting tempo and
// each entry of the tempo track. The first of 48, 24, 12 that writes them
// all; when none does (a tempo above the driver's fastest), 12. Where the
// starting tempo's own choice writes them all, that is the choice.
int32_t chooseTimebase(int32_t initialBpm, const std::vector<TempoEvent>& tempoEvents);

// The tempos the chosen timebase cannot write, each with the tempo written
// instead (the nearest it can): the starting tempo at tick 0 when it is one,
// then the tempo track's entries in order.
std::vector<TempoClamp> clampedTempos(int32_t initialBpm, const std::vector<TempoEvent>& tempoEvents,
                                      int32_t timebase);

// `[TEMPO] warning: bar 9, beat 1: tempo 600 BPM is faster than the driver
// plays (511 at most at timebase 12); written as t511` (without "\n");
// `place` names the bar and beat of the clamp's tick.
std::string tempoClampHintLine(const TempoClamp& clamp, const std::string& place, int32_t timebase);

}  // namespace tonequill
