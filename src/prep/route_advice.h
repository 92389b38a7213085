#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/prepared_song.h"
#include "midi/midi_file.h"
#include "prep/routing.h"

namespace tonequill {

// MIDI channel 10, counted from 0 as the status byte does.
constexpr int32_t kDrumChannel = 9;

// The notes of one source track, drums (channel 10) and pitched (the others).
struct TrackNotes {
    int32_t drums = 0;
    int32_t pitched = 0;
};

// Per source track, its note-ons as the file has them.
std::vector<TrackNotes> countNoteOns(const MidiFile& file, int32_t conductorOffset, int32_t sourceTrackCount);

// The source tracks that track order most likely sends to the wrong output
// track, each with a better one: drums off TR4 go to TR4; pitched tracks on
// TR4 or TR5, and tracks past TR28, go to an output track no track with notes
// uses (one freed by the drums' move included): the pulses and the triangle
// first, then the expansion tracks in order. A track routed by its name or
// by [TrMap] was routed on purpose and is left out, unless it lies past TR28.
std::vector<RouteHint> adviseRouting(const TrackRouting& routing, const std::vector<TrackNotes>& notes,
                                     const MidiFile& file, int32_t conductorOffset);

// The hint line (without "\n"), tracks counted from 1 in file order, as a
// sequencer shows them and as the [TrMap] entry it proposes numbers them:
// `[PREP] warning: track 3 "Drums" has 16 notes on MIDI channel 10 but goes
// to TR1 by track order; ...`. Tracks past TR28 share one line.
std::vector<std::string> routeHintLines(const std::vector<RouteHint>& hints);

// The lines that route as the hints propose, ready to paste into tve.txt:
// "[TrMap]", then "3{4}" and so on; empty when there is nothing to propose.
std::vector<std::string> proposedTrackMap(const std::vector<RouteHint>& hints);

// "3{4}": the [TrMap] entry sending the track at `rawTrack` to `outputIndex`.
std::string trackMapEntry(int32_t rawTrack, int32_t outputIndex);

}  // namespace tonequill
