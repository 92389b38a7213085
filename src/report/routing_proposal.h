#pragma once

#include <cstdint>
#include <vector>

#include "common/prepared_song.h"
#include "report/song_report.h"

namespace tonequill {

// Where one source track goes now and where the proposal sends it.
struct ProposedRoute {
    int32_t sourceTrack = 0;
    int32_t current = 0;   // output index now
    int32_t proposed = 0;  // output index proposed
    bool drums = false;    // most of its notes are on MIDI channel 10
};

// One whole routing for the song's tracks with notes, in source-track order:
// drums to the noise track TR4 (or the sample track TR5, where they are
// already), the lowest pitched part to the triangle TR3, the other pitched
// parts to the pulses TR1 and TR2, then to the tracks of the expansion chips
// the song already uses, in order. A part left without a free track stays
// where it is, unless that is TR4 or TR5: it then shares a pulse.
std::vector<ProposedRoute> proposeRouting(const PreparedSong& song, const SongReport& report);

}  // namespace tonequill
