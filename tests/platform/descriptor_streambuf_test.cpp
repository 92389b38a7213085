#include "platform/descriptor_streambuf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace tonequill {
namespace {

std::string piecesOfEverySize(std::ostream& out) {
    std::string expected;
    for (size_t size : {1u, 100u, 131071u, 131072u, 131073u, 300000u, 3u}) {
        const std::string piece(size, static_cast<char>('a' + size % 26));
        out << piece << '\n';
        expected += piece + '\n';
    }
    return expected;
}

std::string contentsOf(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    return text;
}

// Room is set aside for each piece before it is written: the file ends up
// holding exactly the bytes written, no more.
TEST(DescriptorStreambuf, ANewFileHoldsExactlyWhatWasWritten) {
    char path[] = "/tmp/tonequill-descriptor-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string expected;
    {
        DescriptorStreambuf buffer(fd);
        std::ostream out(&buffer);
        expected = piecesOfEverySize(out);
        out.flush();
        EXPECT_FALSE(buffer.error());
    }
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(static_cast<size_t>(st.st_size), expected.size());
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    EXPECT_EQ(contentsOf(fd), expected);
    ::close(fd);
    std::remove(path);
}

// Where no room can be set aside, as on a pipe, the bytes are written all the same.
TEST(DescriptorStreambuf, WritesWhereNoRoomCanBeSetAside) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        DescriptorStreambuf buffer(ends[1]);
        std::ostream out(&buffer);
        out << "#Title\r\n" << std::string(1000, 'x');
        out.flush();
        EXPECT_FALSE(buffer.error());
    }
    ::close(ends[1]);
    EXPECT_EQ(contentsOf(ends[0]), "#Title\r\n" + std::string(1000, 'x'));
    ::close(ends[0]);
}

}  // namespace
}  // namespace tonequill
