/*
 * Implements tonequill-report. It parses the options, then either plays an existing .mml document
 * into a WAV file, or runs the whole conversion of a MIDI file with the document measured but not
 * written. During that run a DecisionRecorder collects what happened to each note. The inspect
 * callback handed to runConversion turns the recorder, the song and a bar:beat clock into the text
 * report and, when asked, an SVG piano roll. On success the SVG file is written first, then the
 * WAV preview, and the text is printed last. On failure the hints and the converter's messages are
 * printed instead.
 */
#include "app/report_command.h"

#include <optional>
#include <sstream>
#include <streambuf>

#include "app/measured_document.h"
#include "app/run.h"
#include "common/version.h"
#include "mapping/mapping_loader.h"
#include "midi/midi_reader.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "preview/document_reader.h"
#include "preview/frame_model.h"
#include "preview/synthesizer.h"
#include "preview/wav_file.h"
#include "report/bar_beat.h"
#include "report/decision_recorder.h"
#include "report/song_report.h"
#include "report/svg_report.h"
#include "report/text_report.h"

namespace tonequill {
namespace {

constexpr const char* kUsage =
    "usage: tonequill-report [--all] [--svg FILE] [--wav FILE] input.mid\n"
    "       tonequill-report --wav FILE document.mml\n"
    "\n"
    "Runs tonequill's conversion of input.mid (with the same tve.txt) without\n"
    "writing the .mml, and reports what happened to every note: first tonequill's\n"
    "hints and every note that was dropped or cut, by kind and bar, then a\n"
    "summary, the tracks, voices, envelopes and tempo, at bar:beat positions.\n"
    "\n"
    "  --all        also list every decision track by track, chord merges included\n"
    "  --svg FILE   also draw the notes as a piano roll in the SVG file FILE\n"
    "  --wav FILE   also play the document as the driver will, into the WAV file\n"
    "               FILE (44.1 kHz, DPCM samples from dmc/ beside the input);\n"
    "               given a .mml document, only that\n"
    "  --help       show this text\n"
    "  --version    show the version\n";

// Swallows whatever is written to it.
class DiscardBuffer : public std::streambuf {
protected:
    // No put area is ever set, so every character comes here. Returning not_eof reports success
    // even for EOF, so the stream never goes bad.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The parsed command line. A non-empty error means parsing stopped there, so the other fields may
// be partial.
struct Options {
    std::optional<std::string> input;
    std::optional<std::string> svg;
    std::optional<std::string> wav;
    bool all = false;
    bool help = false;
    bool version = false;
    std::string error;
};

// Scans the arguments left to right. After "--", every argument is a file name even if it starts
// with '-': `--all -- -x.mid` sets all and takes -x.mid as the input. A lone "-" is a file name
// too, since an option needs more than one character.
Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsEnd && a == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && (a == "--help" || a == "-h")) {
            o.help = true;
        } else if (!optionsEnd && a == "--version") {
            o.version = true;
        } else if (!optionsEnd && a == "--all") {
            o.all = true;
        } else if (!optionsEnd && a == "--svg") {
            // --svg as the last argument is refused at once. An empty name, from --svg= or from an
            // empty next argument, is caught after the loop.
            if (i + 1 >= args.size()) {
                o.error = "--svg needs a file name";
                return o;
            }
            o.svg = args[++i];
        } else if (!optionsEnd && a.rfind("--svg=", 0) == 0) {
            o.svg = a.substr(6);
        } else if (!optionsEnd && a == "--wav") {
            if (i + 1 >= args.size()) {
                o.error = "--wav needs a file name";
                return o;
            }
            o.wav = args[++i];
        } else if (!optionsEnd && a.rfind("--wav=", 0) == 0) {
            o.wav = a.substr(6);
        } else if (!optionsEnd && a.size() > 1 && a[0] == '-') {
            o.error = "unknown option " + a;
            return o;
        } else if (!o.input) {
            o.input = a;
        } else {
            // One report is about one song; a second file would go unreported.
            o.error = "one song at a time: " + *o.input + " and " + a + " were given";
            return o;
        }
    }
    // These run after the loop, so they also catch an empty name that a later argument did not
    // replace.
    if (o.svg && o.svg->empty()) o.error = "--svg needs a file name";
    if (o.wav && o.wav->empty()) o.error = "--wav needs a file name";
    return o;
}

// Returns false for a string shorter than the tail, so compare never starts before the string's
// beginning.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The DPCM samples a document names, read from beside the document; a
// sample that cannot be read is left out (it plays as a click).
preview::DpcmData readSamples(const preview::PreviewDocument& doc, const std::string& folder) {
    // Each sample is read up to 4 MiB (1 << 22), from regular files only.
    preview::DpcmData data;
    files::ReadRules rules;
    rules.limit = 1 << 22;
    rules.regularOnly = true;
    for (const auto& [n, sample] : doc.samples) {
        ByteList bytes;
        // readWholeFile returns an error code, so a false result means success and only then are
        // the bytes kept.
        if (!files::readWholeFile(folder + sample.file, rules, bytes)) data[n].assign(bytes.begin(), bytes.end());
    }
    return data;
}

