/*
 * Runs the built binary end to end in temporary directories and checks its exit status, standard
 * output, log and the files it leaves. Songs come from smallSong, written with the format each
 * test needs. The tests cover what is printed for no input, for refused formats and for unreadable
 * files. They also cover runs of several inputs, options and the "--" separator, where the mapping
 * file and the output are found, failed writes that keep an existing document, outputs that would
 * overwrite an input, and the order of lines on a terminal.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/version.h"
#include "e2e_support.h"

namespace tonequill::testing {
namespace {

namespace fs = std::filesystem;

// A conductor track with a name and a tempo, and a lead with two notes on channel 0, at 480 ticks
// per quarter note; the format argument lets the same song be offered as format 0 or 2.
std::vector<uint8_t> smallSong(int format = 1) {
    TrackBuilder conductor;
    conductor.name(0, "Demo").tempo(0, 500000);
    TrackBuilder lead;
    lead.note(0, 480, 0, 60, 127).note(960, 1440, 0, 62, 127);
    return buildMidi({conductor, lead}, 480, format);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// With no arguments, the banner and a short usage go to standard output with status 0 and nothing
// in the log.
TEST(CommandLine, NoArgumentPrintsBannerAndUsage) {
    TempDir dir;
    auto r = runBinary({}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\nTonequill Ver.2026/5/20   tonequill-dev\nusage\ntonequill input.mid\n");
    EXPECT_EQ(r.log, "");
}

// Formats 0 and 2 get the same refusal and status 1: the log shows the format, reading never
// starts, and no document appears.
TEST(CommandLine, RefusesFormatsOtherThanOne) {
    for (int format : {0, 2}) {
        TempDir dir;
        writeBytes(dir.file("song.mid"), smallSong(format));
        auto r = runBinary({"song.mid"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "error only supported MIDI is Format 1.\n");
        EXPECT_TRUE(contains(r.log, "[MIDI] format=" + std::to_string(format) + "\n"));
        EXPECT_FALSE(contains(r.log, "[MIDI] reading..."));
        EXPECT_FALSE(fs::exists(dir.file("song.mml")));
        // A format-0 file can be split; the hint says how, as a command to copy.
        const std::string hint =
            "hint: song.mid is format 0; \"tonequill-split song.mid\" writes song-f1.mid, which tonequill converts\n";
        // Only format 0 gets the hint, and the file it names follows splitOutputPath: "song.mid"
        // gives "song-f1.mid".
        EXPECT_EQ(contains(r.log, "[MIDI] format=0\n" + hint), format == 0) << r.log;
        EXPECT_EQ(contains(r.log, "hint:"), format == 0) << r.log;
    }
    TempDir dir;
    writeBytes(dir.file("my song.mid"), smallSong(0));
    writeBytes(dir.file("-x.mid"), smallSong(0));
    // The suggested command is quoted to be copied: a name with a space gets single quotes, and a
    // name starting with a dash gets "--" before it. Here "--" also ends the options, so "-x.mid"
    // is read as a file.
    auto r = runBinary({"my song.mid", "--", "-x.mid"}, dir.path());
    EXPECT_TRUE(contains(r.log, "hint: my song.mid is format 0; \"tonequill-split 'my song.mid'\" writes my song-f1.mid, "
                                "which tonequill converts\n"))
        << r.log;
    EXPECT_TRUE(contains(r.log, "hint: -x.mid is format 0; \"tonequill-split -- -x.mid\" writes -x-f1.mid, "
                                "which tonequill converts\n"))
        << r.log;
}

// A missing file, a text file and a directory all give the same "read error", with format -1
// logged before reading starts.
TEST(CommandLine, MissingOrGarbageInputIsAReadError) {
    TempDir dir;
    writeText(dir.file("garbage.mid"), "this is not a MIDI file at all");
    fs::create_directory(dir.file("folder.mid"));
    for (const char* input : {"missing.mid", "garbage.mid", "folder.mid"}) {
        auto r = runBinary({input}, dir.path());
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_EQ(r.out, "read error\n") << input;
        EXPECT_TRUE(contains(r.log, "[MIDI] format=-1\n[MIDI] reading...\n")) << r.log;
    }
    EXPECT_FALSE(fs::exists(dir.file("missing.mml")));
    EXPECT_FALSE(fs::exists(dir.file("garbage.mml")));
}

// The first two log lines show the mapping file being found and loaded; the later checks pin the
// order of the read, prepare and write phases.
TEST(CommandLine, SuccessfulRunFramesTheConversion) {
    TempDir dir;
    writeBytes(dir.file("song.mid"), smallSong());
    auto r = runBinary({"song.mid"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Convert done\n");
    auto lines = linesOf(r.log);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "[TVE] path=tve.txt");
    EXPECT_EQ(lines[1], "[TVE] loading: tve.txt");
    EXPECT_TRUE(contains(r.log, "[MIDI] format=1\n[MIDI] reading...\n[MIDI] read OK\n[PREP] start\n"));
    EXPECT_TRUE(contains(r.log, "[PREP] done\n[WRITE] start\n"));
    EXPECT_EQ(lines.back(), "[WRITE] end");
    EXPECT_TRUE(fs::exists(dir.file("song.mml")));
}

// Each file is converted in turn exactly as it is alone: its own mapping
// file, output, messages and progress lines; one that fails stops nothing
// but makes the status 1.
TEST(CommandLine, SeveralInputsConvertInTurnEachAsIfAlone) {
    TempDir dir;
    fs::create_directories(dir.path() / "music");
    writeBytes(dir.file("first.mid"), smallSong());
    auto broken = smallSong();
    // Cutting the last 5 bytes makes a file that fails to read.
    broken.resize(broken.size() - 5);
    writeBytes(dir.file("broken.mid"), broken);
    writeBytes(dir.file("single.mid"), smallSong(0));
    writeBytes(dir.file("music/last.mid"), smallSong());
    // A mapping file of its own in "music" makes last.mml differ from first.mml, which the later
    // check relies on.
    writeText(dir.file("music/tve.txt"), "[EvMap]\n1{15,10,5}\n");
    const std::vector<std::string> inputs = {"first.mid", "broken.mid", "single.mid", "music/last.mid"};

    // Alone, a song's messages are as ever; together, each verdict and hint
    // names its song, and a summary ends the run.
    std::string out;
    std::string log;
    // The expected combined output is built from single runs. Each standard-output line gets its
    // input's name in front, hint lines in the log get it too, and other log lines stay as they
    // are.
    for (const std::string& input : inputs) {
        auto alone = runBinary({input}, dir.path());
        EXPECT_EQ(alone.status, input == "broken.mid" || input == "single.mid" ? 1 : 0) << input;
        out += input + ": " + alone.out;
        for (const std::string& line : linesOf(alone.log)) log += (line.starts_with("hint:") ? input + ": " : "") + line + "\n";
    }
    // The summary counts successes and failures and names each failure with its reason, in input
    // order.
    out += "2 converted, 2 failed: broken.mid (read error), single.mid (not format 1)\n";
    const std::string first = readText(dir.file("first.mml"));
    const std::string last = readText(dir.file("music/last.mml"));
    // Proves the folder's mapping file matters before the combined run's documents are compared
    // with these.
    ASSERT_NE(first, last);  // the folder's own mapping file is used
    // Removed so that the combined run has to write both documents again.
    fs::remove(dir.file("first.mml"));
    fs::remove(dir.file("music/last.mml"));

    auto together = runBinary(inputs, dir.path());
    EXPECT_EQ(together.status, 1);
    EXPECT_EQ(together.out, out);
    EXPECT_EQ(together.log, log);
    EXPECT_EQ(readText(dir.file("first.mml")), first);
    EXPECT_EQ(readText(dir.file("music/last.mml")), last);
    EXPECT_FALSE(fs::exists(dir.file("broken.mml")));
    EXPECT_FALSE(fs::exists(dir.file("single.mml")));

    // With no failures, the summary has no "failed" part and the status is 0.
    auto allGood = runBinary({"first.mid", "music/last.mid"}, dir.path());
    EXPECT_EQ(allGood.status, 0);
    EXPECT_EQ(allGood.out, "first.mid: Convert done\nmusic/last.mid: Convert done\n2 converted\n");
}

TEST(CommandLine, HelpAndVersionAnswerAndConvertNothing) {
    TempDir dir;
    writeBytes(dir.file("song.mid"), smallSong());
    // A help option anywhere among the arguments wins: nothing is converted and the log stays
    // empty.
    for (const char* help : {"--help", "-h"}) {
        auto r = runBinary({"song.mid", help}, dir.path());
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.log, "") << help;
        for (const char* part : {"usage: tonequill [options] input.mid...\n", "-h, --help", "--version", "  --  ",
                                 "tonequill-split song.mid", "Exit status:\n  0  ", "\n  1  "}) {
            EXPECT_TRUE(contains(r.out, part)) << help << ": " << part;
        }
    }
    // The version output is the version string followed by a line explaining the banner's label.
    auto version = runBinary({"--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tonequill ") + kVersion +
                               "\nThe banner's \"Ver.2026/5/20\" is the date of the conversion rules this version "
                               "follows.\n");
    EXPECT_EQ(version.log, "");
    EXPECT_FALSE(fs::exists(dir.file("song.mml")));
}

TEST(CommandLine, AnUnknownOptionIsAnErrorWithTheUsage) {
    TempDir dir;
    writeBytes(dir.file("song.mid"), smallSong());
    writeBytes(dir.file("-x.mid"), smallSong());
    struct Case {
        const char* option;
        const char* message;
    };
    // A dash-led name that is also a file gets advice to put "--" before it, and a lone "-" is
    // refused because standard input is not read.
    for (const Case& c : {Case{"--frobnicate", "tonequill: unknown option \"--frobnicate\"\n"},
                          Case{"-x.mid", "tonequill: unknown option \"-x.mid\" (for a file of that name: -- -x.mid)\n"},
                          Case{"-", "tonequill: \"-\" (standard input) cannot be read: name the file (\"./-\" for a "
                                    "file called \"-\")\n"}}) {
        auto r = runBinary({"song.mid", c.option}, dir.path());
        EXPECT_EQ(r.status, 1) << c.option;
        EXPECT_EQ(r.out, "") << c.option;
        // rfind with position 0 finds the message only at the log's very start.
        EXPECT_EQ(r.log.rfind(c.message, 0), 0u) << r.log;
        EXPECT_TRUE(contains(r.log, "\nusage: tonequill [options] input.mid...\n")) << c.option;
        EXPECT_FALSE(fs::exists(dir.file("song.mml"))) << c.option;
    }
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
    TempDir dir;
    writeBytes(dir.file("-x.mid"), smallSong());
    writeBytes(dir.file("--help"), smallSong());
    // After "--", even "--help" is a file name and is converted.
    auto r = runBinary({"--", "-x.mid", "--help"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.out, "-x.mid: Convert done\n--help: Convert done\n2 converted\n");
    EXPECT_TRUE(fs::exists(dir.file("-x.mml")));
    EXPECT_TRUE(fs::exists(dir.file("--help.mml")));
    // With nothing after it, the banner shows as without arguments.
    auto bare = runBinary({"--"}, dir.path());
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.out, "\nTonequill Ver.2026/5/20   tonequill-dev\nusage\ntonequill input.mid\n");
}

TEST(CommandLine, MappingFileBesideTheInputElseInTheWorkingDirectory) {
    TempDir dir;
    fs::create_directories(dir.path() / "music");
    writeBytes(dir.file("music/song.mid"), smallSong());
    // With no mapping file beside the input, the one in the working directory is named.
    auto without = runBinary({"music/song.mid"}, dir.path());
    EXPECT_TRUE(contains(without.log, "[TVE] path=tve.txt\n")) << without.log;
    // Even an empty file beside the input is enough for it to be chosen.
    writeText(dir.file("music/tve.txt"), "");
    auto beside = runBinary({"music/song.mid"}, dir.path());
    EXPECT_TRUE(contains(beside.log, "[TVE] path=music/tve.txt\n")) << beside.log;
    EXPECT_TRUE(fs::exists(dir.file("music/song.mml")));
}

TEST(CommandLine, OutputPathReplacesTheExtensionOfTheFileNameOnly) {
    struct Case {
        const char* input;
        const char* output;
    };
    // A dot in a folder's name never starts the extension: the document
    // always lands beside the input.
    for (const Case& c : {Case{"song", "song.mml"}, Case{"a.b.mid", "a.b.mml"},
                          Case{"old.songs/tune", "old.songs/tune.mml"}, Case{"./song", "song.mml"},
                          Case{"old.songs/b.c.mid", "old.songs/b.c.mml"}}) {
        TempDir dir;
        fs::create_directories(dir.path() / "old.songs");
        writeBytes(dir.file(c.input), smallSong());
        auto r = runBinary({c.input}, dir.path());
        EXPECT_EQ(r.status, 0) << c.input << r.out;
        EXPECT_TRUE(fs::exists(dir.file(c.output))) << c.input;
        // "old.mml" would mean the folder's dot was taken for the extension, and ".mml" that
        // "./song" was cut at its first dot.
        EXPECT_FALSE(fs::exists(dir.file("old.mml"))) << c.input;
        EXPECT_FALSE(fs::exists(dir.file(".mml"))) << c.input;
    }
}

TEST(CommandLine, UnwritableOutputIsAnErrorAndKeepsTheExistingDocument) {
    // Root ignores permission bits, so a directory at the output's path makes the write fail
    // instead.
    if (::geteuid() == 0) {
        // root writes anywhere; a directory in the way of the output stands in for a read-only place
        TempDir dir;
        writeBytes(dir.file("song.mid"), smallSong());
        fs::create_directory(dir.file("song.mml"));
        auto r = runBinary({"song.mid"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.out, "error: ")) << r.out;
        EXPECT_TRUE(contains(r.out, "song.mml")) << r.out;
        EXPECT_FALSE(contains(r.out, "Convert done"));
    }
    TempDir dir;
    fs::create_directories(dir.path() / "ro");
    writeBytes(dir.file("ro/song.mid"), smallSong());
    writeText(dir.file("ro/song.mml"), "precious\r\n");
    // Read and execute only: files in the folder can be read, but none can be created or replaced.
    fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    auto r = runBinary({"ro/song.mid"}, dir.path());
    // Restored right after the run, so the later checks can read the folder and the temporary
    // directory can be removed.
    fs::permissions(dir.path() / "ro", fs::perms::owner_all);
    // Only a user other than root meets the read-only folder, so only then are the failure and the
    // kept document checked.
    if (::geteuid() != 0) {
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.out, "error: ")) << r.out;
        EXPECT_TRUE(contains(r.out, "ro/song.mml")) << r.out;
        EXPECT_EQ(readText(dir.file("ro/song.mml")), "precious\r\n");
    }
    // The failed write leaves no file with ".tmp" in its name in the folder.
    for (const auto& entry : fs::directory_iterator(dir.path() / "ro")) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST(CommandLine, AFailedReadLeavesAnExistingDocumentUntouched) {
    TempDir dir;
    auto bytes = smallSong();
    // A song cut short fails to read, and the existing document must keep its exact bytes.
    bytes.resize(bytes.size() - 5);
    writeBytes(dir.file("song.mid"), bytes);
    writeText(dir.file("song.mml"), "precious\r\n");
    auto r = runBinary({"song.mid"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "read error\n");
    EXPECT_EQ(readText(dir.file("song.mml")), "precious\r\n");
}

// A song that its own document would replace is refused and kept as it was:
// a MIDI file named like a document, and a document's name linked to the song.
TEST(CommandLine, ASongItsDocumentWouldReplaceIsRefusedAndKept) {
    struct Case {
        const char* what;
        const char* input;
        void (*link)(const fs::path& song, const fs::path& document);
    };
    // Three ways the output is the input: an input already named like a document, a symbolic link
    // from the document's name to the song, and a hard link.
    const Case cases[] = {
        {"named like a document", "song.mml", nullptr},
        {"symbolic link", "song.mid", [](const fs::path& song, const fs::path& document) {
             // The link target is relative, so the link resolves inside the temporary directory.
             fs::create_symlink(song.filename(), document);
         }},
        {"hard link", "song.mid", [](const fs::path& song, const fs::path& document) {
             fs::create_hard_link(song, document);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::vector<uint8_t> song = smallSong();
        writeBytes(dir.file(c.input), song);
        if (c.link) c.link(dir.path() / c.input, dir.path() / "song.mml");
        const RunResult r = runBinary({c.input}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "error: the output 'song.mml' is the input itself; rename the song so that its name ends in .mid\n");
        // The refusal comes before any log line is written.
        EXPECT_EQ(r.log, "");
        const std::string kept = readText(dir.file(c.input));
        // The song's bytes must be unchanged after the run.
        EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.end()), song);
    }
}

// Songs of one run: a document that would replace another song of the run is
// not written, in either order, and the other song is converted and kept.
TEST(CommandLine, ADocumentThatWouldReplaceAnotherSongOfTheRunIsNotWritten) {
    // Both orders, since "a" has no extension: its document "a.mml" is a symbolic link to b.mid.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"a", "b.mid"}, {"b.mid", "a"}}) {
        SCOPED_TRACE(args[0]);
        TempDir dir;
        const std::vector<uint8_t> song = smallSong();
        writeBytes(dir.file("a"), song);
        writeBytes(dir.file("b.mid"), song);
        fs::create_symlink("b.mid", dir.path() / "a.mml");  // a's document would go into b.mid
        const RunResult r = runBinary(args, dir.path());
        EXPECT_EQ(r.status, 1);
        const std::string refused =
            "a: error: the output 'a.mml' is another song of this run; rename that song so that its name ends in "
            ".mid\n";
        // Verdicts follow the order of the arguments, and the summary gives the reason for the
        // refused song.
        EXPECT_EQ(r.out, (args[0] == "a" ? refused + "b.mid: Convert done\n" : "b.mid: Convert done\n" + refused) +
                             "1 converted, 1 failed: a (its output is another song of this run)\n");
        const std::string kept = readText(dir.file("b.mid"));
        EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.end()), song);
        // The other song is still converted into its own document.
        EXPECT_TRUE(fs::exists(dir.file("b.mml")));
    }
    // An earlier document named too, as by "tonequill *", is no song: it is
    // replaced as usual, and converting it is refused.
    TempDir dir;
    writeBytes(dir.file("song.mid"), smallSong());
    writeText(dir.file("song.mml"), "an earlier document\r\n");
    // song.mid is converted first and replaces song.mml; the second input then names that
    // document, whose output would be itself, so it is refused.
    const RunResult r = runBinary({"song.mid", "song.mml"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "song.mid: Convert done\n"
              "song.mml: error: the output 'song.mml' is the input itself; rename the song so that its name ends in "
              ".mid\n"
              "1 converted, 1 failed: song.mml (its output is the input itself)\n");
    // The document now begins with the title line for "Demo", so it came from song.mid.
    EXPECT_EQ(readText(dir.file("song.mml")).rfind("#Title\t\t\"Demo\"\r\n", 0), 0u);
}

// On a terminal, where standard output shows each line as it comes, every
// message and verdict still shows after the log lines that led to it, and a
// hint after the message it explains.
TEST(CommandLine, OnATerminalEachVerdictShowsAfterTheLinesThatLedToIt) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // These lines must appear one right after another; `last` must be the final line shown.
        std::vector<std::string> run;  // lines the terminal shows one after another
        std::string last;              // the last line it shows
    };
    const std::vector<Case> cases = {
        {"converted", {"song.mid"}, {"[TR29] build end", "[WRITE] end", "Convert done"}, "Convert done"},
        {"missing",
         {"missing.mid"},
         {"[MIDI] reading...", "[MIDI] cannot read 'missing.mid': No such file or directory", "read error"},
         "read error"},
        {"format 0",
         {"zero.mid"},
         {"[MIDI] format=0", "error only supported MIDI is Format 1.",
          "hint: zero.mid is format 0; \"tonequill-split zero.mid\" writes zero-f1.mid, which tonequill converts"},
         "hint: zero.mid is format 0; \"tonequill-split zero.mid\" writes zero-f1.mid, which tonequill converts"},
        {"output in the way",
         {"blocked.mid"},
         {"[WRITE] start", "error: cannot write 'blocked.mml': it is a directory"},
         "error: cannot write 'blocked.mml': it is a directory"},
        {"two songs",
         {"song.mid", "song.mid"},
         {"[WRITE] end", "song.mid: Convert done", "[TVE] path=tve.txt"},
         "2 converted"},
    };
    TempDir dir;
    writeBytes(dir.file("song.mid"), smallSong());
    writeBytes(dir.file("zero.mid"), smallSong(0));
    writeBytes(dir.file("blocked.mid"), smallSong());
    fs::create_directory(dir.file("blocked.mml"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = runBinaryOnTerminal(c.args, dir.path());
        // The helper reports "no terminal" in place of a log when no pseudo-terminal can be made.
        if (r.log == "no terminal") GTEST_SKIP() << "this machine cannot make a pseudo-terminal";
        const std::vector<std::string> lines = linesOf(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.last) << r.out;
        // std::search finds the expected lines as one unbroken run, in order.
        EXPECT_NE(std::search(lines.begin(), lines.end(), c.run.begin(), c.run.end()), lines.end()) << r.out;
    }
}

}  // namespace
}  // namespace tonequill::testing
