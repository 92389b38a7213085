#include "mml/song_size.h"

#include <gtest/gtest.h>

#include <string>

namespace tonequill {
namespace {

// A document with a few definitions (used or not) and one song block; the
// sizes below are what the driver's compiler printed for each.
std::string documentWith(const std::string& dpcm, const std::string& blocks, const std::string& song) {
    return "#Title \"x\"\n#Code \"nsd_all2.bin\"\n#BGM 1\n#SE 0\n#timebase 48\n#External %0\n#Bank\nDPCM{\n" + dpcm +
           "}\n#OffsetEv 100000\n#OffsetEm 200000\n#OffsetEn 300000\n#OffsetE@ 400000\n"
           "E(100000){15 R 0}\t// PC  1\tVel  15\nE(100001){12 R 0}\nE(200000){1 2 3}\nE(300000){1 2 3}\n"
           "E(400001){2}\nE(400002){1}\n" +
           blocks + "\nBGM(0){\n" + song + "\n}\n";
}

TEST(SongSize, CountsAsTheDriversCompilerDoes) {
    struct Case {
        const char* song;
        int64_t bytes;
    };
    const Case cases[] = {
        {"TR1", 16},  // header, track table and one DPCM entry; an empty track costs nothing
        {"TR29", 72},  // the track table reaches the highest track named
        {"t120\nTR1\n", 19},
        {"TR1 c4", 19},
        {"TR1 c4\nTR2\nTR3 c4", 26},  // each track with commands ends with a byte
        {"TR4 o4", 23},               // a dropped command still gives the track its end
        {"TR4 o5", 24},
        {"TR1 c4^8 r8", 23},
        {"TR1 o4c8o4c8 >c8 <c8", 27},  // an octave in force is dropped, > and < are not
        {"TR1 E@1E@1c8", 25},          // a switch costs 3 and the envelope it uses, once
        {"TR1 Ev0E@1Ev0c8 Ev1c8", 43},  // E@ leaves Ev as it is
        {"TR1 Em*En*c8", 19},           // nothing to turn off at the start
        {"TR1 Em0c8Em*c8", 32},
        {"TR1 E@1Ev0Em*En*o4c4r4\nd4", 37},
        {"TR1 c4\nTR29 t120", 78},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(measureSongSize(documentWith("", "", c.song)).total, c.bytes) << c.song;
    }
}

TEST(SongSize, CountsSamplesSubsAndLoops) {
    struct Case {
        const char* dpcm;
        const char* blocks;
        const char* song;
        int64_t bytes;      // the compiler's count
        int64_t measured;   // ours: never less
    };
    const Case cases[] = {
        {"\tn38,\t\"dmc/38.dmc\",15,0,64\n", "", "TR5 o4d8", 255, 255},  // 6 bytes for each sample up to 38
        {"\tn1,\t\"dmc/1.dmc\",15,0,64\n\tn2,\t\"dmc/2.dmc\",15,0,64\n", "", "TR5 o1c8", 40, 40},
        {"", "Sub(1){c4}\nSub(2){d4}", "TR1 S1 S1", 26, 26},  // a Sub is stored once; one never called costs nothing
        {"", "Sub(1){c4}", "TR1 [S1 c4]3", 30, 30},
        {"", "", "TR1 [c8]2c8", 26, 26},
        // What a Sub or a loop leaves in force is known after it; what is in
        // force at the start of a loop or a Sub is known to the compiler
        // alone, which drops a switch there that this count takes.
        {"", "", "TR1 Ev0c8[Ev0c8]2", 34, 37},
        {"", "Sub(2){Ev1c8}", "TR1 Ev0S2Ev1c8", 41, 41},
    };
    for (const Case& c : cases) {
        const int64_t bytes = measureSongSize(documentWith(c.dpcm, c.blocks, c.song)).total;
        EXPECT_EQ(bytes, c.measured) << c.song;
        EXPECT_GE(bytes, c.bytes) << c.song;
    }
}

TEST(SongSize, GivesEachTrackItsBytes) {
    const SongSize size = measureSongSize(documentWith("", "", "TR1 c4d4\nTR3\nTR4 o5c8\nTR29 t120"));
    ASSERT_EQ(size.tracks.size(), 4u);
    EXPECT_EQ(size.tracks[0].trackNumber, 1);
    EXPECT_EQ(size.tracks[0].bytes, 5);
    EXPECT_EQ(size.tracks[1].bytes, 0);
    EXPECT_EQ(size.tracks[2].bytes, 4);
    EXPECT_EQ(size.tracks[3].bytes, 3);
    EXPECT_EQ(size.fixed, 4 + 2 + 2 + 58 + 6);
    EXPECT_EQ(size.total, size.fixed + 12);
}

TEST(SongSize, EnvelopeBodiesByteForByte) {
    struct Case {
        const char* body;
        int64_t bytes;
    };
    // The driver's own byte layouts, read from its compiler's output.
    const Case cases[] = {
        {"L 5", 3},       {"L 5 5", 4},        {"L 5 D0", 4},   {"L 5 D15", 4},
        {"L 5 D16", 5},   {"L 5 D255", 19},    {"15 R 0", 5},   {"L 15 R L 0", 5},
        {" 5 5 5 4 D17 3 L 64 -64 127 -1 R 2 L 1 ", 15},
    };
    for (const Case& c : cases) EXPECT_EQ(envelopeBodyBytes(c.body), c.bytes) << c.body;
}

}  // namespace
}  // namespace tonequill
