/*
 * Tests repeat compression and the fitted-document writer on MML documents built from one fixed
 * header by documentWith. Each test runs compressRepeats or writeFittedDocument, then checks that
 * the output expands to the same tracks through expandedTracks. It also checks that the measured
 * song size shrinks and equals the bytes reported, and that Subs, brackets and ties stay in forms
 * expectNothingBroken accepts. The fitted-document tests cover pass-through below the limit,
 * forced compression and the wording of the size hints.
 */
#include "mml/repeat_compression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "document_expansion.h"
#include "mml/fitted_document.h"
#include "mml/song_size.h"

namespace tonequill {
namespace {

using testing::expandedTracks;

// Wraps track text in a fixed header, bank, envelope definitions and a BGM(0) block; every
// document ends with a TR29 that holds only t120, so the caller's tracks always come before it.
std::string documentWith(const std::string& tracks) {
    return "#Title\t\t\"x\"\n#Code\t\t\"nsd_all2.bin\"\n#BGM\t\t1\n#SE\t\t\t0\n#timebase\t48\n#External\t%0\n\n"
           "#Bank\n\nDPCM{\n}\n\n#OffsetEv 100000\n\nE(100000){15 R 0}\nE(100001){12 R 0}\n\n"
           "#OffsetE@ 400000\nE(400001){2 }\nE(401036){0}\n\nBGM(0){\nt120\n\n" +
           tracks + "TR29\nt120\n\n}\n";
}

// The Sub bodies of a document, in order.
std::vector<std::string> subBodies(const std::string& document) {
    std::vector<std::string> bodies;
    std::istringstream in(document);
    std::string line;
    while (std::getline(in, line)) {
        // A prefix test: rfind from position 0 matches only lines that begin with "Sub(".
        if (line.rfind("Sub(", 0) != 0) continue;
        const auto open = line.find('{');
        // Takes the text between the first '{' and the last '}' on the same line, so only Sub
        // definitions written on one line are collected.
        bodies.push_back(line.substr(open + 1, line.rfind('}') - open - 1));
    }
    return bodies;
}

// What the driver's compiler breaks on, wherever the text was cut: a tie
// right after a call or a bracket, or first in a Sub; a call, a bracket,
// "l" or "L" in a Sub; a bracket inside a bracket.
void expectNothingBroken(const std::string& document) {
    for (const std::string& body : subBodies(document)) {
        EXPECT_NE(body.front(), '^') << body;
        // A Sub body may hold no call 'S', no bracket, no 'l' and no 'L'; any of these characters
        // anywhere in the body fails the check.
        EXPECT_EQ(body.find_first_of("S[]lL"), std::string::npos) << body;
    }
    // Only the text from "BGM(" onward is scanned for brackets and ties, so the header and its
    // envelope braces are left out.
    const std::string song = document.substr(document.find("BGM("));
    int depth = 0;
    for (std::size_t i = 0; i < song.size(); ++i) {
        if (song[i] == '[') {
            // Depth is counted on each '[', so a second '[' before the matching ']' makes it 2 and
            // fails.
            EXPECT_EQ(++depth, 1) << song;
        }
        if (song[i] == ']') --depth;
        if (song[i] == 'S' || song[i] == ']') {
            // After a call or a closing bracket, digits and whitespace (the Sub number or pass
            // count) are skipped; a '^' found next, as in "S12 ^", is a tie right after the call.
            std::size_t next = i + 1;
            while (next < song.size() && (isdigit(static_cast<unsigned char>(song[next])) || isspace(static_cast<unsigned char>(song[next])))) ++next;
            EXPECT_FALSE(next < song.size() && song[next] == '^') << song.substr(i, 20);
        }
    }
}

// Each case must change the document, expand to the same tracks, measure smaller than before, and
// report songBytes equal to a fresh measure of its own output.
TEST(RepeatCompression, PlaysWhatTheDocumentPlayedAndBreaksNothing) {
    struct Case {
        const char* what;
        const char* tracks;
    };
    const Case cases[] = {
        {"notes tied across every bar line, so no bar may be cut out alone",
         "TR1\nE@1Ev0o4c2d2^\n2e2g2^\n2c2d2^\n2e2g2^\n2c2d2^\n2e2g2^\n2c2d2^\n2e2g2\n\n"},
        {"a tie across a beat inside equal bars",
         "TR1\nE@1Ev0o4c8d4^8e4f4\nc8d4^8e4f4\ng8d4^8e4f4\nc8d4^8e4f4\nc8d4^8e4f4\n\n"},
        {"equal text at different octaves",
         "TR1\nE@1Ev0o2c4e4g4>c4\nc4e4g4>c4\nc4e4g4>c4\nr1\nc4e4g4>c4\n\nTR2\nE@1Ev1o5c4e4g4>c4\nr1\nc4e4g4>c4\n\n"},
        {"switch groups that come back between different notes",
         "TR4 o5\nE@1036Ev0c8E@1042Ev1c16r16E@1036Ev0c4E@1042Ev1c8r8E@1036Ev0c8.r16\n"
         "E@1036Ev0c16r16E@1042Ev1c8E@1036Ev0c8r8E@1042Ev1c4E@1036Ev0c8r16.r32\n"
         "E@1042Ev1c4.E@1036Ev0c16r16E@1042Ev1c8r4E@1036Ev0c8\n\n"},
        {"a song loop and a default length stay where they are",
         "TR1\nE@1Ev0o4L c4c4c4c4\nc4c4c4c4\nl8 c4c4c4c4\nc4c4c4c4\nc4c4c4c4\n\n"},
        {"rests of whole bars and an empty track", "TR1\n\n\nTR2\nr1\nr1\nr1\nr1\nr1\nE@1Ev0o4c1\n\n"},
    };
    for (const Case& c : cases) {
        const std::string document = documentWith(c.tracks);
        const RepeatCompression compressed = compressRepeats(document, 0);
        EXPECT_NE(compressed.document, document) << c.what;
        EXPECT_EQ(expandedTracks(compressed.document), expandedTracks(document)) << c.what << "\n"
                                                                               << compressed.document;
        expectNothingBroken(compressed.document);
        EXPECT_LT(compressed.songBytes, measureSongSize(document).total) << c.what;
        EXPECT_EQ(compressed.songBytes, measureSongSize(compressed.document).total) << c.what;
    }
}

// Both tracks repeat "c4e4g4>c4" at octaves 3 and 5. The expected output has a single Sub body,
// and each track calls S1 twice while keeping its own o-command and rests.
TEST(RepeatCompression, OneSubServesEveryOctaveAndEveryTrack) {
    const std::string document =
        documentWith("TR1\nE@1Ev0o3r1\nc4e4g4>c4\nr1\nc4e4g4>c4\n\nTR2\nE@1Ev0o5r1\nc4e4g4>c4\nr2r2\nc4e4g4>c4\n\n");
    const RepeatCompression compressed = compressRepeats(document, 0);
    EXPECT_EQ(subBodies(compressed.document), std::vector<std::string>{"c4e4g4>c4"}) << compressed.document;
    EXPECT_NE(compressed.document.find("TR1\nE@1Ev0o3r1\nS1\nr1\nS1\n"), std::string::npos) << compressed.document;
    EXPECT_NE(compressed.document.find("TR2\nE@1Ev0o5r1\nS1\nr2r2\nS1\n"), std::string::npos) << compressed.document;
}

TEST(RepeatCompression, RunsOfEqualBarsBecomeOneLoop) {
    std::string bars;
    for (int i = 0; i < 600; ++i) bars += i % 2 == 0 ? "c8d8e8f8g8a8b8>c8\n" : "<c8d8e8f8g8a8b8>c8\n";
    const std::string document = documentWith("TR1\nE@1Ev0o4" + bars + "\n");
    const RepeatCompression compressed = compressRepeats(document, 0);
    // 599 bars after the first: one loop of up to 255 passes takes nearly
    // all of them; what is left is a few calls.
    EXPECT_EQ(std::count(compressed.document.begin(), compressed.document.end(), '['), 1) << compressed.document;
    // The 600 eight-note bars must come down to fewer than 200 bytes of song data once they are
    // written as a loop and calls.
    EXPECT_LT(compressed.songBytes, 200) << compressed.document;
    EXPECT_EQ(expandedTracks(compressed.document), expandedTracks(document));
    expectNothingBroken(compressed.document);
}

// Compares compressing to a target with compressing fully: the run with a target ends at or below
// it but above the full run, so it stops before every repeat is written out.
TEST(RepeatCompression, StopsOnceTheTargetIsReached) {
    std::string tracks;
    for (int track = 1; track <= 3; ++track) {
        tracks += "TR" + std::to_string(track) + "\nE@1Ev0o4";
        // Each bar ends with ">c8" and the next begins with "<", so every bar after the first
        // starts from the same octave.
        for (int i = 0; i < 200; ++i) tracks += "c8d8e8f8g8a8b8>c8\n<";
        tracks += "\n\n";
    }
    const std::string document = documentWith(tracks);
    const int64_t before = measureSongSize(document).total;
    const RepeatCompression some = compressRepeats(document, before - 100);
    const RepeatCompression all = compressRepeats(document, 0);
    EXPECT_LE(some.songBytes, before - 100);
    EXPECT_GT(some.songBytes, all.songBytes);
    EXPECT_EQ(expandedTracks(some.document), expandedTracks(document));
}

// The document goes to writeFittedDocument through a callback that writes it into the held stream;
// the text written to out is returned, and the report is stored in fit.
std::string fitted(const std::string& document, bool force, DocumentFit& fit) {
    std::ostringstream out;
    fit = writeFittedDocument(out, [&](std::ostream& held) { held << document; }, force);
    return out.str();
}

TEST(FittedDocument, ADocumentWithinTheLimitGoesOutAsWritten) {
    const std::string document = documentWith("TR1\nE@1Ev0o4c4c4c4c4\nc4c4c4c4\nc4c4c4c4\n\n");
    DocumentFit fit;
    EXPECT_EQ(fitted(document, false, fit), document);
    EXPECT_TRUE(fit.measured);
    EXPECT_FALSE(fit.compressed);
    EXPECT_TRUE(fit.hints.empty());
    EXPECT_EQ(fit.size.total, measureSongSize(document).total);

    // With force set, a document within the limit is still compressed: the text changes, but what
    // it plays does not.
    const std::string forced = fitted(document, true, fit);
    EXPECT_NE(forced, document);
    EXPECT_TRUE(fit.compressed);
    EXPECT_EQ(expandedTracks(forced), expandedTracks(document));
}

TEST(FittedDocument, ALongDocumentIsFittedOrNamesItsHeaviestTracks) {
    // 4000 equal bars fit once written as loops and calls.
    std::string repeated = "TR1\nE@1Ev0o4";
    for (int i = 0; i < 4000; ++i) repeated += "c16d16e16f16g16a16b16>c16<b16a16g16f16e16d16c16r16\n";
    DocumentFit fit;
    const std::string out = fitted(documentWith(repeated + "\n"), false, fit);
    EXPECT_TRUE(fit.compressed);
    // fit.size.total is the size before compression, which is above 65536; the output must measure
    // at most 65536 - 1024.
    EXPECT_GT(fit.size.total, 65536);
    EXPECT_LE(measureSongSize(out).total, 65536 - 1024);
    ASSERT_EQ(fit.hints.size(), 1u);
    EXPECT_NE(fit.hints[0].find("[WRITE] the song data, " + std::to_string(fit.size.total) +
                                " bytes, is more than the driver's 65536: repeated phrases are written once"),
              std::string::npos)
        << fit.hints[0];

    // Every bar different: nothing to share, so the document goes out as it
    // is, and the hint names the heaviest tracks.
    std::string unique = "TR2\nE@1Ev0o4";
    // A linear congruential generator with a fixed seed of 1, so the random notes and their
    // lengths (1 to 150) are the same on every run.
    uint32_t random = 1;
    for (int i = 0; i < 40000; ++i) {
        random = random * 1664525u + 1013904223u;
        unique += std::string(1, "cdefgab"[(random >> 8) % 7]) + "%" + std::to_string((random >> 16) % 150 + 1) + "\n";
    }
    std::string small = "TR1\nE@1Ev0o4";
    for (int i = 0; i < 6000; ++i) {
        random = random * 1664525u + 1013904223u;
        small += std::string(1, "cdefgab"[(random >> 8) % 7]) + "%" + std::to_string((random >> 16) % 150 + 1) + "\n";
    }
    std::string tiny = "TR3\nE@1Ev0o4c1\n";
    const std::string document = documentWith(small + "\n" + unique + "\n" + tiny + "\n");
    // With nothing to share, the output equals the input despite its size, and a single warning
    // hint is given.
    EXPECT_EQ(fitted(document, false, fit), document);
    EXPECT_FALSE(fit.compressed);
    ASSERT_EQ(fit.hints.size(), 1u);
    EXPECT_NE(fit.hints[0].find("[WRITE] warning: the song data is " + std::to_string(fit.size.total) + " bytes ("),
              std::string::npos)
        << fit.hints[0];
    // TR2 is named first; the next check expects fit.shortened.tracks[0] to carry the byte count
    // printed for TR1.
    EXPECT_NE(fit.hints[0].find("the heaviest tracks are TR2 "), std::string::npos) << fit.hints[0];
    // TR3 weighs less than a tenth of TR2, TR29 too: not named.
    EXPECT_NE(fit.hints[0].find(", TR1 " + std::to_string(fit.shortened.tracks[0].bytes) + " bytes; shorten"),
              std::string::npos)
        << fit.hints[0];
}

}  // namespace
}  // namespace tonequill
