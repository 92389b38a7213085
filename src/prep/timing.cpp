/*
 * Works out the song's tempo and the MML timebase from a read MIDI file. The starting BPM feeds
 * chooseTimebase, which first tries the timebase the starting tempo alone suggests, then checks
 * that the driver can write every tempo at it. clampedTempos must be given that same timebase to
 * list the tempos that still get rounded. tempoClampHintLine then turns each listed clamp into a
 * warning line.
 */
#include "prep/timing.h"

#include <algorithm>
#include <vector>

#include "driver/driver_rules.h"

namespace tonequill {

bool hasConductorTrack(const MidiFile& file) {
    // A single-track file keeps its only track as a source track.
    if (file.tracks.size() <= 1) return false;
    const BulkList<NoteEvent>& notes = file.tracks[0].notes;
    // Note-offs do not count, and an empty track 0 also conducts.
    return std::none_of(notes.begin(), notes.end(), [](const NoteEvent& e) { return e.on; });
}

int32_t startingBpm(const MidiFile& file) {
    // The first Set Tempo in track order, whatever its tick. The reader
    // refuses a tempo of 0, so there is never a division by it.
    if (file.firstSetTempo == 0) return 120;
    // Rounded half up: 500000 microseconds per quarter gives 120.0 + 0.5, truncated to 120.
    return static_cast<int32_t>(60000000.0 / file.firstSetTempo + 0.5);
}

int32_t chooseTimebase(int32_t initialBpm, const std::vector<TempoEvent>& tempoEvents) {
    const int32_t first = chooseTimebase(initialBpm);
    auto writesAll = [&](int32_t timebase) {
        if (!driver::tempoFits(initialBpm, timebase)) return false;
        return std::all_of(tempoEvents.begin(), tempoEvents.end(), [&](const TempoEvent& t) {
            return driver::tempoFits(beatsPerMinute(t.usPerQuarter), timebase);
        });
    };
    if (writesAll(first)) return first;
    // Only when the starting tempo's own choice fails are the driver's timebases tried, in their
    // listed order.
    for (int32_t timebase : driver::kTimebases) {
        if (writesAll(timebase)) return timebase;
    }
    return driver::kCoarsestTimebase;
}

std::vector<TempoClamp> clampedTempos(int32_t initialBpm, const std::vector<TempoEvent>& tempoEvents,
                                      int32_t timebase) {
    std::vector<TempoClamp> clamps;
    auto add = [&](int32_t tick, int32_t bpm) {
        const int32_t written = driver::nearestTempo(bpm, timebase);
        // A tempo the driver writes as given needs no hint.
        if (written == bpm) return;
        // The starting tempo is usually the first entry too: one hint for both.
        if (!clamps.empty() && clamps.back().tick == tick && clamps.back().bpm == bpm) return;
        clamps.push_back(TempoClamp{tick, bpm, written});
    };
    // The starting tempo is checked at tick 0 before the tempo track, so the clamps come in that
    // order.
    add(0, initialBpm);
    for (const TempoEvent& t : tempoEvents) add(t.tick, beatsPerMinute(t.usPerQuarter));
    return clamps;
}

std::string tempoClampHintLine(const TempoClamp& clamp, const std::string& place, int32_t timebase) {
    // A requested tempo above the written one means the driver's ceiling was hit; otherwise its
    // floor was.
    const bool faster = clamp.bpm > clamp.written;
    return "[TEMPO] warning: " + place + ": tempo " + std::to_string(clamp.bpm) + " BPM is " +
           (faster ? "faster" : "slower") + " than the driver plays (" + std::to_string(clamp.written) +
           (faster ? " at most" : " at least") + " at timebase " + std::to_string(timebase) + "); written as t" +
           std::to_string(clamp.written);
}

int32_t chooseTimebase(int32_t initialBpm) {
    // The product must land in 24..6143. At 120 BPM, 48 x 120 = 5760, so the choice is 48. At 150
    // BPM the product is 7200 at 48 but 3600 at 24, so the choice is 24.
    for (int32_t timebase : {48, 24, 12}) {
        const int64_t product = int64_t{timebase} * initialBpm;
        if (product >= 24 && product < 6144) return timebase;
    }
    // Reached when no product fits, for example a BPM of 0 or below, or one above 511 (12 x 512 =
    // 6144).
    return 12;
}

}  // namespace tonequill
