#include "app/tonequill_command.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "app/command_options.h"
#include "app/run.h"
#include "common/file_system.h"
#include "common/version.h"

namespace tonequill {
namespace {

constexpr const char* kHelp =
    "usage: tonequill [options] input.mid...\n"
    "\n"
    "Converts each format-1 MIDI file in turn to an MML document beside it\n"
    "(music/song.mid gives music/song.mml), with the mapping file tve.txt\n"
    "beside the song, else in the working directory. Progress lines go to\n"
    "standard error; messages and \"Convert done\" go to standard output.\n"
    "Without an argument, the banner and a usage line are shown. With several\n"
    "songs, each verdict and hint starts with the song's name, and one line\n"
    "ends the run (\"2 converted, 1 failed: b.mid (not format 1)\").\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "  --           end of the options: every later argument is a file\n"
    "               (tonequill -- -x.mid converts the file -x.mid)\n"
    "\n"
    "A format-0 file (one track for every channel) is refused: first run\n"
    "tonequill-split song.mid, which writes song-f1.mid in format 1.\n"
    "\n"
    "Exit status:\n"
    "  0  every song was converted, or this text, the version or the banner\n"
    "     was shown\n"
    "  1  a song was refused, could not be read or failed to convert (the\n"
    "     songs after it are still converted), or an option is unknown\n";

// Whether the file begins as a MIDI file does.
bool startsLikeASong(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char head[4] = {};
    return file.read(head, sizeof head) && std::string_view(head, sizeof head) == "MThd";
}

}  // namespace

int runTonequillCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& log,
                        HintLines* hints) {
    const CommandOptions options = parseCommandOptions(args);
    if (!options.error.empty()) {
        log << "tonequill: " << options.error << "\n\n" << kHelp;
        return 1;
    }
    if (options.help) {
        out << kHelp;
        return 0;
    }
    if (options.version) {
        out << "tonequill " << kVersion << "\n"
            << "The banner's \"Ver." << kRulesDate << "\" is the date of the conversion rules this version follows.\n";
        return 0;
    }
    if (options.files.empty()) return runTonequill({}, out, log);

    // The files of this run, by the file each names: a document that would
    // replace another of them that is a song is not written, and that song is
    // kept. (An earlier document named too, as by "tonequill *", is replaced
    // as usual.)
    std::vector<files::FileId> songs;
    if (options.files.size() > 1) {
        for (const std::string& input : options.files) {
            if (const auto id = files::fileId(input)) songs.push_back(*id);
        }
        std::stable_sort(songs.begin(), songs.end());
    }
    // With several songs each verdict and hint names its song, and one line
    // ends the run: "12 converted, 1 failed: b.mid (not format 1)".
    const bool several = options.files.size() > 1;
    int status = 0;
    int64_t converted = 0;
    std::vector<std::string> failures;
    for (const std::string& input : options.files) {
        const std::string label = several ? input + ": " : std::string();
        const std::string output = outputPath(input);
        const std::optional<files::FileId> document = songs.empty() ? std::nullopt : files::fileId(output);
        std::string failure;
        if (document && document != files::fileId(input) &&
            std::binary_search(songs.begin(), songs.end(), *document) && startsLikeASong(output)) {
            out << label << "error: the output '" << output << "' is another song of this run; "
                << "rename that song so that its name ends in .mid\n";
            out.flush();
            status = 1;
            failures.push_back(input + " (its output is another song of this run)");
            continue;
        }
        if (runTonequill({input}, out, log, hints, label, &failure) != 0) {
            status = 1;
            failures.push_back(input + " (" + failure + ")");
        } else {
            ++converted;
        }
        // Each song's lines are out before the next song starts.
        log.flush();
        out.flush();
    }
    if (several) {
        out << converted << " converted";
        if (!failures.empty()) {
            out << ", " << failures.size() << " failed: ";
            for (size_t i = 0; i < failures.size(); ++i) out << (i ? ", " : "") << failures[i];
        }
        out << "\n";
    }
    return status;
}

}  // namespace tonequill
