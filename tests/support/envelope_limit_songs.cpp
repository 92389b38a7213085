#include "envelope_limit_songs.h"

#include <cstdint>

#include "random_song.h"

namespace tonequill::testing {
namespace {

// At 120 beats a minute and 480 ticks a quarter, a frame is 16 ticks.
constexpr int32_t kFrame = 16;

TrackBuilder conductor(const std::string& title) {
    TrackBuilder track;
    track.name(0, title).tempo(0, 500000);
    return track;
}

// One note of `frames` frames bent by `bendAt(frame)` (0..16383) every frame
// up to `moving`, then held where it got to.
template <typename BendAt>
void bentNote(TrackBuilder& track, int32_t start, int32_t frames, int32_t moving, BendAt bendAt) {
    for (int32_t f = 0; f < moving; ++f) track.pitchBend(start + f * kFrame, 0, bendAt(f));
    track.note(start, start + frames * kFrame, 0, 60, 100);
    track.pitchBend(start + frames * kFrame, 0, 8192);
}

std::vector<uint8_t> song(const std::string& title, const TrackBuilder& lead) {
    return buildMidi({conductor(title), lead}, 480);
}

}  // namespace

std::vector<EnvelopeLimitSong> envelopeLimitSongs() {
    std::vector<EnvelopeLimitSong> songs;
    {
        // Bent up a semitone at its start and held: one value for 400 frames.
        TrackBuilder lead;
        bentNote(lead, 0, 400, 1, [](int32_t) { return 12288; });
        songs.push_back({"long_hold.mid", song("Long hold", lead)});
    }
    {
        // A new bend every frame for 400 frames, never repeating.
        TrackBuilder lead;
        Random random(34);
        bentNote(lead, 0, 400, 400, [&](int32_t) { return random.between(4096, 12288); });
        songs.push_back({"long_bend.mid", song("Long bend", lead)});
    }
    {
        // A wobble over 80 frames, a new value every frame, then held for
        // 200: the wobble alone passes 62 bytes.
        TrackBuilder lead;
        bentNote(lead, 0, 280, 80, [](int32_t f) { return 8192 + ((f * 13) % 29) * 100; });
        songs.push_back({"late_loop.mid", song("Late loop", lead)});
    }
    {
        // Forty notes, each with a slide of its own over 100 frames.
        TrackBuilder lead;
        for (int32_t n = 0; n < 40; ++n) {
            const int32_t start = n * 120 * kFrame;
            bentNote(lead, start, 110, 100, [n](int32_t f) { return 8192 + ((f * (n + 3)) % 61) * 60; });
        }
        songs.push_back({"many_bends.mid", song("Many bends", lead)});
    }
    {
        // A note under the vibrato of [EmoMap] key 64.
        TrackBuilder lead;
        lead.controller(0, 0, 1, 64).note(0, 480 * 8, 0, 60, 100);
        songs.push_back({"big_vibrato.mid", song("Big vibrato", lead)});
    }
    return songs;
}

std::string envelopeLimitMapping() {
    std::string values;
    for (int32_t i = 0; i < 300; ++i) values.append(i ? "," : "").append(std::to_string((i * 37) % 41 - 20));
    return std::string("[EmoMap]\n64{").append(values).append("}\n");
}

void writeEnvelopeLimitSongs(const std::string& dir) {
    for (const EnvelopeLimitSong& s : envelopeLimitSongs()) writeBytes(dir + "/" + s.name, s.bytes);
    writeText(dir + "/tve.txt", envelopeLimitMapping());
}

}  // namespace tonequill::testing
