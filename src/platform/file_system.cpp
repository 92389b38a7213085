/*
 * Gives the program one set of file calls over POSIX and Windows, turning each failure into a
 * std::error_code built from errno or the system's last error. Path helpers split names; describe
 * and whyNotReadable inspect a path; readWholeFile reads a file under ReadRules with a prefix
 * check and a size limit. The writing helpers open or exclusively create a file, write every byte,
 * reserve disk room, copy owner, mode and extended attributes, and rename over a target, and
 * several of them do nothing on Windows. resolveLinks and the FileId functions find the real
 * target of a path and compare files by identity.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/xattr.h>
#endif
#endif

namespace tonequill::files {
namespace {

// Reads errno when it is called, so it must come straight after the failing call, before anything
// else can change errno.
std::error_code lastError() { return {errno, std::generic_category()}; }

#ifdef _WIN32
using StatBuffer = struct _stat64;
int statPath(const std::string& path, StatBuffer& st) { return _stat64(path.c_str(), &st); }
int statFd(int fd, StatBuffer& st) { return _fstat64(fd, &st); }
bool isRegular(const StatBuffer& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
bool isDirectory(const StatBuffer& st) { return (st.st_mode & _S_IFMT) == _S_IFDIR; }
int readSome(int fd, uint8_t* to, std::size_t size) {
    // _read takes an unsigned count, so a request is capped at 1 GiB; the caller's loop asks again
    // for the rest.
    return _read(fd, to, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int closeFd(int fd) { return _close(fd); }
#else
using StatBuffer = struct stat;
int statPath(const std::string& path, StatBuffer& st) { return ::stat(path.c_str(), &st); }
int statFd(int fd, StatBuffer& st) { return ::fstat(fd, &st); }
bool isRegular(const StatBuffer& st) { return S_ISREG(st.st_mode); }
bool isDirectory(const StatBuffer& st) { return S_ISDIR(st.st_mode); }
// A read interrupted by a signal is retried; any other failure returns -1 with errno set.
ssize_t readSome(int fd, uint8_t* to, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd, to, size);
    } while (got < 0 && errno == EINTR);
    return got;
}
int closeFd(int fd) { return ::close(fd); }
#endif

}  // namespace

// Keeps the trailing separator, so "a/b.txt" gives "a/" and a bare name gives an empty string;
// either slash counts on every platform.
std::string folderOf(const std::string& path) {
    const auto separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// A dot counts only inside the last name and not as its first character: "dir.x/name" and
// "dir/.hidden" come back unchanged, while "dir/song.mid" gives "dir/song".
std::string withoutExtension(const std::string& path) {
    const auto nameStart = folderOf(path).size();
    const auto dot = path.find_last_of('.');
    return dot != std::string::npos && dot > nameStart ? path.substr(0, dot) : path;
}

// A path that does not exist is not an error: facts stay default with exists false. The mode keeps
// the permission, set-user, set-group and sticky bits (07777) and drops the file type.
std::error_code describe(const std::string& path, FileFacts& facts) {
    facts = FileFacts{};
    StatBuffer st{};
    if (statPath(path, st) != 0) {
        if (errno == ENOENT) return {};
        return lastError();
    }
    facts.exists = true;
    facts.isDirectory = isDirectory(st);
    facts.isRegular = isRegular(st);
    facts.mode = static_cast<uint32_t>(st.st_mode) & 07777;
    facts.linkCount = static_cast<uint64_t>(st.st_nlink);
    facts.owner = static_cast<uint32_t>(st.st_uid);
    facts.group = static_cast<uint32_t>(st.st_gid);
    return {};
}

// On Linux, getentropy bytes are sampled with rejection so each letter is equally likely; if
// getentropy fails, the partial result is dropped and a Mersenne Twister seeded from random_device
// and the clock makes all count letters instead.
std::string randomLetters(std::size_t count) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr std::size_t kChoices = sizeof kLetters - 1;
    std::string letters;
#ifdef __linux__
    // Bytes from the system's source of randomness, each below 248 (4 times
    // the 62 letters) taken as one letter.
    unsigned char bytes[64];
    while (letters.size() < count) {
        // getentropy accepts at most 256 bytes per call, so 64 per round stays within it.
        if (::getentropy(bytes, sizeof bytes) != 0) break;
        for (const unsigned char b : bytes) {
            if (b < 4 * kChoices && letters.size() < count) letters += kLetters[b % kChoices];
        }
    }
    if (letters.size() == count) return letters;
    letters.clear();
#endif
    std::random_device device;
    std::seed_seq seed{device(), device(),
                       static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
    std::mt19937 generator(seed);
    std::uniform_int_distribution<std::size_t> pick(0, kChoices - 1);
    for (std::size_t i = 0; i < count; ++i) letters += kLetters[pick(generator)];
    return letters;
}

// An interrupted close returns success instead of an error, and it is not retried.
std::error_code closeFile(int fd) {
    if (closeFd(fd) != 0 && errno != EINTR) return lastError();
    return {};
}

// Opens the path as a read would and reports why it cannot be read: the open's error, a directory,
// or anything that is not a regular file. O_NONBLOCK keeps a FIFO from waiting for a writer during
// the check. An empty code means readable.
std::error_code whyNotReadable(const std::string& path) {
#ifdef _WIN32
    const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
#endif
    if (fd < 0) return lastError();
    StatBuffer st{};
    std::error_code code;
    if (statFd(fd, st) != 0) {
        code = lastError();
    } else if (isDirectory(st)) {
        code = std::make_error_code(std::errc::is_a_directory);
    } else if (!isRegular(st)) {
        code = std::make_error_code(std::errc::invalid_argument);
    }
    // The close result is ignored; only the check's outcome is returned.
    closeFd(fd);
    return code;
}

bool canReadRegularFile(const std::string& path) { return !whyNotReadable(path); }

// On every return, bytes hold only bytes actually read. A regular file with a stat size is read
// into one reserved block, then in 64 KiB steps until a short step shows its end; pipes and
// devices, where the rules allow them, use the steps alone. More than rules.limit bytes gives
// file_too_large.
std::error_code readWholeFile(const std::string& path, const ReadRules& rules, ByteList& bytes) {
    bytes.clear();
#ifdef _WIN32
    const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
    // Without O_NONBLOCK a FIFO would wait here for a writer even when the
    // rules refuse it; for anything that is read, blocking reads come back.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (rules.regularOnly ? O_NONBLOCK : 0));
#endif
    if (fd < 0) return lastError();
    auto fail = [&](std::error_code code) {
        closeFd(fd);
        return code;
    };
    StatBuffer st{};
    if (statFd(fd, st) != 0) return fail(lastError());
    if (isDirectory(st)) return fail(std::make_error_code(std::errc::is_a_directory));
    if (rules.regularOnly && !isRegular(st)) return fail(std::make_error_code(std::errc::invalid_argument));
#ifndef _WIN32
    if (rules.regularOnly) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif

    auto readInto = [&](std::size_t size) -> std::error_code {
        // Reads until `size` bytes are held or the file ends. The room made
        // for a read is not cleared, so the list is cut back to what each
        // read gave: it never holds a byte that was not read.
        while (bytes.size() < size) {
            const std::size_t before = bytes.size();
            bytes.resize(size);
            const auto got = readSome(fd, bytes.data() + before, size - before);
            if (got < 0) {
                bytes.resize(before);
                return lastError();
            }
            bytes.resize(before + static_cast<std::size_t>(got));
            if (got == 0) break;
        }
        return {};
    };

    // The first bytes tell whether the rest is worth reading.
    if (!rules.mustStartWith.empty()) {
        if (auto code = readInto(rules.mustStartWith.size())) return fail(code);
        // Compares only the bytes actually read, then rejects a file shorter than the prefix;
        // either case closes the file and returns an empty code, leaving bytes holding just what
        // was read of the prefix.
        if (!std::equal(bytes.begin(), bytes.end(), rules.mustStartWith.begin(),
                        rules.mustStartWith.begin() + static_cast<std::ptrdiff_t>(bytes.size())) ||
            bytes.size() < rules.mustStartWith.size()) {
            return fail({});
        }
    }
    // Whatever follows a regular file's size (a file that grew), or all of a
    // pipe or a device, is read in steps of this size.
    constexpr std::size_t kStep = std::size_t{1} << 16;
    if (isRegular(st) && st.st_size > 0) {
        // A regular file says its size: its bytes go into room made once,
        // with room for the step that finds its end.
        if (static_cast<uint64_t>(st.st_size) > rules.limit) return fail(std::make_error_code(std::errc::file_too_large));
        // Reserving the size plus one step lets the step that finds the end land without growing
        // the list again.
        bytes.reserve(static_cast<std::size_t>(st.st_size) + kStep);
        if (auto code = readInto(static_cast<std::size_t>(st.st_size))) return fail(code);
    }
    for (;;) {
        const std::size_t before = bytes.size();
        // Asks for at most one byte past the limit, so reaching limit + 1 bytes proves the file
        // too large without reading on. Example: limit 100 with 90 bytes held gives want =
        // min(65536, 101 - 90) = 11, and getting all 11 makes 101 bytes, over the limit.
        const std::size_t want = std::min(kStep, rules.limit + 1 - std::min(before, rules.limit));
        if (auto code = readInto(before + want)) return fail(code);
        if (bytes.size() > rules.limit) return fail(std::make_error_code(std::errc::file_too_large));
        // A step that comes back short means the file has ended.
        if (bytes.size() < before + want) break;
    }
    // The bytes stay as read even when the close fails and its error is returned.
    if (closeFd(fd) != 0 && errno != EINTR) return lastError();
    return {};
}

#ifdef _WIN32

// No path is treated as a standard stream on Windows.
std::optional<int> streamDescriptor(const std::string&) { return std::nullopt; }

std::error_code resolveLinks(const std::string& path, std::string& target) {
    target = path;  // links on Windows are left to the system
    return {};
}

std::error_code openForWriting(const std::string& path, int& fd) {
    fd = _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    return fd < 0 ? lastError() : std::error_code{};
}

// The privacy flag is ignored here; the file is made readable and writable.
std::error_code createExclusive(const std::string& path, bool, int& fd) {
    fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    return fd < 0 ? lastError() : std::error_code{};
}

std::error_code writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // Capped at 1 GiB per call because _write takes an unsigned count; a short write advances
        // data and size, and the loop writes the rest.
        const int wrote = _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
        if (wrote < 0) return lastError();
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return {};
}

std::error_code truncateTo(int fd, int64_t size) {
    // _chsize_s returns an errno value instead of setting errno, so the code is built from its
    // result.
    const errno_t code = _chsize_s(fd, size);
    return code != 0 ? std::error_code(code, std::generic_category()) : std::error_code{};
}

void copyOwnerAndMode(int, const FileFacts&) {}

void copyExtendedAttributes(int, int) {}

std::error_code replace(const std::string& from, const std::string& to) {
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move has been flushed to disk.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

void removeFile(const std::string& path) { _unlink(path.c_str()); }

std::optional<FileId> fileId(const std::string& path) {
    // Access 0 with full sharing asks for metadata only, and FILE_FLAG_BACKUP_SEMANTICS lets a
    // directory be opened too; the volume serial and the 64-bit file index then identify the file.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::optional<FileId> fileIdOfDescriptor(int fd) {
    // _get_osfhandle maps the C runtime descriptor to its Windows handle, giving
    // INVALID_HANDLE_VALUE for a descriptor it does not know.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

#else

// Recognises paths naming a descriptor already open: /dev/stdout, /dev/stderr, and /dev/fd/N or
// /proc/self/fd/N where N is one to nine digits. Example: "/dev/fd/12" gives 12, while "/dev/fd/"
// and "/dev/fd/1x" give none.
std::optional<int> streamDescriptor(const std::string& path) {
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.starts_with(folder) || path.size() == folder.size() || path.size() > folder.size() + 9) continue;
        int fd = 0;
        for (std::size_t i = folder.size(); i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9') return std::nullopt;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return std::nullopt;
}

// Follows symbolic links one at a time with lstat and readlink, so target ends as the last path
// that is not a link, or a missing path where a new file would go. A relative link is taken from
// the folder of the link itself, and a chain of more than 40 links is an error.
std::error_code resolveLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0;; ++hops) {
        if (streamDescriptor(target)) return {};  // its link leads to where the stream goes, no file to replace
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) return {};  // a new file, or the missing end of a link
            return lastError();
        }
        if (!S_ISLNK(st.st_mode)) return {};
        if (hops == 40) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        // st_size gives the length of the link text; one extra byte catches a link that grew
        // between lstat and readlink, and a size of 0 falls back to 255.
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0) return lastError();
        if (static_cast<std::size_t>(length) >= link.size()) return std::make_error_code(std::errc::filename_too_long);
        link.resize(static_cast<std::size_t>(length));
        target = (!link.empty() && link[0] == '/') ? link : folderOf(target) + link;
    }
}

// Opens an existing file for writing without creating or truncating it, retrying when a signal
// interrupts the open.
std::error_code openForWriting(const std::string& path, int& fd) {
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? lastError() : std::error_code{};
}

// O_EXCL with O_NOFOLLOW fails if anything, a symbolic link included, already sits at path, so
// success means a new file; privateFile asks for 0600 instead of 0666, before the umask applies.
std::error_code createExclusive(const std::string& path, bool privateFile, int& fd) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                privateFile ? 0600 : 0666);
    return fd < 0 ? lastError() : std::error_code{};
}

// Loops until every byte is written, retrying interrupted writes and carrying on after short ones.
std::error_code writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return {};
}

std::error_code truncateTo(int fd, int64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size)) != 0 ? lastError() : std::error_code{};
}

void copyOwnerAndMode(int fd, const FileFacts& facts) {
    // Owner first: changing it may clear the set-user and set-group bits,
    // which the mode then puts back. Each is kept only where allowed.
    if (::fchown(fd, facts.owner, facts.group) != 0) {
        // When the owner cannot be set, the group alone is still tried, with -1 leaving the owner
        // as it is; the results of both calls and of fchmod are ignored.
        [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), facts.group);
    }
    ::fchmod(fd, static_cast<mode_t>(facts.mode));
}

// Copies each extended attribute of the source onto the destination, one at a time; an attribute
// that cannot be read or set is skipped.
void copyExtendedAttributes(int from, int to) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    const ssize_t listed = ::flistxattr(from, nullptr, 0);
    if (listed <= 0) return;
    std::string names(static_cast<std::size_t>(listed), '\0');
    const ssize_t size = ::flistxattr(from, names.data(), names.size());
    if (size <= 0) return;  // gone, or grown since: left as it is
    names.resize(static_cast<std::size_t>(size));
    // The names follow one another, each ended by a NUL.
    std::string value;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.c_str() + at;
        at += std::char_traits<char>::length(name) + 1;
        // A first call with no buffer gives the value's size; the second reads it, and only the
        // bytes it returned are set on the destination.
        const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        if (length < 0) continue;
        value.resize(static_cast<std::size_t>(length));
        const ssize_t read = ::fgetxattr(from, name, value.data(), value.size());
        if (read < 0) continue;
        [[maybe_unused]] const int ignored = ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0);
    }
#else
    (void)from;
    (void)to;
#endif
}

std::error_code replace(const std::string& from, const std::string& to) {
    // On POSIX, rename replaces an existing target in a single step.
    return std::rename(from.c_str(), to.c_str()) != 0 ? lastError() : std::error_code{};
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

std::optional<FileId> fileId(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<FileId> fileIdOfDescriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

#endif

// Compares device and inode, or volume and file index; if either path cannot be identified, the
// answer is false.
bool sameFile(const std::string& a, const std::string& b) {
    const std::optional<FileId> first = fileId(a);
    return first && first == fileId(b);
}

// Only a lack of space, an exceeded quota or a file grown past its maximum size is reported; any
// other fallocate failure is ignored and the write goes on. Elsewhere no room is reserved and the
// call always succeeds.
std::error_code reserveRoom(int fd, int64_t offset, std::size_t size) {
#ifdef __linux__
    // Room set aside before the bytes arrive is placed in one go, where a
    // file system that places written bytes late would otherwise place them
    // when the finished file is renamed over an old one, in the rename.
    int result = 0;
    do {
        result = ::fallocate(fd, 0, static_cast<off_t>(offset), static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) return lastError();
#else
    (void)fd;
    (void)offset;
    (void)size;
#endif
    return {};
}

}  // namespace tonequill::files
