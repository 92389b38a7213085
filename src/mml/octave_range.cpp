/*
 * Gives the octave in which a note is written under its track's pitch rule, and keeps it inside
 * the driver's octaves for every rule except absolutePlusOne. It counts, for each output track,
 * the notes whose octave had to move, and builds the warning line for such a track. Tracks under
 * the noise or absolute rules are skipped. Notes that last no MML tick, or that lie outside 32
 * bits, are not counted.
 */
#include "mml/octave_range.h"

#include <algorithm>

#include "driver/driver_rules.h"

namespace tonequill {
namespace {

// Integer division by 12 gives the octave. Note 60, for example, gives 6 under the plus-one rules,
// 5 under octavePlain and 4 otherwise.
int32_t ruleOctave(int32_t note, PitchRule rule) {
    switch (rule) {
        case PitchRule::absolutePlusOne:
        case PitchRule::octavePlusOne: return note / 12 + 1;
        case PitchRule::octavePlain: return note / 12;
        case PitchRule::octaveMinusOne:
        // octaveMinusOne and noiseC fall through to the shared `note / 12 - 1`.
        case PitchRule::noiseC: break;
    }
    return note / 12 - 1;
}

// The MML tick of a MIDI tick as the track writer places it, or false when
// it lies beyond 32 bits (the writer stops there with its own error).
bool placed(int32_t midiTick, double tickScale, int64_t& tick) {
    // Adding 0.5 before truncating rounds a non-negative place to the nearest tick. The negated
    // range test also rejects NaN, and it admits exactly the values that truncate into int32.
    const double place = static_cast<double>(midiTick) * tickScale + 0.5;
    if (!(place > -2147483649.0 && place < 2147483648.0)) return false;
    tick = static_cast<int64_t>(place);
    return true;
}

}  // namespace

WrittenOctave writtenOctave(int32_t note, PitchRule rule) {
    const int32_t octave = ruleOctave(note, rule);
    // The absolute rule's octave is taken as it is and is never marked moved.
    if (rule == PitchRule::absolutePlusOne) return {octave, false};
    // An octave outside the range is pulled to the nearer end. One above kHighestOctave, for
    // example, becomes kHighestOctave and is marked moved.
    const int32_t kept = std::clamp(octave, driver::kLowestOctave, driver::kHighestOctave);
    return {kept, kept != octave};
}

std::vector<OctaveMoves> octaveMoves(const PreparedSong& song) {
    std::vector<OctaveMoves> found;
    // The loop stops at whichever is smaller, the note lists or the output track count.
    for (std::size_t i = 0; i < song.trackNotes.size() && static_cast<int64_t>(i) < song.outputTrackCount; ++i) {
        const PitchRule rule = channelLayout(static_cast<int32_t>(i)).pitch;
        if (rule == PitchRule::noiseC || rule == PitchRule::absolutePlusOne) continue;
        int32_t count = 0;
        for (int32_t position : song.trackNotes[i]) {
            // Positions that index no note are ignored.
            if (position < 0 || static_cast<std::size_t>(position) >= song.notes.size()) continue;
            const PreparedNote& note = song.notes[static_cast<std::size_t>(position)];
            int64_t start = 0;
            int64_t end = 0;
            if (!placed(note.startTick, song.tickScale, start) || !placed(note.endTick, song.tickScale, end)) continue;
            // `end > start` keeps only the notes that span at least one MML tick, since only those
            // have their pitch written.
            if (end > start && writtenOctave(note.note, rule).moved) ++count;
        }
        if (count > 0) found.push_back(OctaveMoves{static_cast<int32_t>(i), count});
    }
    return found;
}

std::string octaveMovesHintLine(const OctaveMoves& moves) {
    // The track number is 1-based, and it is widened before adding so that the addition cannot
    // overflow. The wording switches between singular and plural by the count.
    return "[WRITE] warning: TR" + std::to_string(int64_t{moves.outputIndex} + 1) + ": " +
           std::to_string(moves.notes) + (moves.notes == 1 ? " note lies" : " notes lie") +
           " outside the driver's octaves " + std::to_string(driver::kLowestOctave) + " to " +
           std::to_string(driver::kHighestOctave) + (moves.notes == 1 ? " and is" : " and are") +
           " written whole octaves up or down, in the nearest octave it plays";
}

}  // namespace tonequill
