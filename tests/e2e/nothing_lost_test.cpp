// What a run must neither lose nor let run away with: two songs of a batch
// with one document, an output linked to a FIFO of the run, mapping files
// with lone CRs or beyond reading, and a memory limit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace tonequill::testing {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> song(int32_t note = 60) {
    TrackBuilder conductor;
    conductor.name(0, "Demo").tempo(0, 500000);
    TrackBuilder lead;
    lead.program(0, 0, 0).note(0, 480, 0, note, 127).note(960, 1440, 0, note + 2, 127);
    return buildMidi({conductor, lead}, 480);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Two songs whose documents have one name: the second is refused, naming
// both, and the first one's document stays as it was written.
TEST(NothingLost, TheSecondSongOfABatchWithTheSameDocumentIsRefused) {
    struct Case {
        std::string first, second;
    };
    for (const Case& c : {Case{"c.mid", "c.MID"}, Case{"song.mid", "song.midi"}}) {
        SCOPED_TRACE(c.second);
        TempDir dir;
        writeBytes(dir.file(c.first), song(60));
        writeBytes(dir.file(c.second), song(72));
        const RunResult r = runBinary({c.first, c.second}, dir.path());
        const std::string output = c.first.substr(0, c.first.find('.')) + ".mml";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.first + ": Convert done\n" + c.second + ": error: the output '" + output + "' of '" + c.second +
                             "' is the document of '" + c.first +
                             "', earlier in this run, and is kept; rename one of the two songs\n1 converted, 1 failed: " +
                             c.second + " (its document is that of " + c.first + ")\n");
        TempDir alone;
        writeBytes(alone.file(c.first), song(60));
        ASSERT_EQ(runBinary({c.first}, alone.path()).status, 0);
        EXPECT_EQ(readText(dir.file(output)), readText(alone.file(output)));
    }
    // A file that is its own document has none: the song after it writes it.
    {
        TempDir dir;
        writeBytes(dir.file("song.mid"), song());
        writeText(dir.file("song.mml"), "an earlier document\r\n");
        const RunResult r = runBinary({"song.mml", "song.mid"}, dir.path());
        EXPECT_EQ(r.out, "song.mml: error: the output 'song.mml' is the input itself; rename the song so that its name "
                         "ends in .mid\nsong.mid: Convert done\n1 converted, 1 failed: song.mml (its output is the input "
                         "itself)\n");
    }
    // The same song twice writes the same document twice: nothing is lost.
    TempDir dir;
    writeBytes(dir.file("song.mid"), song());
    const RunResult twice = runBinary({"song.mid", "./song.mid"}, dir.path());
    EXPECT_EQ(twice.status, 0);
    EXPECT_EQ(twice.out, "song.mid: Convert done\n./song.mid: Convert done\n2 converted\n");
}

// A document linked to a FIFO that is also a song of the run is told apart
// by the file's identity alone: the FIFO is read once, by its own run.
TEST(NothingLost, AnOutputLinkedToAFifoOfTheRunIsRefusedWithoutReadingIt) {
    TempDir dir;
    writeBytes(dir.file("a.mid"), song());
    writeBytes(dir.file("fed.mid"), song());
    ASSERT_EQ(::mkfifo(dir.file("f").c_str(), 0600), 0);
    fs::create_symlink("f", dir.path() / "a.mml");
    const RunResult r = runCommand("{ cat fed.mid > f & } ; timeout 60 " + quote(TONEQUILL_BINARY) + " a.mid f", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "a.mid: error: the output 'a.mml' is another song of this run; rename that song so that its name ends "
              "in .mid\nf: Convert done\n1 converted, 1 failed: a.mid (its output is another song of this run)\n");
    EXPECT_TRUE(fs::is_regular_file(dir.file("f.mml")));
}

// An editor of old Macs ends lines with CR alone: every entry is read, with
// one warning naming the file.
TEST(NothingLost, AMappingFileWithCrLineEndsIsReadLineByLine) {
    TempDir crOnly;
    writeBytes(crOnly.file("song.mid"), song());
    writeText(crOnly.file("tve.txt"), "[EvMap]\r0{15,12,10}\r1{15,14}\r[E@Map]\r1{3}\r");
    const RunResult r = runBinary({"song.mid"}, crOnly.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.log, "[TVE] OPEN OK\n[TVE] warning: tve.txt:1: the line ends in a CR alone, as old Mac "
                                "editors end lines; every CR alone is read as a line end\n[TVE] DONE\n[TVE] E@Map=1\n"
                                "[TVE] EvMap=2\n"))
        << r.log;
    // The same entries with LF give the same document, and no warning.
    TempDir lf;
    writeBytes(lf.file("song.mid"), song());
    writeText(lf.file("tve.txt"), "[EvMap]\n0{15,12,10}\n1{15,14}\n[E@Map]\n1{3}\n");
    const RunResult plain = runBinary({"song.mid"}, lf.path());
    EXPECT_FALSE(contains(plain.log, "warning")) << plain.log;
    EXPECT_EQ(readText(crOnly.file("song.mml")), readText(lf.file("song.mml")));
}

