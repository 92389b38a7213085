#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace tonequill::testing {
namespace {

namespace fs = std::filesystem;

// A conductor, a lead, drums on MIDI channel 10, a pad and a bass: track
// order sends the drums to TR2 and the bass to TR4, the noise channel.
std::vector<uint8_t> band(const std::string& drumsName = "Drums", const std::string& bassName = "Bass") {
    TrackBuilder conductor;
    conductor.name(0, "Band").tempo(0, 500000);
    TrackBuilder lead;
    lead.name(0, "Lead").program(0, 0, 4).note(0, 480, 0, 72).note(480, 960, 0, 74);
    TrackBuilder drums;
    drums.name(0, drumsName).note(0, 120, 9, 36).note(480, 600, 9, 38).note(960, 1080, 9, 42);
    TrackBuilder pad;
    pad.name(0, "Pad").note(0, 960, 1, 60).note(0, 960, 1, 64);
    TrackBuilder bass;
    bass.name(0, bassName).program(0, 2, 33).note(0, 480, 2, 36).note(480, 960, 2, 43);
    return buildMidi({conductor, lead, drums, pad, bass}, 480);
}

const std::string kVoices = "[EvMap]\n1{15,12,8}\n";

struct Converted {
    RunResult run;
    std::string document;
};

Converted convert(const std::vector<uint8_t>& song, const std::string& tve) {
    TempDir dir;
    writeBytes(dir.file("song.mid"), song);
    writeText(dir.file("tve.txt"), tve);
    Converted c{runBinary({"song.mid"}, dir.path()), ""};
    if (fs::exists(dir.file("song.mml"))) c.document = readText(dir.file("song.mml"));
    return c;
}

std::vector<std::string> warnings(const std::string& log) {
    std::vector<std::string> found;
    for (const std::string& line : linesOf(log)) {
        if (line.find("warning") != std::string::npos) found.push_back(line);
    }
    return found;
}

// The lines a hint proposes to paste, from "[TrMap]" on.
std::vector<std::string> proposedLines(const std::string& log) {
    const std::vector<std::string> lines = linesOf(log);
    auto at = std::find(lines.begin(), lines.end(), "[PREP] to route as proposed, put these lines in tve.txt:");
    if (at == lines.end()) return {};
    std::vector<std::string> proposed;
    for (++at; at != lines.end() && !at->starts_with("["); ++at) proposed.push_back(*at);
    if (at != lines.end() && *at == "[TrMap]") {
        proposed.insert(proposed.begin(), *at);
        for (++at; at != lines.end() && !at->starts_with("["); ++at) proposed.push_back(*at);
    }
    return proposed;
}

// [TrMap] routes as "trx" in the tracks' names does, and wins over a name.
TEST(TrackMap, RoutesAsTrxNamesDoAndWinsOverThem) {
    const Converted named = convert(band("trx4 Drums", "trx2 Bass"), kVoices);
    ASSERT_EQ(named.run.status, 0) << named.run.out;
    const std::string map = "[TrMap]\n# drums to the noise channel\n3{4}\n5 { 2 } the bass\n";
    for (const auto& [what, song] : {std::pair{"plain names", band()}, {"names that [TrMap] overrides", band("trx5 Drums", "trx6 Bass")}}) {
        SCOPED_TRACE(what);
        const Converted mapped = convert(song, kVoices + map);
        EXPECT_EQ(mapped.run.status, 0) << mapped.run.out;
        EXPECT_EQ(mapped.document, named.document);
        EXPECT_EQ(warnings(mapped.run.log), std::vector<std::string>{});
        EXPECT_NE(mapped.run.log.find("[TVE] ApMap(CC)=0\n[TVE] TrMap=2\n"), std::string::npos);
    }
    // Without the section nothing changes, the log's count lines included.
    const Converted plain = convert(band(), kVoices);
    EXPECT_EQ(plain.run.log.find("[TVE] TrMap"), std::string::npos);
}

// Each bad entry is named with its file, line and section and skipped: the
// song converts as without it.
TEST(TrackMap, BadEntriesAreWarnedAboutAndSkipped) {
    const std::string map = "[TrMap]\nx{4}\n3{29}\n3{0}\n3{TR4}\n9{2}\n1{2}\n-2{4}\n";
    const Converted skipped = convert(band("trx4 Drums", "trx2 Bass"), kVoices + map);
    const Converted named = convert(band("trx4 Drums", "trx2 Bass"), kVoices);
    EXPECT_EQ(skipped.run.status, 0);
    EXPECT_EQ(skipped.document, named.document);
    const std::string place = "[TVE] warning: tve.txt:";
    EXPECT_EQ(warnings(skipped.run.log),
              (std::vector<std::string>{
                  place + "4 [TrMap]: \"x\" is not a track number (tracks are counted from 1, as a sequencer shows "
                          "them); the entry is skipped",
                  place + "5 [TrMap]: \"29\" is not an output track (1 to 28, for TR1 to TR28); the entry is skipped",
                  place + "6 [TrMap]: \"0\" is not an output track (1 to 28, for TR1 to TR28); the entry is skipped",
                  place + "7 [TrMap]: \"TR4\" is not an output track (1 to 28, for TR1 to TR28); the entry is "
                          "skipped",
                  place + "10 [TrMap]: \"-2\" is not a track number (tracks are counted from 1, as a sequencer "
                          "shows them); the entry is skipped",
                  place + "9 [TrMap]: track 1 is the conductor track, which plays no notes; the entry is skipped",
                  place + "8 [TrMap]: the song has no track 9 (its tracks that play notes are 2 to 5); the entry "
                          "is skipped",
              }));
    EXPECT_NE(skipped.run.log.find("[TVE] TrMap=2\n"), std::string::npos);  // 9{2} and 1{2} are read
}

// The drums off TR4 and the bass on it are warned about, each with the
// [TrMap] entry that moves it; the proposed lines, pasted into tve.txt, give
// a run without those warnings, with the bass on TR2 where the drums were.
TEST(TrackMap, ProposedRoutingPastedIntoTheMappingFileSilencesTheWarnings) {
    const Converted first = convert(band(), kVoices);
    EXPECT_EQ(first.run.status, 0);
    EXPECT_EQ(warnings(first.run.log),
              (std::vector<std::string>{
                  "[PREP] warning: track 3 \"Drums\" has 3 notes on MIDI channel 10 but goes to TR2 by track order; "
                  "the [TrMap] entry 3{4} in tve.txt sends it to the noise channel TR4 (as \"trx4\" in its name "
                  "would)",
                  "[PREP] warning: track 5 \"Bass\" has 2 pitched notes but goes to TR4 by track order, the noise "
                  "channel, where they play as noise; the [TrMap] entry 5{2} in tve.txt sends it to TR2",
              }));
    const std::vector<std::string> proposed = proposedLines(first.run.log);
    EXPECT_EQ(proposed, (std::vector<std::string>{"[TrMap]", "3{4}", "5{2}"}));
    std::string pasted = kVoices;
    for (const std::string& line : proposed) pasted += line + "\n";
    const Converted second = convert(band(), pasted);
    EXPECT_EQ(second.run.status, 0);
    EXPECT_EQ(warnings(second.run.log), std::vector<std::string>{});
    EXPECT_EQ(second.document, convert(band("trx4 Drums", "trx2 Bass"), kVoices).document);
}

// 31 tracks: the hint names the two that track order sends past TR28 and
// proposes the output tracks that two empty tracks leave free (not TR5, the
// sample track); with those entries the song converts.
TEST(TrackMap, TracksPastTheLastOutputTrackAreNamed) {
    std::vector<TrackBuilder> tracks(31);
    tracks[0].name(0, "Big").tempo(0, 500000);
    for (int r = 1; r < 31; ++r) {
        tracks[static_cast<size_t>(r)].name(0, "Strings " + std::to_string(r + 1));
        if (r == 5 || r == 9 || r == 10) continue;
        tracks[static_cast<size_t>(r)].note(0, 480, r == 4 ? 9 : r % 8, 60 + r % 12);
    }
    const std::vector<uint8_t> song = buildMidi(tracks, 480);
    const Converted refused = convert(song, "");
    EXPECT_EQ(refused.run.status, 1);
    EXPECT_EQ(refused.run.out, "error: trx destination exceeds TR28\n");
    EXPECT_EQ(warnings(refused.run.log),
              std::vector<std::string>{
                  "[PREP] warning: TR28 is the last output track, and track order sends these tracks past it: "
                  "track 30 \"Strings 30\" (30{9}), track 31 \"Strings 31\" (31{10}); the [TrMap] entries in brackets "
                  "send them to output tracks no other track uses"});
    const std::vector<std::string> proposed = proposedLines(refused.run.log);
    EXPECT_EQ(proposed, (std::vector<std::string>{"[TrMap]", "30{9}", "31{10}"}));
    std::string pasted;
    for (const std::string& line : proposed) pasted += line + "\n";
    const Converted converted = convert(song, pasted);
    EXPECT_EQ(converted.run.status, 0) << converted.run.out;
    EXPECT_NE(converted.run.log.find("outTrack=28\n"), std::string::npos);
}

// Several songs: each verdict and hint names its song, one line sums the run
// up, and each document is the one the song gets alone.
TEST(TrackMap, ABatchNamesEachSongAndSumsUp) {
    TempDir dir;
    writeBytes(dir.file("a.mid"), band());
    writeBytes(dir.file("b.mid"), buildMidi({TrackBuilder().note(0, 480, 0, 60)}, 480, 0));
    writeBytes(dir.file("c.mid"), band("trx4 Drums", "trx2 Bass"));
    std::vector<std::string> alone;
    for (const char* song : {"a", "c"}) {
        const RunResult r = runBinary({std::string(song) + ".mid"}, dir.path());
        EXPECT_EQ(r.out, "Convert done\n");
        alone.push_back(readText(dir.file(std::string(song) + ".mml")));
        fs::remove(dir.file(std::string(song) + ".mml"));
    }
    const RunResult r = runBinary({"a.mid", "b.mid", "c.mid"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "a.mid: Convert done\n"
              "b.mid: error only supported MIDI is Format 1.\n"
              "c.mid: Convert done\n"
              "2 converted, 1 failed: b.mid (not format 1)\n");
    EXPECT_EQ(readText(dir.file("a.mml")), alone[0]);
    EXPECT_EQ(readText(dir.file("c.mml")), alone[1]);
    EXPECT_FALSE(fs::exists(dir.file("b.mml")));
    const std::vector<std::string> lines = linesOf(r.log);
    const auto named = [&](const std::string& start) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
    };
    EXPECT_EQ(named("a.mid: [PREP] warning: track 3 \"Drums\""), 1);
    EXPECT_EQ(named("a.mid: [PREP] to route as proposed"), 1);
    EXPECT_EQ(named("b.mid: hint: b.mid is format 0"), 1);
    EXPECT_EQ(named("[PREP] warning"), 0);
}

// The report's whole proposed [TrMap], pasted into tve.txt, is how the song
// is then routed: the report proposes no change, names the entries as the
// tracks' routes, and the converter has nothing to warn about.
TEST(TrackMap, TheReportsProposalPastedIsFollowed) {
    TempDir dir;
    writeBytes(dir.file("song.mid"), band());
    writeText(dir.file("tve.txt"), kVoices);
    const RunResult first = runProgram(TONEQUILL_REPORT_BINARY, {"song.mid"}, dir.path());
    ASSERT_EQ(first.status, 0) << first.out;
    const std::vector<std::string> lines = linesOf(first.out);
    auto at = std::find(lines.begin(), lines.end(), "[TrMap]");
    ASSERT_NE(at, lines.end()) << first.out;
    std::vector<std::string> proposed;
    for (; at != lines.end() && !at->starts_with(" "); ++at) proposed.push_back(*at);
    // Drums to the noise track, the bass (the lowest part) to the triangle,
    // the lead and the pad to the pulses.
    EXPECT_EQ(proposed, (std::vector<std::string>{"[TrMap]", "2{1}", "3{4}", "4{2}", "5{3}"}));
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(std::vector<std::string>(at, at + 4),
              (std::vector<std::string>{"  It would change:",
                                        "    track 3 \"Drums\" (drums): TR2 (base chip) -> TR4 (base chip, noise)",
                                        "    track 4 \"Pad\": TR3 (base chip) -> TR2 (base chip)",
                                        "    track 5 \"Bass\": TR4 (base chip, noise) -> TR3 (base chip)"}));

    std::string pasted = kVoices;
    for (const std::string& line : proposed) pasted += line + "\n";
    writeText(dir.file("tve.txt"), pasted);
    const RunResult second = runProgram(TONEQUILL_REPORT_BINARY, {"song.mid"}, dir.path());
    EXPECT_NE(second.out.find("  It changes nothing: the song is routed so already.\n"), std::string::npos);
    EXPECT_NE(second.out.find("  track 5 \"Bass\": 2 notes -> TR3 (base chip), by [TrMap] (line 7); not the home "
                              "track there\n"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(second.out.find("HINTS"), std::string::npos);
    EXPECT_EQ(warnings(runBinary({"song.mid"}, dir.path()).log), std::vector<std::string>{});
}

}  // namespace
}  // namespace tonequill::testing
