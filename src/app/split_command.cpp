/*
 * Implements tonequill-split, which rewrites a format-0 MIDI file as format 1, and the hint
 * tonequill shows when it refuses a format-0 song. runSplitCommand parses the options, settles the
 * input and output paths and refuses an output that is the input. splitFile then reads the bytes,
 * hands them to splitFormat0, writes the result and lists its tracks. Each failure is one line on
 * the error stream, with the usage text after it for command-line mistakes, and gives status 1.
 */
#include "app/split_command.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string_view>

#include "app/command_options.h"
#include "common/version.h"
#include "platform/bulk_memory.h"
#include "platform/file_system.h"
#include "platform/output_error.h"
#include "platform/output_file.h"
#include "split/channel_tracks.h"
#include "split/split_format0.h"

namespace tonequill {
namespace {

constexpr const char* kUsage =
    "usage: tonequill-split [options] song.mid [out.mid]\n"
    "\n"
    "Rewrites a format-0 MIDI file (one track for every channel) as format 1,\n"
    "which tonequill converts: a first track with the tempo map, meter, title\n"
    "and the other meta events, then one track per MIDI channel in use, in\n"
    "channel order, named after its channel and first program, counted from 1\n"
    "(\"Ch 1 Program 1\"). The channel-10 track is named \"trx4 Ch 10 Drums\", which sends the\n"
    "drums to the noise track TR4. Every event keeps its tick.\n"
    "\n"
    "The output is out.mid, by default song-f1.mid beside the input; the\n"
    "input itself is never replaced.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "  --           end of the options: every later argument is a file\n"
    "\n"
    "Exit status:\n"
    "  0  the file was split, or this text or the version was shown\n"
    "  1  nothing was written: the input cannot be read, is not a format-0\n"
    "     MIDI file or is damaged, the output cannot be written or is the\n"
    "     input, or the command line is wrong\n";

// Larger than any song; a split file is at most about three times its input.
constexpr std::size_t kMaxInputBytes = std::size_t{64} << 20;

// Reports a command-line mistake under the program's name, followed by the full usage text, and
// returns exit status 1.
int usageError(std::ostream& err, const std::string& what) {
    err << "tonequill-split: " << what << "\n\n" << kUsage;
    return 1;
}

// Reports a failure on the input or output as one "error:" line, without the usage text, and
// returns exit status 1.
int failure(std::ostream& err, const std::string& what) {
    err << "error: " << what << "\n";
    return 1;
}

// A path as an argument the shell and the option reader take back as it
// is: quoted (on POSIX systems) where it holds more than letters, digits
// and the usual punctuation of file names, after "--" where it starts with "-".
std::string argumentFor(const std::string& path) {
    // A leading "-" would be read as an option, so "-x.mid" becomes "-- -x.mid"; on Windows the
    // path gets only this prefix and no quoting.
    const std::string optionsEnd = !path.empty() && path[0] == '-' ? "-- " : "";
#ifdef _WIN32
    return optionsEnd + path;
#else
    // An empty path starts as not plain, so it comes out as the quoted empty argument ''.
    bool plain = !path.empty();
    for (char c : path) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string_view("._-+/,:@%=").find(c) != std::string_view::npos;
        plain = plain && safe;
    }
    if (plain) return optionsEnd + path;
    std::string quoted = "'";
    // Each single quote closes the quotes, adds an escaped quote and opens them again: "it's
    // a.mid" gives 'it'\''s a.mid'.
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return optionsEnd + quoted + "'";
#endif
}

// Numbers the tracks from 1; a track with a negative channel is the meta-event track, and the drum
// channel's track is marked as going to TR4.
void tellTracks(std::ostream& out, const std::string& output, const SplitResult& split) {
    out << "wrote " << output << " (format 1, " << split.tracks.size() << " tracks):\n";
    for (size_t i = 0; i < split.tracks.size(); ++i) {
        const SplitTrack& track = split.tracks[i];
        out << "  track " << i + 1;
        if (track.channel < 0) {
            out << ": tempo map, meter, title and other meta events, " << track.eventCount << " events\n";
            continue;
        }
        out << " \"" << track.name << "\": " << track.eventCount << " events";
        if (track.channel == kDrumChannel) out << ", to TR4 (the noise track)";
        out << "\n";
    }
}


// Whether `output` is the file standard output goes to: the split file's
// bytes would then be followed by the listing.
bool isStandardOutput(const std::string& output) {
    // True when the path names descriptor 1 directly, or names a file with the same identity as
    // the one descriptor 1 is open on; a path with no file identity counts as not standard output.
    if (files::streamDescriptor(output) == 1) return true;
    const std::optional<files::FileId> id = files::fileId(output);
    return id && id == files::fileIdOfDescriptor(1);
}

int splitFile(const std::string& input, const std::string& output, std::ostream& out, std::ostream& err) {
    ByteList bytes;
    files::ReadRules rules;
    // The limit is 64 << 20, that is 67108864 bytes; a larger input fails with file_too_large and
    // gets the message below.
    rules.limit = kMaxInputBytes;
    rules.mustStartWith = "MThd";  // anything else is read no further, and then refused
    if (const std::error_code code = files::readWholeFile(input, rules, bytes)) {
        if (code == std::errc::file_too_large) {
            return failure(err, "'" + input + "' is larger than " + std::to_string(kMaxInputBytes) +
                                    " bytes, more than any song");
        }
        return failure(err, "cannot read '" + input + "': " + code.message());
    }
    const SplitResult split = splitFormat0(bytes);
    // The split's error is shown after the input's name, and nothing is written.
    if (!split.error.empty()) return failure(err, input + ": " + split.error);

    // The listing goes after the file, not into it.
    std::ostream& listing = isStandardOutput(output) ? err : out;
    out.flush();  // the output may be this very stream ("/dev/stdout")
    try {
        writeOutputFile(
            output,
            [&](std::ostream& file) {
                file.write(reinterpret_cast<const char*>(split.midi.data()),
                           static_cast<std::streamsize>(split.midi.size()));
            },
            LineEnds::asWritten);
    } catch (const OutputError& e) {
        return failure(err, e.what());
    }
    // The listing comes only after the file has been stored; a write failure returned above,
    // without one.
    tellTracks(listing, output, split);
    return 0;
}

}  // namespace

// The input is written as argumentFor gives it, so the suggested command can be pasted into a
// shell as it stands.
std::string format0Hint(const std::string& input) {
    return "hint: " + input + " is format 0; \"tonequill-split " + argumentFor(input) + "\" writes " +
           splitOutputPath(input) + ", which tonequill converts";
}

int runSplitCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const CommandOptions options = parseCommandOptions(args);
    if (!options.error.empty()) return usageError(err, options.error);
    // Help comes before everything else; with no file and no --version the usage is shown too,
    // with status 0.
    if (options.help || (options.files.empty() && !options.version)) {
        out << kUsage;
        return 0;
    }
    if (options.version) {
        out << "tonequill-split " << kVersion << "\n";
        return 0;
    }
    if (options.files.size() > 2) return usageError(err, "too many arguments: one input and at most one output");

    // files is not empty here: an empty list without --version showed the usage, and --version
    // returned above.
    const std::string& input = options.files[0];
    const std::string output = options.files.size() > 1 ? options.files[1] : splitOutputPath(input);
    // Refused before the input is read.
    if (files::sameFile(input, output)) {
        return failure(err, "the output '" + output + "' is the input itself; name another output file");
    }

    try {
        return splitFile(input, output, out, err);
    } catch (const std::bad_alloc&) {
        return failure(err, "not enough memory to split '" + input + "'");
    }
}

}  // namespace tonequill
