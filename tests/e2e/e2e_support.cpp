/*
 * Runs the tool's binaries as child processes for end-to-end tests and collects what they print.
 * TempDir gives each caller a fresh working directory, and runBinary, runSplit and runProgram
 * build one shell line from a quoted launcher, program and arguments. runCommand runs that line
 * from the directory, with standard output and standard error sent to separate temporary files
 * that are read back and then removed. runBinaryOnTerminal skips the shell: it forks and execs the
 * binary with both streams on one pseudo-terminal, reading until the child's side closes.
 */
#include "e2e_support.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tonequill::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // The process id and a per-process counter keep names apart between test processes running at
    // once and between several TempDirs in one process; remove_all clears anything left by an
    // earlier run that had the same process id.
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("tonequill-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner rights are added back first, because a test may have made the directory unreadable or
    // unwritable and removal would then fail; the error_code overloads keep the destructor from
    // throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        // Inside single quotes the shell takes every character literally, so an embedded quote
        // closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

RunResult runCommand(const std::string& command, const fs::path& workdir) {
    static std::atomic<int> counter{0};
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const fs::path outFile = fs::temp_directory_path() / ("tonequill-out-" + tag);
    const fs::path errFile = fs::temp_directory_path() / ("tonequill-err-" + tag);
    const std::string line = "cd " + quote(workdir.string()) + " && " + command + " >" + quote(outFile.string()) +
                             " 2>" + quote(errFile.string()) + " </dev/null";
    // If the shell cannot be started, or is itself killed, status stays -1.
    const int raw = std::system(line.c_str());
    RunResult result;
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    // The shell reports a child killed by a signal as 128 + signal.
    if (result.status > 128) result.status = -1;
    result.out = readText(outFile.string());
    result.log = readText(errFile.string());
    fs::remove(outFile);
    fs::remove(errFile);
    return result;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& workdir,
                     const std::vector<std::string>& launcher) {
    std::string command;
    for (const auto& word : launcher) command += quote(word) + " ";
    command += quote(program);
    for (const auto& a : args) command += " " + quote(a);
    return runCommand(command, workdir);
}

RunResult runBinary(const std::vector<std::string>& args, const fs::path& workdir,
                    const std::vector<std::string>& launcher) {
    return runProgram(TONEQUILL_BINARY, args, workdir, launcher);
}

RunResult runBinaryOnTerminal(const std::vector<std::string>& args, const fs::path& workdir) {
    RunResult result;
    result.log = "no terminal";  // until there is one
    // O_NOCTTY keeps the test process from taking this terminal as its controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return result;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ::close(master);
        return result;
    }
    // The terminal side stays open here until the child has it, so that
    // reading the other side ends only once the child is gone.
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (terminal < 0) {
        ::close(master);
        return result;
    }
    termios settings{};
    ::tcgetattr(terminal, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // line breaks shown as written
    ::tcsetattr(terminal, TCSANOW, &settings);

    std::vector<std::string> words{TONEQUILL_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string dir = workdir.string();
    const pid_t child = ::fork();
    if (child == 0) {
        // Standard input comes from /dev/null, as in runCommand; a failed redirect, chdir or exec
        // exits with 127, which the caller sees as status 127.
        const int none = ::open("/dev/null", O_RDONLY);
        if (none < 0 || ::dup2(none, 0) < 0 || ::dup2(terminal, 1) < 0 || ::dup2(terminal, 2) < 0 ||
            ::chdir(dir.c_str()) != 0) {
            ::_exit(127);
        }
        ::close(master);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(terminal);
    if (child < 0) {
        ::close(master);
        return result;
    }
    // A terminal and a child now exist, so the "no terminal" note no longer applies.
    result.log.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            result.out.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // the child and its terminal side are gone
        }
    }
    ::close(master);
    int raw = 0;
    // waitpid is retried when a signal interrupts it, so the child is always reaped.
    while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal leaves status at -1.
    if (WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    return result;
}

RunResult runSplit(const std::vector<std::string>& args, const fs::path& workdir) {
    return runProgram(TONEQUILL_SPLIT_BINARY, args, workdir);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A final line break adds no empty last line, while "a\n\nb" gives "a", "" and "b"; empty text
    // gives no lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace tonequill::testing