// A tve.txt beside the song that is there but cannot be read (a folder here:
// no permission stops root) is named, with what is used instead, on the log
// and in the report.
TEST(NothingLost, AnUnreadableMappingFileBesideTheSongIsNamed) {
    struct Case {
        bool workingCopy;  // a readable tve.txt in the working directory
        std::string hint;
        std::string reportLine;
    };
    const std::vector<Case> cases = {
        {true,
         "hint: the mapping file music/tve.txt cannot be read (it is a folder); tve.txt in the working directory is "
         "used instead",
         "Mapping file: tve.txt (music/tve.txt cannot be read: it is a folder)\n"},
        {false,
         "hint: the mapping file music/tve.txt cannot be read (it is a folder); none is used, as there is no readable "
         "tve.txt in the working directory either",
         "Mapping file: none (music/tve.txt cannot be read: it is a folder; voices and envelopes use their defaults)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workingCopy);
        TempDir dir;
        fs::create_directories(dir.path() / "music/tve.txt");
        writeBytes(dir.file("music/song.mid"), song());
        if (c.workingCopy) writeText(dir.file("tve.txt"), "[EvMap]\n1{15}\n");
        const RunResult r = runBinary({"music/song.mid"}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(contains(r.log, "[TVE] path=tve.txt\n" + c.hint + "\n[TVE] loading: tve.txt\n")) << r.log;
        const RunResult report = runProgram(TONEQUILL_REPORT_BINARY, {"music/song.mid"}, dir.path());
        EXPECT_EQ(report.status, 0);
        EXPECT_TRUE(contains(report.out, c.reportLine)) << report.out;
        EXPECT_TRUE(contains(report.out, "HINTS\n  " + c.hint + "\n")) << report.out;
    }
    // The working directory's own, when it cannot be read, is named too.
    TempDir dir;
    fs::create_directories(dir.path() / "tve.txt");
    writeBytes(dir.file("song.mid"), song());
    const RunResult r = runBinary({"song.mid"}, dir.path());
    EXPECT_TRUE(contains(r.log, "hint: the mapping file tve.txt cannot be read (it is a folder); none is used\n"))
        << r.log;
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Under a memory limit too small for the work, the programs say so plainly
// and end with status 1; nothing aborts.
TEST(NothingLost, AMemoryLimitGivesAClearError) {
    TempDir dir;
    // A format-0 file of 24 MiB: one event every three bytes on 16 channels.
    std::vector<uint8_t> track;
    for (int channel = 0; track.size() < (size_t{24} << 20); channel = (channel + 1) % 16) {
        track.insert(track.end(), {0x00, static_cast<uint8_t>(0x90 | channel), 60, 100});
        for (int i = 0; i < 64; ++i) track.insert(track.end(), {0x01, 60, static_cast<uint8_t>(i % 2 ? 0 : 90)});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const auto length = static_cast<uint32_t>(track.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(length >> shift));
    file.insert(file.end(), track.begin(), track.end());
    writeBytes(dir.file("big.mid"), file);
    // A mapping file of one long line of tokens, its tables tens of times its size.
    std::string line = "[E@Map]\n1{";
    while (line.size() < (size_t{2} << 20) - 8) line += "a,";
    writeText(dir.file("tve.txt"), line + "}\n");
    writeBytes(dir.file("song.mid"), song());

    const std::string limit = "ulimit -v 24000; ";  // KiB of address space, about half of what either needs
    const RunResult split = runCommand(limit + quote(TONEQUILL_SPLIT_BINARY) + " big.mid out.mid", dir.path());
    EXPECT_EQ(split.status, 1);
    EXPECT_EQ(split.log, "error: not enough memory to split 'big.mid'\n");
    EXPECT_FALSE(fs::exists(dir.file("out.mid")));
    const RunResult convert = runCommand(limit + quote(TONEQUILL_BINARY) + " song.mid", dir.path());
    EXPECT_EQ(convert.status, 1);
    EXPECT_EQ(convert.out, "error: not enough memory to read the mapping file\n");
}
#endif

}  // namespace
}  // namespace tonequill::testing
