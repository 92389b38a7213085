// Documents the driver's compiler takes and plays as meant: every tempo
// within the timebase's range, every note within the octaves it takes, and
// every expansion chip set up to sound, through the real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace tonequill::testing {
namespace {

uint32_t us(int bpm) { return static_cast<uint32_t>(60000000 / bpm); }

struct Converted {
    RunResult run;
    std::string document;  // with "\n" line breaks
};

Converted convert(const std::vector<TrackBuilder>& tracks, const std::string& mapping = "") {
    TempDir dir;
    writeBytes(dir.file("song.mid"), buildMidi(tracks, 480));
    writeText(dir.file("tve.txt"), mapping);
    Converted c;
    c.run = runBinary({"song.mid"}, dir.path());
    std::string text = readText(dir.file("song.mml"));
    for (char ch : text) {
        if (ch != '\r') c.document += ch;
    }
    return c;
}

// The text of track TRn up to its closing empty line.
std::string track(const std::string& document, int n) {
    const std::string head = "\nTR" + std::to_string(n);
    const auto at = document.find(head + "\n") != std::string::npos ? document.find(head + "\n") : document.find(head + " ");
    if (at == std::string::npos) return "";
    return document.substr(at + 1, document.find("\n\n", at + 1) - at - 1);
}

std::vector<std::string> warnings(const std::string& log) {
    std::vector<std::string> found;
    for (const std::string& line : linesOf(log)) {
        if (line.find("warning:") != std::string::npos) found.push_back(line);
    }
    return found;
}

TrackBuilder conductor(int startBpm, int laterBpm) {
    TrackBuilder c;
    c.tempo(0, us(startBpm)).tempo(3840, us(laterBpm));
    return c;
}

TrackBuilder melody(int trackNumber, const std::vector<int>& notes) {
    TrackBuilder t;
    t.name(0, "trx" + std::to_string(trackNumber));
    for (size_t i = 0; i < notes.size(); ++i) {
        const auto start = static_cast<int32_t>(i) * 480;
        t.note(start, start + 240, 0, notes[i], 127);
    }
    return t;
}

// The demo's case: a later tempo past timebase 48 takes the song to 24, and
// nothing is clamped; past 511 the tempo is clamped, with a hint.
TEST(DriverDocuments, TimebaseWritesEveryTempoAndClampsPastTheFastest) {
    struct Case {
        int start, later;
        std::string timebase, head, tempoTrack;
        std::vector<std::string> hints;
    };
    const Case cases[] = {
        {120, 140, "#timebase\t24", "BGM(0){\nt120\n", "TR29\nt120r1^1t140", {}},
        {200, 300, "#timebase\t12", "BGM(0){\nt200\n", "TR29\nt200r1^1t300", {}},
        {400, 600, "#timebase\t12", "BGM(0){\nt400\n", "TR29\nt400r1^1t511",
         {"[TEMPO] warning: bar 3, beat 1: tempo 600 BPM is faster than the driver plays (511 at most at timebase "
          "12); written as t511"}},
        {600, 600, "#timebase\t12", "BGM(0){\nt511\n", "TR29\nt511r1^1t511",
         {"[TEMPO] warning: bar 1, beat 1: tempo 600 BPM is faster than the driver plays (511 at most at timebase "
          "12); written as t511",
          "[TEMPO] warning: bar 3, beat 1: tempo 600 BPM is faster than the driver plays (511 at most at timebase "
          "12); written as t511"}},
    };
    for (const Case& c : cases) {
        const Converted out = convert({conductor(c.start, c.later), melody(1, {60, 62, 64, 65, 67, 69, 71, 72, 74})});
        ASSERT_EQ(out.run.status, 0) << out.run.out << out.run.log;
        EXPECT_NE(out.document.find(c.timebase + "\n"), std::string::npos) << c.start;
        EXPECT_NE(out.document.find(c.head), std::string::npos) << c.start;
        EXPECT_NE(out.document.find(c.tempoTrack + "\n"), std::string::npos) << out.document;
        EXPECT_EQ(warnings(out.run.log), c.hints) << c.start;
    }
}

TEST(DriverDocuments, ReportShowsTheTempoHintAndTheTempoWritten) {
    TempDir dir;
    writeBytes(dir.file("song.mid"), buildMidi({conductor(400, 600), melody(1, {60, 62})}, 480));
    writeText(dir.file("tve.txt"), "");
    const auto r = runProgram(TONEQUILL_REPORT_BINARY, {"song.mid"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("HINTS\n  [TEMPO] warning: bar 3, beat 1: tempo 600 BPM is faster"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("600 BPM (written as t511, the nearest the driver plays)"), std::string::npos) << r.out;
}

// Pitched notes outside octaves 1 to 8 move by whole octaves into them, and
// the moves after them count from there, never below o1; samples 96 and up
// are reached with ">" above o8.
TEST(DriverDocuments, NotesStayWithinTheOctavesTheDriverTakes) {
    const Converted out = convert({conductor(120, 120), melody(1, {60, 12, 0, 127, 120, 59, 24}),
                                   melody(3, {5, 60}), melody(5, {36, 96, 100, 127})});
    ASSERT_EQ(out.run.status, 0) << out.run.out << out.run.log;
    // 12 and 0 are written in o1, 127 and 120 in o8; 59 and 24 count down from there.
    EXPECT_EQ(track(out.document, 1), "TR1\nE@1Ev0Em*En*o4c8r8<<<c8r8c8r8>>>>>>>g8r8\nc8r8<<<<<b8r8<<c8");
    EXPECT_EQ(track(out.document, 3), "TR3\nE@1Ev1Em*En*o1f8r8>>>>c8");
    EXPECT_EQ(track(out.document, 5), "TR5\no4c8r8o8>c8r8o8>e8r8o8>>>g8");
    EXPECT_EQ(warnings(out.run.log),
              (std::vector<std::string>{"[WRITE] warning: TR1: 4 notes lie outside the driver's octaves 1 to 8 and "
                                        "are written whole octaves up or down, in the nearest octave it plays",
                                        "[WRITE] warning: TR3: 1 note lies outside the driver's octaves 1 to 8 and "
                                        "is written whole octaves up or down, in the nearest octave it plays"}));
}

// With an empty mapping file every expansion chip sounds at the MIDI pitch:
// FDS gets a carrier wave, VRC7 a built-in instrument, N163 a wave and a
// channel count whose product with the wave length keeps the written pitch
// (channel 3 plays with four channels and a wave of 8 samples), and the
// Sunsoft 5B its tone voice, an octave up as VRC7.
TEST(DriverDocuments, EveryChipIsSetUpWithAnEmptyMappingFile) {
    TrackBuilder plain;
    plain.tempo(0, 500000);
    const Converted out =
        convert({plain, melody(6, {69}), melody(10, {69}), melody(20, {69}), melody(26, {69}), melody(16, {69})});
    ASSERT_EQ(out.run.status, 0) << out.run.out << out.run.log;
    const std::string& d = out.document;
    EXPECT_NE(d.find("#External\t%111110\t// VRC7 FDS MMC5 n16x Sunsoft 5B\n"), std::string::npos) << d;
    EXPECT_NE(d.find("DPCM{\n}\n\nFDSC(0){32 35 38 41 "), std::string::npos) << d;
    EXPECT_NE(d.find(" 22 25 28}\t// FDS carrier: a sine\nN163(0){8 13 15 13 8 2 0 2}\t// n16x wave: a sine of 8 "
                     "samples for 4 channels\n\n#OffsetEv"),
              std::string::npos)
        << d;
    EXPECT_NE(d.find("E(402001){0}"), std::string::npos);  // FDS: modulator gain 0
    EXPECT_NE(d.find("E(405001){3 }\t// PC 5001\n"), std::string::npos);
    EXPECT_NE(d.find("E(406001){0}"), std::string::npos);  // N163: wave start 0
    EXPECT_NE(d.find("E(407001){64 }\t// PC 7001\n"), std::string::npos);
    EXPECT_EQ(track(d, 6), "TR6 @FC0\nE@2001Ev0Em*En*o6a8");
    EXPECT_EQ(track(d, 10), "TR10\nE@5001Ev1Em*En*o5a8");
    EXPECT_EQ(track(d, 16), "TR16\nE@1Ev2Em*En*o4a8");
    EXPECT_EQ(track(d, 20), "TR20 NC4 @N0,0 @NS0,8\nE@6001Ev3Em*En*o4a8");
    EXPECT_EQ(track(d, 26), "TR26\nE@7001Ev4Em*En*o5a8");
    EXPECT_TRUE(warnings(out.run.log).empty()) << out.run.log;
}

// A voice the mapping file sets keeps its setting on every chip.
TEST(DriverDocuments, MappingFileVoicesKeepTheirSettings) {
    TrackBuilder plain;
    plain.tempo(0, 500000);
    const Converted out = convert({plain, melody(10, {69}), melody(26, {69})}, "[E@Map]\n5001{7}\n7001{L,32}\n");
    ASSERT_EQ(out.run.status, 0) << out.run.out << out.run.log;
    EXPECT_NE(out.document.find("E(405001){7 }"), std::string::npos) << out.document;
    EXPECT_NE(out.document.find("E(407001){L 32 }"), std::string::npos) << out.document;
}

}  // namespace
}  // namespace tonequill::testing
