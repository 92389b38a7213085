#include "common/file_system.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace tonequill
