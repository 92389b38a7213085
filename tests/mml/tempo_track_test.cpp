/*
 * Checks the tempo track, TR29, which tempoTrackText builds from a song's tempo list. Each entry
 * becomes a t command, the gaps between entries become rests, and each step is logged.
 * scaledTicks, which places a MIDI tick on the MML grid, is tested on its own for its rounding and
 * for the error it raises when the result leaves the 32-bit range.
 */
#include "mml/tempo_track.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "common/conversion_error.h"
#include "prep/timing.h"
#include "song_fixture.h"

namespace tonequill {
namespace {

using testing::makeSong;
using testing::TestSong;

// A song whose tempo list is `tempos`, at the timebase preparation chooses
// for them (48 unless a tempo needs a coarser one).
TestSong songWithTempos(std::vector<TempoEvent> tempos, int32_t tpqn = 480) {
    // The timebase comes from chooseTimebase with these same tempos, so the song matches what
    // preparation would make of them instead of a fixed grid.
    const int32_t timebase = chooseTimebase(120, tempos);
    TestSong song = makeSong(1, timebase, tpqn);
    song.tempoEvents = std::move(tempos);
    return song;
}

TEST(TempoTrack, WritesEveryTempoWithUnbrokenRests) {
    struct Case {
        const char* what;
        std::vector<TempoEvent> tempos;
        const char* text;
    };
    // Worked at 0.1 MML tick per MIDI tick: tick 4800 scales to 480, written as r1^1^2 (192 + 192
    // + 96) with no cut at bar lines. 960000 microseconds per quarter gives 62.5, rounded up to
    // t63. Two entries at tick 960 are written back to back with no rest between them.
    const Case cases[] = {
        {"the default tempo alone", {{0, 500000.0}}, "TR29\nt120\n\n"},
        {"two entries at one place", {{0, 500000.0}, {960, 600000.0}, {960, 400000.0}}, "TR29\nt120r2t100t150\n\n"},
        {"rests are not cut at bar lines", {{0, 500000.0}, {4800, 250000.0}}, "TR29\nt120r1^1^2t240\n\n"},
        {"tempos round half up", {{0, 960000.0}, {480, 461538.0}}, "TR29\nt63r4t130\n\n"},
        {"a first entry after tick 0 starts with a rest", {{480, 500000.0}}, "TR29\nr4t120\n\n"},
        {"a tempo past the fastest is written as the fastest", {{0, 500000.0}, {480, 100000.0}}, "TR29\nt120r4t511\n\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream log;
        EXPECT_EQ(tempoTrackText(songWithTempos(c.tempos), log), c.text) << c.what;
    }
}

TEST(TempoTrack, TempoChangesLandWithTheNotesOfTheirTick) {
    // Measured in real time at the starting tempo, the change at 3840 would
    // sit at 576; on the note grid it sits at 384, where its notes start.
    std::ostringstream log;
    const TestSong song = songWithTempos({{0, 500000.0}, {1920, 1000000.0}, {3840, 500000.0}});
    EXPECT_EQ(tempoTrackText(song, log), "TR29\nt120r1t60r1t120\n\n");
    EXPECT_EQ(log.str(),
              "[TR29] build start\n"
              "[TR29] tempo change tick=0 -> scaled=0\n[TR29] tempo=120\n"
              "[TR29] tempo change tick=1920 -> scaled=192\n[TR29] tempo=60\n"
              "[TR29] tempo change tick=3840 -> scaled=384\n[TR29] tempo=120\n"
              "[TR29] build end\n");
}

// The result rounds half up. 4 x 0.1 + 0.5 = 0.9 gives 0, and 5 x 0.1 + 0.5 = 1.0 gives 1.
// 44739242 x 48 = 2147483616 still fits in 32 bits.
TEST(ScaledTicks, PlacesLikeANoteStart) {
    EXPECT_EQ(scaledTicks(0, 0.1), 0);
    EXPECT_EQ(scaledTicks(4, 0.1), 0);
    EXPECT_EQ(scaledTicks(5, 0.1), 1);
    EXPECT_EQ(scaledTicks(1920, 0.1), 192);
    EXPECT_EQ(scaledTicks(7, 0.05), 0);
    EXPECT_EQ(scaledTicks(44739242, 48.0), 2147483616);
}

// 44739243 x 48 = 2147483664 passes 2147483647, so a ConversionError names the track, the tick and
// the scale. tempoTrackText lets the same error out for an entry placed far enough along.
TEST(ScaledTicks, StopsWhenThePlaceDoesNotFitIn32Bits) {
    try {
        scaledTicks(44739243, 48.0);
        ADD_FAILURE() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "TR29: MIDI tick 44739243 gives an MML tick beyond the 32-bit range (tick scale 48)");
    }
    std::ostringstream log;
    const TestSong song = songWithTempos({{0, 500000.0}, {2000000000, 400000.0}}, 1);
    EXPECT_THROW(tempoTrackText(song, log), ConversionError);
}

}  // namespace
}  // namespace tonequill
