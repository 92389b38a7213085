/*
 * Checks trackText, which turns one track's notes into MML: rests up to each note, the E@, Ev, Em
 * and En switches the note needs, then its pitch and length, with a line break at each bar line.
 * The cases pin down how MIDI ticks are scaled and rounded, how notes are ordered and tied, how
 * each track number writes octaves and voices, and when trackText throws. pitchText and
 * envelopeSwitch are also tested alone, against a TrackState and a last-written number.
 */
#include "mml/track_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "common/conversion_error.h"
#include "song_fixture.h"

namespace tonequill {
namespace {

using testing::addCombo;
using testing::addNote;
using testing::makeNote;
using testing::makeSong;
using testing::TestNote;
using testing::TestSong;

// One table row. index is the track's zero-based place, written as TR index+1. The combinations
// give voice, level and track number. In these rows their Ev numbers follow the order they are
// added: 15 gives Ev0 and 8 gives Ev1 in the level-change row.
struct TrackCase {
    const char* what;
    int32_t index;
    std::vector<TestNote> notes;
    std::vector<Combination> combos;
    // The whole expected output: the TRn header line, then the body, with a line break where a bar
    // line is crossed and two more at the end. A note at 96..288 thus gives r2, d2^ up to the bar
    // at 192, then a line holding the remaining 2.
    const char* text;
};

// Timebase 48 with MIDI ticks equal to MML ticks: a quarter is 48, a bar 192.
const TrackCase kTrackCases[] = {
    {"empty track", 0, {}, {}, "TR1\n\n\n"},
    {"empty noise track", 3, {}, {}, "TR4 o5\n\n\n"},
    {"first note at tick 0 has no rest", 0, {makeNote(60, 0, 48)}, {{1, 15, 1}}, "TR1\nE@1Ev0Em*En*o4c4\n\n"},
    {"rest of two and a half bars", 0, {makeNote(60, 480, 528)}, {{1, 15, 1}},
     "TR1\nr1\nr1\nr2E@1Ev0Em*En*o4c4\n\n"},
    {"rest from inside a bar is cut at the bar line", 0, {makeNote(60, 0, 48), makeNote(62, 288, 336)}, {{1, 15, 1}},
     "TR1\nE@1Ev0Em*En*o4c4r2.\nr2d4\n\n"},
    {"note across a bar line is tied", 0, {makeNote(62, 96, 288)}, {{1, 15, 1}}, "TR1\nr2E@1Ev0Em*En*o4d2^\n2\n\n"},
    {"note over two bar lines", 0, {makeNote(60, 0, 432)}, {{1, 15, 1}}, "TR1\nE@1Ev0Em*En*o4c1^\n1^\n4\n\n"},
    {"note ending on the bar line", 0, {makeNote(60, 0, 192)}, {{1, 15, 1}}, "TR1\nE@1Ev0Em*En*o4c1\n\n\n"},
    {"octaves up and down", 0,
     {makeNote(60, 0, 48), makeNote(72, 48, 96), makeNote(84, 96, 144), makeNote(48, 144, 192)}, {{1, 15, 1}},
     "TR1\nE@1Ev0Em*En*o4c4>c4>c4<<<c4\n\n\n"},
    {"notes below 24 are written in octave 1, the lowest the driver takes", 0,
     {makeNote(5, 0, 48), makeNote(13, 48, 96)}, {{1, 15, 1}}, "TR1\nE@1Ev0Em*En*o1f4c+4\n\n"},
    {"sharps are written with a plus", 0,
     {makeNote(61, 0, 24), makeNote(63, 24, 48), makeNote(66, 48, 72), makeNote(68, 72, 96), makeNote(70, 96, 120),
      makeNote(71, 120, 144)},
     {{1, 15, 1}}, "TR1\nE@1Ev0Em*En*o4c+8d+8f+8g+8a+8b8\n\n"},
    {"zero-length note writes its rest and switches only", 0, {makeNote(60, 48, 48), makeNote(62, 96, 144)},
     {{1, 15, 1}}, "TR1\nr4E@1Ev0Em*En*r4o4d4\n\n"},
    {"overlapping note follows at full length and pulls the cursor back", 0,
     {makeNote(60, 0, 192), makeNote(62, 48, 96), makeNote(64, 144, 192)}, {{1, 15, 1}},
     "TR1\nE@1Ev0Em*En*o4c1\nd4r4e4\n\n\n"},
    {"notes are taken by start, then end", 0, {makeNote(64, 96, 144), makeNote(60, 0, 96), makeNote(62, 0, 48)},
     {{1, 15, 1}}, "TR1\nE@1Ev0Em*En*o4d4c2e4\n\n"},
    {"voice change writes E@ and Ev again", 0,
     {makeNote(60, 0, 48, 127, 0), makeNote(62, 48, 96, 127, 1), makeNote(64, 96, 144, 127, 0)},
     {{1, 15, 1}, {2, 15, 1}}, "TR1\nE@1Ev0Em*En*o4c4E@2Ev1d4E@1Ev0e4\n\n"},
    {"level change writes Ev alone", 0, {makeNote(60, 0, 48, 127), makeNote(62, 48, 96, 64)},
     {{1, 15, 1}, {1, 8, 1}}, "TR1\nE@1Ev0Em*En*o4c4Ev1d4\n\n"},
    {"missing combination keeps the Ev in force", 0, {makeNote(60, 0, 48, 127), makeNote(62, 48, 96, 64)},
     {{1, 15, 1}}, "TR1\nE@1Ev0Em*En*o4c4d4\n\n"},
    {"first note without combination writes no Ev", 0, {makeNote(60, 0, 48)}, {}, "TR1\nE@1Em*En*o4c4\n\n"},
    {"TR3 writes octave note/12 on 5 levels", 2, {makeNote(60, 0, 48)}, {{1, 4, 3}}, "TR3\nE@1Ev0Em*En*o5c4\n\n"},
    {"TR4 writes c with the note as voice and its record as En", 3,
     {makeNote(36, 0, 48, 127, 5, 0), makeNote(38, 48, 96, 127, 5, 1), makeNote(36, 96, 144, 127, 5, 0),
      makeNote(40, 144, 240, 127, 5, -1)},
     {{1036, 15, 4}, {1038, 15, 4}, {1040, 15, 4}},
     "TR4 o5\nE@1036Ev0En0c4E@1038Ev1En1c4E@1036Ev0En0c4E@1040Ev2En*c4^\n4\n\n"},
    {"TR5 writes an absolute octave on every note and no switches", 4,
     {makeNote(36, 0, 48), makeNote(38, 48, 96), makeNote(50, 144, 240)}, {}, "TR5\no4c4o4d4r4o5d4^\n4\n\n"},
    {"TR6 writes octave note/12+1 with voices from 2001 on 33 levels", 5,
     {makeNote(60, 0, 48), makeNote(48, 48, 96, 127, 2)}, {{2001, 32, 6}, {2003, 32, 6}},
     "TR6 @FC0\nE@2001Ev0Em*En*o6c4E@2003Ev1<c4\n\n"},
    {"TR7 voices start at 3001", 6, {makeNote(60, 0, 48)}, {{3001, 15, 7}}, "TR7\nE@3001Ev0Em*En*o4c4\n\n"},
};

// A fresh song for each row keeps earlier notes and combinations out of the next row.
TEST(TrackText, WritesRestsSwitchesPitchesAndLengths) {
    for (const TrackCase& c : kTrackCases) {
        TestSong song = makeSong(7);
        for (const TestNote& note : c.notes) addNote(song, c.index, note);
        for (const Combination& combo : c.combos) addCombo(song, combo.voice, combo.level, combo.trackNumber);
        std::ostringstream log;
        EXPECT_EQ(trackText(song, song.envelopes, song.combos, c.index, log), c.text) << c.what;
    }
}

TEST(TrackText, ScalesMidiTicksRoundingHalfUp) {
    // Scaling here is 0.1, so notes at 0..480 and 960..1440 become c4, a 48-tick rest and d4. The
    // log holds only the start and the note count.
    TestSong song = makeSong(1, 48, 480);
    addNote(song, 0, makeNote(60, 0, 480));
    addNote(song, 0, makeNote(62, 960, 1440));
    addCombo(song, 1, 15, 1);
    std::ostringstream log;
    EXPECT_EQ(trackText(song, song.envelopes, song.combos, 0, log), "TR1\nE@1Ev0Em*En*o4c4r4d4\n\n");
    EXPECT_EQ(log.str(), "[TR1] start\n[TR1] notes=2\n");

    // 5 x 0.1 + 0.5 reaches 1 and 485 x 0.1 + 0.5 reaches 49.
    TestSong halves = makeSong(1, 48, 480);
    addNote(halves, 0, makeNote(60, 5, 485));
    addCombo(halves, 1, 15, 1);
    // The note lands at 1..49, so a one-tick rest leads it. That rest is written r192, as a whole
    // note is 192 ticks at timebase 48. The log is not checked after this second call.
    EXPECT_EQ(trackText(halves, halves.envelopes, halves.combos, 0, log), "TR1\nr192E@1Ev0Em*En*o4c4\n\n");
}

TEST(TrackText, SwitchesEmAndEnByTheRecordsParts) {
    TestSong song = makeSong(1);
    EnvelopeRecords& records = song.envelopes.records;
    records.resize(3);
    records[0].hasEm = true;
    records[1].hasEn = true;
    records[2].hasEm = true;
    records[2].hasEn = true;
    const int32_t envelopes[] = {0, 0, 1, 2, -1};
    for (int32_t i = 0; i < 5; ++i) addNote(song, 0, makeNote(60, 48 * i, 48 * (i + 1), 127, 0, envelopes[i]));
    addCombo(song, 1, 15, 1);
    std::ostringstream log;
    // Each part a record has is switched on with that record's number, and a missing part, or
    // envelope -1, writes *. The second note repeats record 0 and writes no switch. Four quarters
    // fill the bar before the last note.
    EXPECT_EQ(trackText(song, song.envelopes, song.combos, 0, log), "TR1\nE@1Ev0Em0En*o4c4c4Em*En1c4Em2En2c4\nEm*En*c4\n\n");
}

TEST(TrackText, VoiceChangeRewritesEvEvenWithTheSameNumber) {
    TestSong song = makeSong(1);
    addNote(song, 0, makeNote(60, 0, 48, 127, 0));
    addNote(song, 0, makeNote(62, 48, 96, 127, 1));
    // Filling the index by hand lets two voices share Ev number 0.
    song.combos.index[ComboKey{1, 15, 1}] = 0;
    song.combos.index[ComboKey{2, 15, 1}] = 0;
    std::ostringstream log;
    EXPECT_EQ(trackText(song, song.envelopes, song.combos, 0, log), "TR1\nE@1Ev0Em*En*o4c4E@2Ev0d4\n\n");
}

TEST(TrackText, StopsWhenAPlaceDoesNotFitIn32Bits) {
    // 48 MML ticks per MIDI tick: 100000000 would be MML tick 4800000000.
    for (const auto& [start, end] : {std::pair{100000000, 100000001}, std::pair{0, 2147483647}}) {
        TestSong song = makeSong(2, 48, 1);
        addNote(song, 1, makeNote(60, start, end));
        std::ostringstream log;
        try {
            trackText(song, song.envelopes, song.combos, 1, log);
            ADD_FAILURE() << "no error for " << start << ".." << end;
        } catch (const ConversionError& e) {
            // With start 0 only the end overflows, so the error names the end tick; otherwise it
            // names the start.
            const std::string tick = std::to_string(start == 0 ? end : start);
            EXPECT_THAT(e.what(), ::testing::HasSubstr("TR2: MIDI tick " + tick + " gives an MML tick beyond"));
        }
    }
}

TEST(TrackText, StopsOnANoteWhoseEnvelopeRecordIsMissing) {
    TestSong song = makeSong(1);
    // The note asks for envelope record 3, but the song has no records.
    addNote(song, 0, makeNote(60, 96, 144, 127, 0, 3));
    std::ostringstream log;
    EXPECT_THROW(trackText(song, song.envelopes, song.combos, 0, log), ConversionError);
}

// The arguments are the note, the octave worked out by the caller, the state, and a flag that
// forces an absolute octave. 86 is d in octave 6, two steps up from 4, and 59 is b three steps
// down. With the flag set, o3 is written even though 3 is already in force.
TEST(PitchText, MovesByStepsAfterTheFirstAbsoluteOctave) {
    TrackState state;
    EXPECT_EQ(pitchText(60, 4, state, false), "o4c");
    EXPECT_EQ(pitchText(86, 6, state, false), ">>d");
    EXPECT_EQ(pitchText(59, 3, state, false), "<<<b");
    EXPECT_EQ(pitchText(59, 3, state, true), "o3b");
    EXPECT_EQ(state.octave, 3);
    EXPECT_FALSE(state.octaveUnset);
}

TEST(EnvelopeSwitch, WritesOnlyChangesAndStarForNone) {
    TextSink text(nullptr);
    // last starts at the lowest int32, so the first -1 differs from it and is written as Em*. The
    // repeated -1 writes nothing, and last ends at the final number written.
    int32_t last = std::numeric_limits<int32_t>::min();
    envelopeSwitch(text, "Em", -1, last);
    envelopeSwitch(text, "Em", -1, last);
    envelopeSwitch(text, "Em", 7, last);
    envelopeSwitch(text, "Em", 0, last);
    EXPECT_EQ(text.take(), "Em*Em7Em0");
    EXPECT_EQ(last, 0);
}

}  // namespace
}  // namespace tonequill
