/*
 * Builds long multi-track test songs with TrackBuilder and buildMidi, and writes each into its own
 * directory beside a shared mapping file. loopTune repeats a four-bar chord cycle with fills, an
 * octave shift and vibrato. humanisedDrums jitters timing, length and velocity with a seeded
 * generator, so the same seed always gives the same bytes.
 */
#include "long_songs.h"

#include <filesystem>

#include "midi_builder.h"

namespace tonequill::testing {
namespace {

// Also passed to buildMidi as the division.
constexpr int32_t kQuarter = 480;
// A 4/4 bar of 1920 ticks.
constexpr int32_t kBar = 4 * kQuarter;

// A small generator of our own, so the songs are the same everywhere.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        // Unsigned overflow gives the modulo-2^32 step of a linear congruential generator.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat on short cycles, so they are dropped.
        return state >> 8;
    }
    // `n` must be positive.
    int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }
};

TrackBuilder conductor() {
    TrackBuilder track;
    // 500000 microseconds per quarter note is 120 beats a minute.
    track.name(0, "Long tune").tempo(0, 500000);
    return track;
}

}  // namespace

// Written unchanged as tve.txt beside every song.
const char* const kLongSongMapping =
    "[E@Map]\n"
    "1{2}\n"
    "34{1}\n"
    "[EvMap]\n"
    "1{15,14,13,12,L,11,R,6}\n"
    "34{15,D,4,12,10,R,4,0}\n"
    "1036{15,12,9,R,0}\n"
    "1038{14,10,6,R,0}\n"
    "1042{9,6,R,0}\n"
    "[EnMap]\n"
    "1036{4,2,0}\n"
    "1038{2,0}\n"
    "1042{0}\n"
    "[EmoMap]\n"
    "64{0,D,10,L,1,2,1,0,-1,-2,-1,0}\n"
    "[ApMap]\n"
    "1{L,U1}\n";

std::vector<uint8_t> loopTune(int32_t bars) {
    static const int kMelody[4][8] = {{72, 74, 76, 79, 76, 74, 72, 67},
                                      {69, 72, 74, 76, 74, 72, 69, 67},
                                      {65, 69, 72, 74, 72, 69, 65, 64},
                                      {67, 71, 74, 79, 77, 74, 71, 67}};
    static const int kFill[8] = {79, 77, 76, 74, 72, 71, 69, 67};
    static const int kBass[4] = {36, 33, 29, 31};
    static const int kChord[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    TrackBuilder lead;
    TrackBuilder bass;
    TrackBuilder pad;
    TrackBuilder drums;
    TrackBuilder samples;
    lead.name(0, "trx1 lead").program(0, 0, 0);
    bass.name(0, "trx2 bass").program(0, 1, 33);
    pad.name(0, "trx3 pad").program(0, 2, 0);
    drums.name(0, "trx4 drums");
    samples.name(0, "trx5 hits");
    for (int32_t bar = 0; bar < bars; ++bar) {
        const int32_t at = bar * kBar;
        // Chord, bass and melody follow a four-bar cycle.
        const int phrase = bar % 4;
        // Bars 32 to 63, 96 to 127 and so on play the melody an octave higher; for example, bar 40
        // gives 40/32 = 1, so +12.
        const int octave = (bar / 32) % 2 == 1 ? 12 : 0;
        // Bars 7, 15, 23 and so on are fill bars.
        const bool fill = bar % 8 == 7;
        // Vibrato on the second half of every other bar.
        lead.controller(at, 0, 1, 0);
        // Controller 1 is reset to 0 at every bar start, so the vibrato never carries over into
        // the next bar.
        if (bar % 2 == 1) lead.controller(at + 2 * kQuarter, 0, 1, 80);
        for (int i = 0; i < 8; ++i) {
            const int note = (fill ? kFill[i] : kMelody[phrase][i]) + octave;
            const int32_t start = at + i * kQuarter / 2;
            // The last eighth of the phrase is held into the next bar.
            const int32_t end = phrase == 3 && i == 7 && !fill ? start + kQuarter : start + kQuarter / 2 - 30;
            lead.note(start, end, 0, note, i % 2 == 0 ? 110 : 90);
        }
        for (int i = 0; i < 4; ++i) {
            // On channel 1, the fourth beat goes up 7 semitones.
            bass.note(at + i * kQuarter, at + i * kQuarter + 400, 1, kBass[phrase] + (i == 3 ? 7 : 0), 100);
        }
        for (int n : kChord[phrase]) pad.note(at, at + kBar, 2, n, 80);
        for (int i = 0; i < 16; ++i) {
            const int32_t start = at + i * kQuarter / 4;
            // Kick on steps 0 and 8, snare on 4 and 12, hi-hat elsewhere. In a fill bar, steps 12
            // to 15 become snares at velocity 127.
            const int note = i % 8 == 0 ? 36 : i % 8 == 4 ? 38 : 42;
            const int velocity = fill && i >= 12 ? 127 : i % 4 == 0 ? 120 : 70;
            drums.note(start, start + 60, 9, fill && i >= 12 ? 38 : note, velocity);
        }
        // A second channel-9 track with one hit on beat four, which changes to another note in
        // fill bars.
        samples.note(at + 3 * kQuarter, at + 3 * kQuarter + 240, 9, fill ? 40 : 39, 100);
    }
    return buildMidi({conductor(), lead, bass, pad, drums, samples}, kQuarter);
}

std::vector<uint8_t> humanisedDrums(int32_t bars, uint32_t seed) {
    // A fixed seed makes the jitter repeat exactly from run to run.
    Lcg random{seed};
    TrackBuilder drums;
    TrackBuilder lead;
    drums.name(0, "trx4 drums");
    lead.name(0, "trx1 lead").program(0, 0, 0);
    for (int32_t bar = 0; bar < bars; ++bar) {
        const int32_t at = bar * kBar;
        for (int i = 0; i < 16; ++i) {
            // Each hit lands 0 to 23 ticks late.
            const int32_t start = at + i * kQuarter / 4 + random.below(24);
            const int note = i % 8 == 0 ? 36 : i % 8 == 4 ? 38 : 42;
            // Length 40 to 79 ticks, velocity 40 to 127.
            drums.note(start, start + 40 + random.below(40), 9, note, 40 + random.below(88));
        }
        for (int i = 0; i < 8; ++i) {
            const int32_t start = at + i * kQuarter / 2 + random.below(20);
            // Pitch 60 to 83, velocity 60 to 119.
            lead.note(start, start + 150 + random.below(60), 0, 60 + random.below(24), 60 + random.below(60));
        }
    }
    return buildMidi({conductor(), lead, drums}, kQuarter);
}

void writeLongSongs(const std::string& outDir) {
    auto song = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        // Each song gets a subdirectory of its own name, and create_directories also creates
        // `outDir` if it is missing.
        const std::filesystem::path dir = std::filesystem::path(outDir) / name;
        std::filesystem::create_directories(dir);
        writeBytes((dir / "song.mid").string(), bytes);
        writeText((dir / "tve.txt").string(), kLongSongMapping);
    };
    // A long and a short version of the same tune.
    song("loop-tune", loopTune(608));
    song("loop-tune-short", loopTune(128));
    song("humanised-drums", humanisedDrums(400, 7));
}

}  // namespace tonequill::testing
