/*
 * Collects output in a fixed bulk buffer and writes it to the descriptor through
 * files::reserveRoom and files::writeAll. Characters and small pieces gather in the put area;
 * overflow and sync drain it, and a piece larger than the free room goes out directly once the
 * buffer is drained. After put records an error, drain refuses all further writes, so every later
 * call on the stream fails.
 */
#include "platform/descriptor_streambuf.h"

#include <cstring>

#include "platform/file_system.h"

namespace tonequill {

DescriptorStreambuf::DescriptorStreambuf(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + kBufferSize); }

bool DescriptorStreambuf::drain() {
    if (error_) return false;
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    if (size > 0) put(pbase(), size);
    // The put area is reset to the whole buffer even after a failure, so pptr never runs past
    // epptr.
    setp(buffer_.data(), buffer_.data() + kBufferSize);
    return !error_;
}

DescriptorStreambuf::int_type DescriptorStreambuf::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize DescriptorStreambuf::xsputn(const char* s, std::streamsize n) {
    const auto room = static_cast<std::streamsize>(epptr() - pptr());
    // A piece exactly as large as the room still fits: the buffer fills up and the next write
    // drains it.
    if (n <= room) {
        std::memcpy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    // A large piece goes straight out after what is buffered.
    if (!drain()) return 0;
    put(s, static_cast<std::size_t>(n));
    return error_ ? 0 : n;
}

void DescriptorStreambuf::put(const char* bytes, std::size_t size) {
    error_ = files::reserveRoom(fd_, written_, size);
    if (!error_) error_ = files::writeAll(fd_, bytes, size);
    written_ += static_cast<int64_t>(size);
}

int DescriptorStreambuf::sync() { return drain() ? 0 : -1; }

}  // namespace tonequill
