/*
 * Runs the tonequill command line: it parses the options, shows the help, the version or the
 * banner, or converts each named file in turn through runTonequill. With several files, a
 * BatchFiles record of the inputs and of the documents written so far refuses a song whose output
 * is another input of the run or the document of an earlier song. Such a song is skipped and
 * counted as failed, and the songs after it still run. Each failure is kept as "input (reason)"
 * for the closing summary line.
 */
#include "app/tonequill_command.h"

#include <vector>

#include "app/batch_documents.h"
#include "app/command_options.h"
#include "app/run.h"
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

}  // namespace

int runTonequillCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& log,
                        HintLines* hints) {
    const CommandOptions options = parseCommandOptions(args);
    // An unknown option is told on the log, with the help text after it, and no song is read.
    if (!options.error.empty()) {
        log << "tonequill: " << options.error << "\n\n" << kHelp;
        return 1;
    }
    // Help comes before --version when both are given.
    if (options.help) {
        out << kHelp;
        return 0;
    }
    if (options.version) {
        out << "tonequill " << kVersion << "\n"
            << "The banner's \"Ver." << kRulesDate << "\" is the date of the conversion rules this version follows.\n";
        return 0;
    }
    // Without a file, runTonequill gets empty arguments, shows the banner and usage, and returns
    // 0.
    if (options.files.empty()) return runTonequill({}, out, log);

    // The files of this run, by the file each names: a document that would
    // replace another song of the run, or the document of an earlier song
    // of the run, is not written, and that song or document is kept.
    BatchFiles batch;
    // With one song the record stays empty; runTonequill's own same-file check is then the only
    // guard.
    if (options.files.size() > 1) batch = batchFilesOf(options.files);
    // With several songs each verdict and hint names its song, and one line
    // ends the run: "12 converted, 1 failed: b.mid (not format 1)".
    const bool several = options.files.size() > 1;
    int status = 0;
    int64_t converted = 0;
    std::vector<std::string> failures;
    for (const std::string& input : options.files) {
        const std::string label = several ? input + ": " : std::string();
        const std::string output = outputPath(input);
        if (several) {
            // This check comes first, so a song whose output is another input is refused on that
            // ground even if an earlier document has the same name.
            if (replacesAnotherSong(batch, input, output)) {
                out << label << "error: the output '" << output << "' is another song of this run; "
                    << "rename that song so that its name ends in .mid\n";
                out.flush();
                status = 1;
                failures.push_back(input + " (its output is another song of this run)");
                continue;
            }
            if (const BatchDocument* earlier = earlierWithDocument(batch, input, output)) {
                out << label << "error: the output '" << output << "' of '" << input << "' is the document of '"
                    << earlier->input << "', earlier in this run, and is kept; rename one of the two songs\n";
                out.flush();
                status = 1;
                failures.push_back(input + " (its document is that of " + earlier->input + ")");
                continue;
            }
        }
        // runTonequill puts its few words on why the song failed here; they close the song's entry
        // in the summary.
        std::string failure;
        if (runTonequill({input}, out, log, hints, label, &failure) != 0) {
            status = 1;
            failures.push_back(input + " (" + failure + ")");
        } else {
            ++converted;
        }
        // Recorded after every song that was run, whether it converted or failed, before the next
        // song is checked.
        if (several) noteDocument(batch, input, output);
        // Each song's lines are out before the next song starts.
        log.flush();
        out.flush();
    }
    if (several) {
        // Only songs that converted are counted here; refused songs appear among the failures,
        // e.g. "1 converted, 1 failed: a.mid (its output is another song of this run)".
        out << converted << " converted";
        if (!failures.empty()) {
            out << ", " << failures.size() << " failed: ";
            for (size_t i = 0; i < failures.size(); ++i) out << (i ? ", " : "") << failures[i];
        }
        out << "\n";
    }
    // The status is 1 when any song failed, even though the songs after it were still converted.
    return status;
}

}  // namespace tonequill
