#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <system_error>

#include "platform/bulk_memory.h"

namespace tonequill {

// Writes a new file through an open file descriptor and a buffer of its
// own, setting aside room on the disk for each piece before writing it. The
// first failed write is kept with the system's reason; the stream over it
// then fails, and its owner tells the user why.
class DescriptorStreambuf : public std::streambuf {
public:
    explicit DescriptorStreambuf(int fd);
    ~DescriptorStreambuf() override = default;
    DescriptorStreambuf(const DescriptorStreambuf&) = delete;
    DescriptorStreambuf& operator=(const DescriptorStreambuf&) = delete;

    [[nodiscard]] const std::error_code& error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool drain();
    // Writes `size` bytes at the end of what is written.
    void put(const char* bytes, std::size_t size);

    int fd_;
    std::error_code error_;
    int64_t written_ = 0;
    static constexpr std::size_t kBufferSize = std::size_t{1} << 17;
    BulkBytes buffer_{kBufferSize};
};

}  // namespace tonequill
