#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "preview/document_reader.h"
#include "preview/frame_model.h"

namespace tonequill::preview {
namespace {

// A document with the header the converter writes and the given definitions and song.
std::string document(const std::string& definitions, const std::string& song, int timebase = 24) {
    return "#Title\t\t\"t\"\r\n#Code\t\t\"nsd_all2.bin\"\r\n#BGM\t\t1\r\n#SE\t\t\t0\r\n#timebase\t" +
           std::to_string(timebase) + "\r\n#External\t%0\r\n\r\n#Bank\r\n\r\nDPCM{\r\n}\r\n\r\n#OffsetEv 100\r\n" +
           definitions + "\r\nBGM(0){\r\n" + song + "\r\n}\r\n";
}

PreviewFrames play(const std::string& text) { return playDocument(readPreviewDocument(text), 100000, 0); }

std::vector<int32_t> keyOnFrames(const TrackFrames& t) {
    std::vector<int32_t> out;
    for (size_t f = 0; f < t.frames.size(); ++f) {
        if (t.frames[f].keyOn) out.push_back(static_cast<int32_t>(f));
    }
    return out;
}

// The tempo counter: the first tick falls where 119 + frames x T reaches 150,
// then one tick per 150 (frames measured on the driver's register writes).
TEST(FrameModel, TempoCounterPlacesEveryTick) {
    struct Case {
        int tempo;
        std::vector<int32_t> starts;
    };
    const std::vector<Case> cases = {
        {60, {0, 1, 4, 6, 9}},
        {120, {0, 1, 2, 3, 5, 6}},
        {7, {0, 5, 26, 48}},
        {45, {0, 1, 5, 8, 11}},
    };
    for (const Case& c : cases) {
        const PreviewFrames p =
            play(document("", "t" + std::to_string(c.tempo) + "\r\nTR1\r\n@2 v15 o4 [c%1 g%1]20"));
        std::vector<int32_t> starts = keyOnFrames(p.tracks[0]);
        starts.resize(c.starts.size());
        EXPECT_EQ(starts, c.starts) << "t" << c.tempo;
    }
}

// t120 at timebase 24: c8^16 is 18 ticks and r8 12 more; tick k falls on the
// first frame f with 119 + 120 f >= 150 k (rest: frame 22, d: frame 37). The
// tie starts nothing; the release begins at the rest. o4c is period 424.
TEST(FrameModel, LengthsTiesAndRelease) {
    const PreviewFrames p = play(document("E(100){15 14 13 L 12 R 5 4 L 3}\r\n", "t120\r\nTR1\r\nEv0 o4 c8^16 r8 d8"));
    const TrackFrames& t = p.tracks[0];
    EXPECT_EQ(keyOnFrames(t), (std::vector<int32_t>{0, 37}));
    std::vector<int32_t> volumes;
    for (int f : {0, 1, 2, 3, 21, 22, 23, 24, 25}) volumes.push_back(t.frames[static_cast<size_t>(f)].volume);
    EXPECT_EQ(volumes, (std::vector<int32_t>{15, 14, 13, 12, 12, 5, 4, 3, 3}));
    EXPECT_FALSE(t.frames[22].keyed);
    EXPECT_NEAR(t.frames[0].pitch, 69 + 12 * std::log2(1789773.0 / (16 * 425) / 440), 1e-9);
}

// Holds: "0 D2" is four frames of 0; the loop then alternates; Em is in
// sixteenths of a semitone, En in semitones, both added to the note.
TEST(FrameModel, HoldChainsLoopsAndPitchEnvelopes) {
    const PreviewFrames p = play(document("#OffsetEm 200\r\nE(200){0 D2 L 16 32}\r\n#OffsetEn 300\r\nE(300){0 1 L 2 3}\r\n",
                                          "t120\r\nTR7\r\nEm0 o4 a4 Em* En0 a4", 24));
    const TrackFrames& t = p.tracks[0];
    std::vector<double> steps;
    for (int f = 0; f < 7; ++f) steps.push_back(t.frames[static_cast<size_t>(f)].pitch - t.frames[0].pitch);
    EXPECT_NEAR(steps[3], 0, 0.1);
    EXPECT_NEAR(steps[4], 1, 0.1);
    EXPECT_NEAR(steps[5], 2, 0.1);
    EXPECT_NEAR(steps[6], 1, 0.1);
    EXPECT_NEAR(t.frames[31].pitch - t.frames[30].pitch, 1, 0.1);
    EXPECT_NEAR(t.frames[33].pitch - t.frames[30].pitch, 3, 0.1);
    EXPECT_NEAR(t.frames[34].pitch - t.frames[30].pitch, 2, 0.1);
}

TEST(FrameModel, EnvelopeBytesAsTheCompilerStoresThem) {
    EXPECT_EQ(envelopeBytes("5 5 5 4 D17 3 L 64 -64 127 -1 R 2 L 1", 1, 1).bytes,
              (std::vector<uint8_t>{0x0C, 0x05, 0x81, 0x04, 0x8F, 0x81, 0x03, 0x40, 0x40, 0x7F, 0x7F, 0xC7, 0x02, 0x01, 0xCD}));
    EXPECT_EQ(envelopeBytes("15 R 0", 1, 1).bytes, (std::vector<uint8_t>{0x03, 0x0F, 0xC1, 0x00, 0xC3}));
    EXPECT_EQ(envelopeBytes("L 5 D255", 1, 1).bytes.size(), 19u);
    // A hold with no value before it (first, or right after "R") is stored
    // as hold bytes alone, as a mapping file may write it.
    EXPECT_EQ(envelopeBytes("D4 10 L 8 6 R D0", 1, 1).bytes,
              (std::vector<uint8_t>{0x06, 0x84, 0x0A, 0x08, 0x06, 0xC3, 0x80, 0xC6}));
    // A ramp stops a step short of its end, as the compiler rounds it
    // (checked against its bytes): "(0,15,4)" is "0 3 7 11", "(15,0,4)" "15 12 8 4".
    EXPECT_EQ(envelopeBytes("(0,15,4)", 1, 1).bytes, envelopeBytes("0 3 7 11", 1, 1).bytes);
    EXPECT_EQ(envelopeBytes("(15,0,4)", 1, 1).bytes, envelopeBytes("15 12 8 4", 1, 1).bytes);
}

// Loops and Subs are jumps: nothing is restored, so "o4 [ c4 > c4 ]2"
// climbs, and a Sub plays in its caller's octave.
TEST(FrameModel, LoopsAndSubsPlayAsWrittenOut) {
    auto pitches = [](const std::string& defs, const std::string& song) {
        const PreviewFrames p = play(document(defs, "t120\r\nTR1\r\nv15 " + song));
        std::vector<double> out;
        for (int32_t f : keyOnFrames(p.tracks[0])) out.push_back(p.tracks[0].frames[static_cast<size_t>(f)].pitch);
        return out;
    };
    EXPECT_EQ(pitches("", "o4 [ c4 > c4 ]2"), pitches("", "o4 c4 > c4 c4 > c4"));
    EXPECT_EQ(pitches("", "o4 [ c8 : d8 ]3 e8"), pitches("", "o4 c8 d8 c8 d8 c8 e8"));
    EXPECT_EQ(pitches("Sub(1){ c4 > c4 }\r\n", "o3 S1 S1 d4"), pitches("", "o3 c4 > c4 c4 > c4 d4"));
    // The driver keeps one return address: a call inside a Sub ends the track
    // at the end of the outer Sub.
    EXPECT_EQ(pitches("Sub(1){ c4 S2 d4 }\r\nSub(2){ e4 }\r\n", "o4 S1 f4 g4"), pitches("", "o4 c4 e4 d4"));
}

TEST(FrameModel, UnreadableTextNamesItsPlace) {
    struct Case {
        std::string song;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"TR1\r\no4 c4 |: d4 :|", "line 17, column 7"},
        {"TR1\r\no4 Ev5 c4", "line 17, column 4: E(105) is not defined"},
        {"TR1\r\nS3", "line 17, column 1: Sub(3) is not defined"},
        {"TR1\r\n[ c4 ]", "repeat count outside 2..255"},
        {"TR1\r\nc0", "length 0"},
    };
    for (const Case& c : cases) {
        try {
            play(document("", c.song));
            ADD_FAILURE() << c.song;
        } catch (const PreviewError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace tonequill::preview
