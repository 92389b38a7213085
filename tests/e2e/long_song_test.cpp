// Songs whose song data passes the driver's 65536 bytes, through the real
// binaries: written with their repeated phrases once, they fit and play
// what the plain document plays; a song that cannot fit says so.
#include <gtest/gtest.h>

#include <string>

#include "document_expansion.h"
#include "e2e_support.h"
#include "long_songs.h"
#include "mml/song_size.h"

namespace tonequill::testing {
namespace {

// Passed as the launcher, `env` starts the binary with TONEQUILL_FORCE_REPEATS=1, so repeated
// phrases are written once even in a song that already fits ("written shorter on request" in the
// log).
const std::vector<std::string> kForced = {"env", "TONEQUILL_FORCE_REPEATS=1"};

struct Converted {
    RunResult run;
    std::string document;
};

// Every call writes the same kLongSongMapping as tve.txt and reads `name`.mml after the run, so a
// second call in one TempDir with the same name replaces the first document on disk; keep the
// returned copy.
Converted convert(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& song,
                  const std::vector<std::string>& launcher = {}) {
    writeBytes(dir.file(name + ".mid"), song);
    writeText(dir.file("tve.txt"), kLongSongMapping);
    Converted c{runBinary({name + ".mid"}, dir.path(), launcher), ""};
    c.document = readText(dir.file(name + ".mml"));
    return c;
}

TEST(LongSong, FitsOnceItsRepeatsAreWrittenOnce) {
    TempDir dir;
    const Converted fitted = convert(dir, "tune", loopTune(608));
    ASSERT_EQ(fitted.run.status, 0) << fitted.run.out << fitted.run.log;
    EXPECT_EQ(fitted.run.out, "Convert done\n");
    const std::string hint = "[WRITE] the song data, 148710 bytes, is more than the driver's 65536: ";
    EXPECT_NE(fitted.run.log.find(hint + "repeated phrases are written once ("), std::string::npos) << fitted.run.log;
    // Measured by the test's own counter, not taken from the log; the fitted document must leave
    // at least 1024 bytes spare (at most 64512 of 65536).
    const int64_t bytes = measureSongSize(fitted.document).total;
    EXPECT_LE(bytes, 65536 - 1024);
    // The log's last size line must give exactly the measured total, so the writer and
    // measureSongSize count bytes the same way.
    EXPECT_NE(fitted.run.log.find("now " + std::to_string(bytes) + " bytes\n[WRITE] end\n"), std::string::npos)
        << fitted.run.log;
    EXPECT_NE(fitted.document.find("]"), std::string::npos);

    // Every repeat written once plays the same as the fitted document.
    const Converted forced = convert(dir, "tune", loopTune(608), kForced);
    ASSERT_EQ(forced.run.status, 0) << forced.run.out << forced.run.log;
    EXPECT_NE(forced.document, fitted.document);
    EXPECT_NE(forced.document.find("Sub(1){"), std::string::npos);
    // The texts differ (forced uses Sub definitions), but once expanded every track plays the same
    // notes, and writing every repeat once is smaller still.
    EXPECT_EQ(expandedTracks(forced.document), expandedTracks(fitted.document));
    EXPECT_LT(measureSongSize(forced.document).total, bytes);

    // The report shows the song data per track against the limit.
    const RunResult report = runProgram(TONEQUILL_REPORT_BINARY, {"tune.mid"}, dir.path());
    EXPECT_NE(report.out.find("SONG DATA\n  " + std::to_string(bytes) +
                              " bytes of the 65536 the driver takes, with repeated phrases written once (148710 "
                              "without)\n  TR1 "),
              std::string::npos)
        << report.out;
}

TEST(LongSong, ASongThatFitsIsWrittenAsBeforeAndPlaysTheSameShortened) {
    TempDir dir;
    const Converted plain = convert(dir, "short", loopTune(128));
    // A song under the limit gets no Sub, no brackets and no song-data line on the log.
    ASSERT_EQ(plain.run.status, 0);
    EXPECT_EQ(plain.document.find("Sub("), std::string::npos);
    EXPECT_EQ(plain.document.find('['), std::string::npos);
    EXPECT_EQ(plain.run.log.find("song data"), std::string::npos) << plain.run.log;

    // Forced: the lead's tie from each phrase's last eighth into the next
    // bar, and phrases an octave higher every 32 bars, both in the text.
    const Converted forced = convert(dir, "short", loopTune(128), kForced);
    ASSERT_EQ(forced.run.status, 0);
    EXPECT_NE(forced.run.log.find("[WRITE] the song data, 31651 bytes, is written shorter on request"),
              std::string::npos)
        << forced.run.log;
    EXPECT_EQ(expandedTracks(forced.document), expandedTracks(plain.document));
    // No tie may begin a Sub body; the loop below also checks that none follows an S or ']' once
    // any digits, spaces and line ends are skipped. If `next` reaches size(), operator[] yields
    // the terminating '\0', which passes.
    EXPECT_EQ(forced.document.find("{^"), std::string::npos);
    for (const char* before : {"S", "]"}) {
        for (std::size_t at = forced.document.find(before); at != std::string::npos;
             at = forced.document.find(before, at + 1)) {
            std::size_t next = at + 1;
            while (next < forced.document.size() && std::string("0123456789 \r\n").find(forced.document[next]) != std::string::npos) ++next;
            EXPECT_NE(forced.document[next], '^') << forced.document.substr(at, 30);
        }
    }
}

TEST(LongSong, OneThatCannotFitIsWrittenWholeWithItsHint) {
    TempDir dir;
    const Converted drums = convert(dir, "drums", humanisedDrums(400, 7));
    ASSERT_EQ(drums.run.status, 0);
    EXPECT_EQ(drums.run.out, "Convert done\n");
    EXPECT_EQ(drums.document.find("Sub("), std::string::npos);
    // Even with repeats written once (86805) the song is over 65536, so it is written plain, with
    // no Sub, and its size is the plain 105727.
    const std::string hint =
        "[WRITE] warning: the song data is 105727 bytes (86805 with repeated phrases written once), more than the "
        "65536 bytes the driver's compiler takes; written that way, the heaviest tracks are TR4 56150, TR1 29760 "
        "bytes; shorten the song or split it\n";
    EXPECT_NE(drums.run.log.find(hint), std::string::npos) << drums.run.log;
    EXPECT_EQ(measureSongSize(drums.document).total, 105727);

    const RunResult report = runProgram(TONEQUILL_REPORT_BINARY, {"drums.mid"}, dir.path());
    // The report repeats the converter's hint word for word under HINTS.
    EXPECT_NE(report.out.find("HINTS\n  " + hint), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("SONG DATA\n  105727 bytes of the 65536 the driver takes: too many"), std::string::npos)
        << report.out;
}

}  // namespace
}  // namespace tonequill::testing
