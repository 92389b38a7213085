#include "mml/tempo_track.h"

#include "mml/mml_ticks.h"
#include "mml/length_speller.h"
#include "mml/text_sink.h"
#include "driver/driver_rules.h"

namespace tonequill {
namespace {

constexpr int64_t kTempoTrack = 29;

}  // namespace

int32_t scaledTicks(int32_t tick, double tickScale) { return mmlTick(tick, tickScale, kTempoTrack); }

std::string tempoTrackText(const PreparedSong& song, std::ostream& log) {
    log << "[TR29] build start\n";
    TextSink text(nullptr);
    text.append("TR29\n");
    const LengthSpeller lengths(song.lengthTable, log);
    int32_t previous = 0;
    for (const TempoEvent& entry : song.tempoEvents) {
        const int32_t place = scaledTicks(entry.tick, song.tickScale);
        log << "[TR29] tempo change tick=" << entry.tick << " -> scaled=" << place << "\n";
        if (place > previous) {
            // Both places lie in 0..INT32_MAX here, so the difference fits.
            lengths.append(text, place - previous, true);
            previous = place;
        }
        // A tempo beyond what the driver plays is written as the nearest it
        // does (preparation chose the timebase so that only those change).
        const int32_t bpm = driver::nearestTempo(beatsPerMinute(entry.usPerQuarter), song.timebase);
        text.append('t');
        text.number(bpm);
        log << "[TR29] tempo=" << bpm << "\n";
    }
    text.append("\n\n");
    log << "[TR29] build end\n";
    return text.take();
}

}  // namespace tonequill
