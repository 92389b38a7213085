#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "midi_builder.h"
#include "platform/bulk_memory.h"

namespace tonequill {
namespace {

// A temporary file's name part: as many letters and digits as asked, and
// not the same twice.
TEST(FileSystem, RandomLettersAreLettersAndDigitsNeverTheSameTwice) {
    for (const std::size_t count : {0u, 1u, 10u, 300u}) {
        const std::string letters = files::randomLetters(count);
        ASSERT_EQ(letters.size(), count);
        EXPECT_EQ(letters.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
                  std::string::npos);
    }
    EXPECT_NE(files::randomLetters(10), files::randomLetters(10));
    // Every one of the 62 turns up in a long enough run.
    const std::string many = files::randomLetters(5000);
    for (const char c : std::string("azAZ09")) EXPECT_NE(many.find(c), std::string::npos) << c;
}

namespace fs = std::filesystem;

std::string scratchPath(const std::string& tag) {
    static std::atomic<int> counter{0};
    return (fs::temp_directory_path() /
            ("tonequill-read-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
        .string();
}

std::vector<uint8_t> pattern(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = 12345;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

std::vector<uint8_t> asVector(const ByteList& bytes) { return {bytes.begin(), bytes.end()}; }

// The arena's memory holds what earlier lists left there, and the read
// buffer is not cleared before the read fills it: whatever the file's size
// and however the reads come (a regular file at once, a pipe in pieces),
// the bytes held are exactly the file's, never a leftover one past its end.
TEST(FileSystem, ReadsAWholeFileExactlyInWhateverPiecesItComes) {
    BulkArena arena;
    {
        // Leave memory full of 0xEE for the buffers that come after.
        BulkList<uint8_t> dirty(std::size_t{8} << 20, 0xEE);
    }
    files::ReadRules rules;
    rules.limit = std::size_t{64} << 20;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                                   std::size_t{65537}, (std::size_t{3} << 20) + 5}) {
        const std::string path = scratchPath("file");
        const std::vector<uint8_t> want = pattern(size);
        testing::writeBytes(path, want);
        ByteList bytes;
        EXPECT_FALSE(files::readWholeFile(path, rules, bytes)) << size;
        EXPECT_EQ(asVector(bytes), want) << size;
        fs::remove(path);
    }

    // A FIFO fed in odd-sized pieces: each read gives back less than it asked for.
    const std::string fifo = scratchPath("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<uint8_t> want = pattern(300001);
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        for (std::size_t at = 0; at < want.size(); at += 777) {
            const std::size_t n = std::min<std::size_t>(777, want.size() - at);
            out.write(reinterpret_cast<const char*>(want.data() + at), static_cast<std::streamsize>(n));
            out.flush();
        }
    });
    ByteList bytes;
    EXPECT_FALSE(files::readWholeFile(fifo, rules, bytes));
    writer.join();
    EXPECT_EQ(asVector(bytes), want);
    fs::remove(fifo);
}

// The size limit holds to the byte; a file whose first bytes are not the
// ones asked for is read no further, and what was read is all that is held.
TEST(FileSystem, ReadingStopsAtTheLimitAndAtAWrongStart) {
    const std::string path = scratchPath("limit");
    testing::writeBytes(path, pattern(1000));
    files::ReadRules rules;
    rules.limit = 1000;
    ByteList bytes;
    EXPECT_FALSE(files::readWholeFile(path, rules, bytes));
    EXPECT_EQ(bytes.size(), 1000u);
    rules.limit = 999;
    EXPECT_EQ(files::readWholeFile(path, rules, bytes), std::make_error_code(std::errc::file_too_large));

    rules.limit = 1000;
    rules.mustStartWith = "MThd";
    EXPECT_FALSE(files::readWholeFile(path, rules, bytes));
    EXPECT_EQ(asVector(bytes), std::vector<uint8_t>(pattern(4)));
    fs::remove(path);
}

}  // namespace
}  // namespace tonequill
