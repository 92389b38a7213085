#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/bend_list.h"
#include "common/channel_events.h"
#include "common/chord_intervals.h"
#include "common/tempo_event.h"
#include "platform/bulk_memory.h"

namespace tonequill {

struct PreparedNote {
    int32_t note = 0;     // for a chord, its lowest member
    int32_t channel = 0;
    int32_t track = 0;    // raw track index in a raw note; source track index later
    int32_t startTick = 0;
    int32_t endTick = 0;  // exclusive
    int32_t velocity = 0; // for a chord, the highest of its members
    int32_t program = 0;
    bool isChord = false;
    ChordIntervals chordIntervals;  // distinct member notes minus the lowest, ascending
};

struct LengthEntry {
    int32_t ticks = 0;  // MML ticks
    std::string token;
};

// Where track order most likely sends a source track elsewhere than its
// musician meant, and where it would better go.
enum class RouteHintKind {
    drumsOffNoise,     // notes on MIDI channel 10, the drum channel, off the noise track TR4
    pitchedOnNoise,    // pitched notes on TR4, where they play as noise
    pitchedOnSamples,  // pitched notes on TR5, where each plays a sample
    pastLastTrack,     // past TR28, the last output track: the song cannot be converted
};

struct RouteHint {
    RouteHintKind kind = RouteHintKind::drumsOffNoise;
    int32_t sourceTrack = 0;
    int32_t rawTrack = 0;         // counted from 0 in file order, a conductor track included
    int32_t outputIndex = 0;      // where it goes
    int32_t noteCount = 0;        // its notes of the kind the hint is about
    int32_t suggestedIndex = -1;  // where it would better go; -1 when no output track is free
    std::string name;             // the track's name as the file gives it
};

// A [TrMap] entry for a track the song does not have.
struct TrackMapMiss {
    int32_t track = 0;  // as the entry numbers it, from 1 in file order
    int32_t line = 0;   // of the entry in the mapping file
};

// A tempo the driver cannot play at the document's timebase, and the
// nearest one it can, which the document writes instead.
struct TempoClamp {
    int32_t tick = 0;  // MIDI tick of the tempo entry (0 for the starting tempo)
    int32_t bpm = 0;
    int32_t written = 0;
};

struct PreparedSong {
    int32_t tpqn = 0;
    int32_t initialBpm = 0;
    int32_t timebase = 0;
    int32_t wholeNoteTicks = 0;
    int32_t sourceTrackCount = 0;
    int32_t outputTrackCount = 0;
    double tickScale = 1.0;
    std::string title;
    std::vector<int32_t> routing;                       // output index per source track
    BulkList<PreparedNote> notes;                    // final notes, output track 0 first
    std::vector<LengthEntry> lengthTable;               // largest first
    std::vector<BulkList<int32_t>> trackNotes;       // per output track: positions in notes
    std::vector<BulkList<ProgramChange>> programsByTrack;    // per source track
    std::vector<BulkList<ControlChange>> modulationByTrack;  // controller 1, per source track
    std::vector<BulkList<ControlChange>> cc12ByTrack;        // controller 12, per source track
    std::vector<BendList> bendsByTrack;                      // per source track
    std::vector<BulkList<BendRange>> bendRangesByTrack;      // per source track
    std::set<int32_t> dpcmNotes;                        // note numbers placed on TR5
    std::vector<TempoEvent> tempoEvents;                // sorted by tick, never empty
    std::vector<RouteHint> routeHints;                  // by source track
    std::vector<TempoClamp> tempoClamps;                // tempos written as the nearest the driver plays
    std::vector<bool> routeChosen;                      // per source track: by its name or by [TrMap]
    std::vector<int32_t> trackMapLines;                 // per source track: its [TrMap] line, 0 for none
    std::vector<TrackMapMiss> trackMapMisses;           // in the order of their tracks
};

}  // namespace tonequill