// Plays a document into a WAV file; on failure, writes the error to `out`
// and returns false.
bool writePreview(const std::string& documentText, const std::string& folder, const std::string& wavPath,
                  std::ostream& out) {
    try {
        const preview::PreviewDocument doc = preview::readPreviewDocument(documentText);
        const preview::PreviewFrames frames = preview::playDocument(doc);
        const std::vector<int16_t> audio = preview::renderAudio(doc, frames, readSamples(doc, folder));
        // Flushed before the file is opened, in case the WAV path names the same stream as out.
        out.flush();
        writeOutputFile(wavPath, [&](std::ostream& file) { file << preview::wavBytes(audio, preview::kSampleRate); },
                        LineEnds::asWritten);
        return true;
    } catch (const preview::PreviewError& e) {
        out << "error: the preview cannot play the document: " << e.what() << "\n";
    } catch (const std::exception& e) {
        out << "error: " << e.what() << "\n";
    }
    return false;
}

}  // namespace

int runReportCommand(const std::vector<std::string>& args, std::ostream& out, int64_t maxDocumentBytes) {
    const Options options = parseOptions(args);
    // A bad command line prints the error and then the usage, and exits 1.
    if (!options.error.empty()) {
        out << "error: " << options.error << "\n" << kUsage;
        return 1;
    }
    // Help, or no input without --version, prints the usage and exits 0. --help wins over
    // --version when both are given.
    if (options.help || (!options.input && !options.version)) {
        out << kUsage;
        return 0;
    }
    if (options.version) {
        out << "tonequill-report " << kVersion << "\n";
        return 0;
    }

    const std::string& input = *options.input;
    // The WAV name is checked against the input before the mode is chosen, so the check covers
    // both .mml and MIDI inputs.
    if (options.wav && files::sameFile(input, *options.wav)) {
        out << "error: the WAV file '" << *options.wav << "' is the input itself; name another file\n";
        return 1;
    }
    // A .mml input with --wav is read up to 64 MiB (1 << 26) and played directly, with no
    // conversion. --svg and --all are not used on this path.
    if (options.wav && endsWith(input, ".mml")) {
        files::ReadRules rules;
        rules.limit = 1 << 26;
        ByteList bytes;
        if (const std::error_code ec = files::readWholeFile(input, rules, bytes)) {
            out << "error: cannot read " << input << ": " << ec.message() << "\n";
            return 1;
        }
        return writePreview(std::string(bytes.begin(), bytes.end()), files::folderOf(input), *options.wav, out) ? 0 : 1;
    }
    // This check comes after the .mml branch, because that branch never writes an SVG.
    if (options.svg && files::sameFile(input, *options.svg)) {
        out << "error: the SVG file '" << *options.svg << "' is the input itself; name another file\n";
        return 1;
    }
    const MappingFileChoice mapping = chooseMappingFile(input);
    const std::string& mappingPath = mapping.path;
    const bool mappingOpened = mapping.used;

    DiscardBuffer discard;
    std::ostream nowhere(&discard);
    // The converter's log goes to the discarding stream; only the hints and the messages are kept.
    RunIo io = fileRunIo(input, mappingPath, mapping.hint());
    // The document is written as the converter writes it, to the same limit,
    // and only measured: the run fails where the converter's run fails.
    std::string documentText;
    // The measuring pass throws past the limit before anything is kept. Only when a WAV is asked
    // for is the document written a second time, into memory, for the preview.
    io.storeDocument = [&](const std::function<void(std::ostream&)>& write) {
        writeMeasuredDocument(write, maxDocumentBytes);
        if (options.wav) {
            std::ostringstream document;
            write(document);
            documentText = document.str();
        }
    };

    DecisionRecorder recorder;
    HintLines hints;
    std::string text;
    std::string svg;
    auto inspect = [&](const Conversion& c) {
        const SongReport report = buildSongReport(recorder, c.song);
        const BarBeatClock clock(c.file, c.song.tpqn, c.song.tickScale, c.song.wholeNoteTicks);
        // Empty when the mapping file was read; otherwise it names the unreadable file and the
        // reason.
        const std::string unreadable =
            mapping.unreadable.empty() ? "" : mapping.unreadable + " cannot be read: " + mapping.reason;
        // The same view feeds both the text and the SVG writers, so the two reports agree.
        const ReportView view{input,       mappingPath, mappingOpened, c.tables, c.file, c.song,
                              c.envelopes, c.combos,    report,        clock,    hints,  options.all,
                              unreadable, &c.fit};
        std::ostringstream textOut;
        writeTextReport(textOut, view);
        text = textOut.str();
        if (options.svg) {
            std::ostringstream svgOut;
            writeSvgReport(svgOut, view);
            svg = svgOut.str();
        }
    };
    std::ostringstream messages;
    // Messages are collected separately so that, on failure, they can be printed after the hints.
    const int status = runConversion(io, messages, nowhere, &recorder, inspect, &hints);
    if (status != 0) {
        // The hints point at the cause, as on tonequill's log.
        for (const std::string& line : hints) out << line << "\n";
        out << messages.str();
        return status;
    }
    // The SVG file is written only after a successful run, from the text that inspect built.
    if (options.svg) {
        try {
            out.flush();  // the picture may go to this very stream ("/dev/stdout")
            writeOutputFile(*options.svg, [&](std::ostream& file) { file << svg; }, LineEnds::asWritten);
        } catch (const std::exception& e) {
            out << "error: " << e.what() << "\n";
            return 1;
        }
    }
    // A failed preview returns 1 before the text report is printed.
    if (options.wav && !writePreview(documentText, files::folderOf(input), *options.wav, out)) return 1;
    // The report text is printed only when every requested file was written.
    out << text;
    return 0;
}

}  // namespace tonequill
