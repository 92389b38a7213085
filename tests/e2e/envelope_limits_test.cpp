// Envelopes past the driver's limits through the real binaries: songs whose
// definitions the driver's compiler refused (a hold past 255 frames, a
// definition past 256 bytes) or looped wrongly (a loop past its 64-byte
// reach) now give definitions within them, with hints where what plays
// changes; each document goes through the compiler when it is at hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver_rules.h"
#include "mapping/mapping_loader.h"
#include "e2e_support.h"
#include "envelope_limit_songs.h"

namespace tonequill::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kDriverCheck = fs::path(TONEQUILL_SOURCE_DIR) / "../shared/driver/check.sh";

// Every "E(n){body}" line of a document, as (n, body).
std::vector<std::pair<std::string, std::string>> definitions(const std::string& document) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& line : linesOf(document)) {
        if (!line.starts_with("E(")) continue;
        const auto close = line.find(')');
        const auto open = line.find('{');
        const auto end = line.find('}');
        out.emplace_back(line.substr(2, close - 2), line.substr(open + 1, end - open - 1));
    }
    return out;
}

// A body's tokens, split as the mapping file's are.
std::vector<std::string> tokensOf(const std::string& body) { return splitTokens(body); }

// The writer's warnings on the log (the mapping file's come first, for every song of the folder).
std::string hintLines(const std::string& log) {
    std::string out;
    for (const std::string& line : linesOf(log)) {
        if (line.starts_with("[WRITE] warning")) out += line + "\n";
    }
    return out;
}

// The compiler's verdict on a document, or "" when it is not at hand.
std::string driverVerdict(const fs::path& document) {
    if (!fs::exists(kDriverCheck)) return "";
    const RunResult r = runProgram(kDriverCheck.string(), {document.string()}, document.parent_path());
    return r.out + r.log;
}

TEST(EnvelopeLimits, EverySongGivesDefinitionsWithinTheDriversLimits) {
    TempDir dir;
    writeEnvelopeLimitSongs(dir.path().string());
    struct Expect {
        std::string song;
        std::string hints;  // the warning lines of the log
        std::string line;   // a definition line of the document, as written
    };
    const std::vector<Expect> expects = {
        // The same frames: no hint.
        {"long_hold", "", "E(200000){16 D255 D142 }\t// Em 0"},
        {"long_bend",
         "[WRITE] warning: TR1 bar 1 beat 1: pitch envelope E(200000): it would take 402 bytes, past the driver's 256; "
         "its values are rounded to fewer steps, each within 8 of the written one; it starts over after 527 frames\n",
         ""},
        {"late_loop",
         "[WRITE] warning: TR1 bar 1 beat 1: pitch envelope E(200000): its loop would land past the driver's 64-byte "
         "reach; it plays as written for 2864 frames, then starts over\n",
         ""},
        {"big_vibrato",
         "[WRITE] warning: TR1 bar 1 beat 1: pitch envelope E(200000): it would take 302 bytes, past the driver's "
         "256; its values are rounded to fewer steps, each within 4 of the written one; it starts over after 971 "
         "frames\n",
         ""},
    };
    bool checked = false;
    for (const Expect& e : expects) {
        const RunResult r = runBinary({e.song + ".mid"}, dir.path());
        ASSERT_EQ(r.status, 0) << e.song << r.out;
        EXPECT_EQ(hintLines(r.log), e.hints) << e.song;
        const std::string document = readText(dir.file(e.song + ".mml"));
        if (!e.line.empty()) {
            EXPECT_NE(document.find(e.line + "\r\n"), std::string::npos) << document;
        }
        for (const auto& [number, body] : definitions(document)) {
            EXPECT_TRUE(driver::measureEnvelope(tokensOf(body)).fits()) << e.song << " E(" << number << "){" << body;
        }
        const std::string verdict = driverVerdict(dir.path() / (e.song + ".mml"));
        if (verdict.empty()) continue;
        checked = true;
        EXPECT_NE(verdict.find("accepted"), std::string::npos) << verdict;
        EXPECT_EQ(verdict.find("Byte)"), std::string::npos) << verdict;  // no loop-reach warning
    }
    if (!checked) std::cout << "[ SKIPPED  ] the driver's compiler (../shared/driver) is not at hand\n";
}

TEST(EnvelopeLimits, ManyBendsAndTheReportShowTheHints) {
    TempDir dir;
    writeEnvelopeLimitSongs(dir.path().string());
    const RunResult r = runBinary({"many_bends.mid"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    for (const auto& [number, body] : definitions(readText(dir.file("many_bends.mml")))) {
        EXPECT_TRUE(driver::measureEnvelope(tokensOf(body)).fits()) << number << "{" << body;
    }
    const RunResult report = runProgram(TONEQUILL_REPORT_BINARY, {"big_vibrato.mid"}, dir.path());
    ASSERT_EQ(report.status, 0) << report.out;
    EXPECT_NE(report.out.find("  [TVE] warning: tve.txt:2 [EmoMap] 64: its envelope would take 302 bytes, past the "
                              "driver's 256; notes that use it play the closest envelope that fits\n"),
              std::string::npos)
        << report.out;
    EXPECT_NE(report.out.find("  [WRITE] warning: TR1 bar 1 beat 1: pitch envelope E(200000)"), std::string::npos)
        << report.out;
}

// A song whose definitions the compiler took stays byte for byte: a hold of
// 200 frames is written as one hold, as before.
TEST(EnvelopeLimits, ASongWithinTheLimitsIsUnchanged) {
    TempDir dir;
    TrackBuilder conductor;
    conductor.name(0, "Within").tempo(0, 500000);
    TrackBuilder lead;
    lead.pitchBend(0, 0, 12288).note(0, 200 * 16, 0, 60, 100).pitchBend(200 * 16, 0, 8192);
    lead.controller(3200, 0, 1, 64).note(3200, 4000, 0, 62, 90);
    writeBytes(dir.file("song.mid"), buildMidi({conductor, lead}, 480));
    writeText(dir.file("tve.txt"), "[EmoMap]\n64{0,1,2,1,0,-1,-2,-1}\n");
    const RunResult r = runBinary({"song.mid"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(hintLines(r.log), "");
    const std::string document = readText(dir.file("song.mml"));
    EXPECT_NE(document.find("\r\nE(200000){16 D198 }\t// Em 0\r\nE(200001){0 1 2 1 0 -1 -2 -1 }\t// Emo 64\r\n"),
              std::string::npos)
        << document;
}

}  // namespace
}  // namespace tonequill::testing
