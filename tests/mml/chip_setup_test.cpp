#include <gtest/gtest.h>

#include <string>

#include "mml/chip_setup.h"
#include "mml/octave_range.h"
#include "song_fixture.h"

namespace tonequill::testing {
namespace {

// The N163 channel count covers the highest channel with notes and is a power
// of two, so that channels x wave length stays 32 samples: the written pitch.
TEST(ChipSetUp, N163ChannelCountAndWaveKeepTheWrittenPitch) {
    struct Case {
        int highestChannel;
        std::string setUp;
    };
    const Case cases[] = {{1, " NC1 @N0,0 @NS0,32"}, {2, " NC2 @N0,0 @NS0,16"}, {3, " NC4 @N0,0 @NS0,8"},
                          {4, " NC4 @N0,0 @NS0,8"},  {5, " NC8 @N0,0 @NS0,4"},  {8, " NC8 @N0,0 @NS0,4"}};
    for (const Case& c : cases) {
        TestSong song = makeSong(25);
        const int32_t index = 16 + c.highestChannel;  // TR18 is channel 1
        addNote(song, index, makeNote(69, 0, 48));
        addNote(song, 17, makeNote(60, 0, 48));  // channel 1 as well
        const int32_t channels = n163ChannelCount(song);
        EXPECT_EQ(trackSetUp(song, index, channels), c.setUp) << c.highestChannel;
        if (c.highestChannel > 2) {
            EXPECT_EQ(trackSetUp(song, 18, channels), "") << "an empty N163 track gets nothing";
        }
        const std::string waves = chipWaveDefinitions(song);
        int values = 0;
        for (char ch : waves.substr(0, waves.find('}'))) values += ch == ' ' ? 1 : 0;
        EXPECT_EQ(values + 1, 32 / channels) << waves;
    }
    EXPECT_EQ(chipWaveDefinitions(makeSong(28)), "");
}

// Pitched notes move by whole octaves into 1..8; the sample track keeps its
// octave (reached with ">" above o8); the noise track has none.
TEST(ChipSetUp, WrittenOctavesStayWithinTheDriversRange) {
    struct Case {
        int note;
        PitchRule rule;
        int octave;
        bool moved;
    };
    const Case cases[] = {
        {0, PitchRule::octaveMinusOne, 1, true},    {23, PitchRule::octaveMinusOne, 1, true},
        {24, PitchRule::octaveMinusOne, 1, false},  {119, PitchRule::octaveMinusOne, 8, false},
        {120, PitchRule::octaveMinusOne, 8, true},  {11, PitchRule::octavePlain, 1, true},
        {108, PitchRule::octavePlain, 8, true},     {95, PitchRule::octavePlusOne, 8, false},
        {96, PitchRule::octavePlusOne, 8, true},    {127, PitchRule::absolutePlusOne, 11, false},
        {0, PitchRule::absolutePlusOne, 1, false},
    };
    for (const Case& c : cases) {
        const WrittenOctave w = writtenOctave(c.note, c.rule);
        EXPECT_EQ(w.octave, c.octave) << c.note;
        EXPECT_EQ(w.moved, c.moved) << c.note;
    }
}

}  // namespace
}  // namespace tonequill::testing
