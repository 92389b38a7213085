#include "app/run.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <sstream>

#include "app/envelope_fit_hints.h"
#include "app/split_command.h"
#include "common/version.h"
#include "envelope/assign_envelopes.h"
#include "envelope/combinations.h"
#include "mapping/mapping_loader.h"
#include "midi/midi_reader.h"
#include "mml/document_writer.h"
#include "mml/fitted_document.h"
#include "mml/octave_range.h"
#include "platform/bulk_memory.h"
#include "platform/file_system.h"
#include "platform/limited_streambuf.h"
#include "platform/output_file.h"
#include "prep/prepare_song.h"
#include "prep/route_advice.h"
#include "prep/routing.h"
#include "prep/timing.h"
#include "report/bar_beat.h"

namespace tonequill {

namespace {

std::string unreadableReason(const std::error_code& why) {
    if (why == std::errc::invalid_argument) return "it is no regular file";
    if (why == std::errc::is_a_directory) return "it is a folder";
    return why.message();
}

}  // namespace

MappingFileChoice chooseMappingFile(const std::string& input) {
    MappingFileChoice choice;
    choice.path = "tve.txt";
    const auto separator = input.find_last_of("/\\");
    if (separator != std::string::npos) {
        std::string beside = input.substr(0, separator + 1) + "tve.txt";
        const std::error_code why = files::whyNotReadable(beside);
        if (!why) {
            choice.path = std::move(beside);
            choice.used = true;
            return choice;
        }
        // One that is there is most likely the one meant: it is named.
        if (why != std::errc::no_such_file_or_directory) {
            choice.unreadable = std::move(beside);
            choice.reason = unreadableReason(why);
        }
    }
    const std::error_code why = files::whyNotReadable(choice.path);
    choice.used = !why;
    if (why && why != std::errc::no_such_file_or_directory && choice.unreadable.empty()) {
        choice.unreadable = choice.path;
        choice.reason = unreadableReason(why);
    }
    return choice;
}

std::string MappingFileChoice::hint() const {
    if (unreadable.empty()) return {};
    const std::string cannot = "hint: the mapping file " + unreadable + " cannot be read (" + reason + "); ";
    if (unreadable == path) return cannot + "none is used";
    return cannot + (used ? "tve.txt in the working directory is used instead"
                          : "none is used, as there is no readable tve.txt in the working directory either");
}

std::string mappingFilePath(const std::string& input) { return chooseMappingFile(input).path; }

std::string outputPath(const std::string& input) {
    // Only a dot in the file's own name starts its extension: "my.dir/song"
    // gives "my.dir/song.mml", never a file outside the input's folder.
    return files::withoutExtension(input) + ".mml";
}

namespace {

// Writes a message or the verdict of a run as one line. The log lines before
// it go out first and it goes out at once: on a terminal, standard output
// shows each line as it comes while the log is held in blocks, so the verdict
// would otherwise show above the lines that led to it. Its two pieces need no
// memory put together, as telling of a lack of memory must not.
void tell(std::ostream& out, std::ostream& log, std::string_view message, std::string_view more = {}) {
    log.flush();
    out << message << more << "\n";
    out.flush();
}

// Tests ask for repeated material written once in a song that fits without
// it, to compare the two documents in the driver.
bool forceRepeats() {
    const char* value = std::getenv("TONEQUILL_FORCE_REPEATS");
    return value != nullptr && value[0] == '1';
}

// The run's hint lines: each is logged and kept, with the song's label
// before it; the lines of a proposed [TrMap] stay bare, ready to paste.
struct HintSink {
    HintLines& lines;
    std::ostream& log;
    const std::string& label;

    void operator()(const std::string& line) { bare(label + line); }
    void bare(const std::string& line) {
        lines.push_back(line);
        log << line << "\n";
    }
    // The hints on routing and the [TrMap] lines that follow them.
    void routing(const std::vector<RouteHint>& hints) {
        for (const std::string& line : routeHintLines(hints)) (*this)(line);
        const std::vector<std::string> proposed = proposedTrackMap(hints);
        if (proposed.empty()) return;
        (*this)("[PREP] to route as proposed, put these lines in tve.txt:");
        for (const std::string& line : proposed) bare(line);
    }
};

// "9 (its tracks are 2 to 5)" for an entry of a track the song lacks.
std::string missText(const TrackMapMiss& miss, const PreparedSong& song, int32_t conductorOffset) {
    std::string text = std::to_string(miss.track) + " (";
    if (song.sourceTrackCount == 0) return text + "it has no track that plays notes)";
    return text + "its tracks that play notes are " + std::to_string(conductorOffset + 1) + " to " +
           std::to_string(conductorOffset + song.sourceTrackCount) + ")";
}

// The [TrMap] entries the song has no track for.
void tellMisses(const PreparedSong& song, int32_t rawTracks, const RunIo& io, HintSink& hint) {
    const int32_t offset = rawTracks - song.sourceTrackCount;
    for (const TrackMapMiss& miss : song.trackMapMisses) {
        const bool conductor = offset == 1 && miss.track == 1;
        const MappingHint h{conductor ? MappingHintKind::conductorTrack : MappingHintKind::noSuchTrack, miss.line,
                            MappingSection::TrMap, conductor ? "track 1" : missText(miss, song, offset)};
        hint(mappingHintLine(h, io.mappingPath));
    }
}

// The conversion's stages in order: prepare, assign envelopes, number
// combinations, write. The document is only started once every stage before
// it has succeeded.
void convertSong(const MappingTables& tables, MidiFile& file, const RunIo& io, std::ostream& log,
                 PrepObserver* observer, const RunInspector& inspect, HintSink& hint) {
    log << "[PREP] start\n";
    // Places in bars and beats for the hints, from the file's time
    // signatures, which a plain run's song takes over with the events.
    const BarBeatClock clock(file, file.ticksPerQuarter);
    // A report reads the file again afterwards; a plain run lets the song
    // take its events over.
    const int32_t rawTracks = static_cast<int32_t>(file.tracks.size());
    const PreparedSong song = inspect ? prepareSong(file, log, observer, tables.trackMap)
                                      : prepareSong(std::move(file), log, observer, tables.trackMap);
    tellMisses(song, rawTracks, io, hint);
    hint.routing(song.routeHints);
    for (const TempoClamp& clamp : song.tempoClamps) {
        const BarBeat at = clock.at(clamp.tick);
        std::string place = "bar " + std::to_string(at.bar) + ", beat " + std::to_string(at.beat);
        if (at.tick != 0) place += ", tick " + std::to_string(at.tick);
        hint(tempoClampHintLine(clamp, place, song.timebase));
    }
    for (const OctaveMoves& moves : octaveMoves(song)) hint(octaveMovesHintLine(moves));

    log << "[ENV] assign start\n";
    EnvelopeTable envelopes = assignEnvelopes(tables, song, log);
    log << "[ENV] assign done\n";

    log << "[COMBO] build start\n";
    const ComboTable combos = numberCombinations(tables, song, envelopes);
    log << "[COMBO] total=" << combos.list.size() << "\n";
    log << "[PREP] ===== end =====\n";
    log << "[PREP] done\n";

    // Definitions past the driver's limits are written as the closest ones it takes.
    const DefinitionFits fits = fitDefinitions(tables, envelopes, combos);
    for (const std::string& line : envelopeFitHints(fits, song, envelopes, combos, clock)) hint(line);

    log << "[WRITE] start\n";
    DocumentFit fit;
    io.storeDocument([&](std::ostream& out) {
        fit = writeFittedDocument(
            out, [&](std::ostream& held) { writeMmlDocument(held, tables, song, envelopes, combos, log, &fits); },
            forceRepeats());
    });
    for (const std::string& line : fit.hints) hint(line);
    log << "[WRITE] end\n";
    if (inspect) inspect(Conversion{tables, file, song, envelopes, combos, fit});
}

}  // namespace

int runConversion(const RunIo& io, std::ostream& out, std::ostream& log, PrepObserver* observer,
                  const RunInspector& inspect, HintLines* hints) {
    // The run's bulk lists (the input, events, notes, bends) take their
    // memory from this arena, which is dropped last, once everything holding
    // them is gone: the input, held by `io`, is let go on every way out.
    BulkArena arena;
    struct InputDrop {
        const RunIo& io;
        ~InputDrop() {
            if (io.dropInput) io.dropInput();
        }
    } inputDrop{io};
    HintLines ownHints;
    HintSink hint{hints ? *hints : ownHints, log, io.label};
    // The verdict of a failed run, and its few words for a closing summary.
    auto fail = [&](std::string_view message, std::string_view more, const std::string& why) {
        tell(out, log, io.label + std::string(message), more);
        if (io.failed) io.failed(why);
        return 1;
    };
    MappingTables tables;
    try {
        io.loadMapping(tables, log, hint.lines);
    } catch (const std::bad_alloc&) {
        return fail("error: not enough memory to read the mapping file", {}, "not enough memory");
    } catch (const std::exception& e) {
        // A malformed number in the mapping file stops the run before the
        // song is read. Its place, on the log, shows before the message.
        return fail("error: ", e.what(), io.mappingPath + ": " + e.what());
    }

    const int32_t format = io.probeFormat();
    log << "[MIDI] format=" << format << "\n";
    if (format >= 0 && format != 1) {
        fail("error only supported MIDI is Format 1.", {}, "not format 1");
        if (format == 0 && io.format0Hint) hint(io.format0Hint());
        return 1;
    }

    MidiFile file;
    log << "[MIDI] reading...\n";
    std::string reason;
    bool read = false;
    try {
        read = io.readMidi(file, reason);
    } catch (const std::bad_alloc&) {
        reason = "not enough memory to hold the song";
    }
    if (!read) {
        log << "[MIDI] " << reason << "\n";
        return fail("read error", {}, "read error");
    }
    log << "[MIDI] read OK\n";

    try {
        convertSong(tables, file, io, log, observer, inspect, hint);
    } catch (const std::bad_alloc&) {
        return fail("error: not enough memory to convert this song", {}, "not enough memory");
    } catch (const TrackNameNumberError& e) {
        hint(trackNameNumberHintLine(e));
        // The place, on the log, shows before the error it explains.
        return fail("error: ", e.what(), e.what());
    } catch (const TooManyTracksError& e) {
        hint.routing(e.hints);
        return fail("error: ", e.what(), e.what());
    } catch (const std::exception& e) {
        return fail("error: ", e.what(), e.what());
    }
    tell(out, log, io.label + "Convert done");
    return 0;
}

int runTonequill(const std::vector<std::string>& args, std::ostream& out, std::ostream& log, HintLines* hints,
                 const std::string& label, std::string* failure) {
    if (args.empty()) {
        out << "\nTonequill Ver." << kRulesDate << "   tonequill-dev\nusage\ntonequill input.mid\n";
        return 0;
    }
    const std::string& input = args[0];
    const std::string output = outputPath(input);
    // A song whose document would take its place (a song named "song.mml",
    // or a "song.mml" linked to the song) is refused before anything is read.
    if (files::sameFile(input, output)) {
        tell(out, log, label + "error: the output '" + output + "' is the input itself; ",
             "rename the song so that its name ends in .mid");
        if (failure) *failure = "its output is the input itself";
        return 1;
    }
    const MappingFileChoice mapping = chooseMappingFile(input);
    const std::string& mappingPath = mapping.path;
    log << "[TVE] path=" << mappingPath << "\n";

    RunIo io = fileRunIo(input, mappingPath, mapping.hint(), label);
    io.storeDocument = [&](const std::function<void(std::ostream&)>& write) { writeOutputFile(output, write); };
    io.format0Hint = [&] { return format0Hint(input); };
    if (failure) io.failed = [failure](const std::string& why) { *failure = why; };
    return runConversion(io, out, log, nullptr, {}, hints);
}

RunIo fileRunIo(const std::string& input, const std::string& mappingPath, const std::string& mappingHint,
                const std::string& label) {
    // The input is opened and read once: the format probe looks at the bytes
    // the read then parses, so a FIFO or a pipe works like a file.
    struct Input {
        bool loaded = false;
        bool readable = false;
        ByteList bytes;
        std::string reason;
    };
    auto held = std::make_shared<Input>();
    auto load = [held, input]() -> Input& {
        if (!held->loaded) {
            held->loaded = true;
            held->readable = readMidiFileBytes(input, held->bytes, held->reason);
        }
        return *held;
    };
    RunIo io;
    io.loadMapping = [mappingPath, mappingHint, label](MappingTables& tables, std::ostream& log, HintLines& hints) {
        if (!mappingHint.empty()) {
            hints.push_back(label + mappingHint);
            log << hints.back() << "\n";
        }
        loadMappingFile(tables, mappingPath, log, &hints, label);
    };
    io.mappingPath = mappingPath;
    io.label = label;
    io.probeFormat = [load] {
        const Input& in = load();
        return in.readable ? probeMidiFormatBytes(in.bytes) : -1;
    };
    io.dropInput = [held] { held->bytes = ByteList(); };
    io.readMidi = [load](MidiFile& file, std::string& reason) {
        Input& in = load();
        if (!in.readable) {
            reason = in.reason;
            return false;
        }
        const bool ok = readMidiBytes(file, in.bytes, reason);
        in.bytes = ByteList();  // the events hold all that is needed now
        return ok;
    };
    return io;
}

int runInMemory(std::span<const uint8_t> midi, std::string_view mappingText, std::string& document,
                std::ostream& out, std::ostream& log, int64_t maxDocumentBytes) {
    RunIo io;
    io.loadMapping = [&](MappingTables& tables, std::ostream&, HintLines&) { parseMappingText(tables, mappingText); };
    io.probeFormat = [&] { return probeMidiFormatBytes(midi); };
    io.readMidi = [&](MidiFile& file, std::string& reason) { return readMidiBytes(file, midi, reason); };
    io.storeDocument = [&](const std::function<void(std::ostream&)>& write) {
        std::stringbuf text;
        LimitedStreambuf limited(&text, maxDocumentBytes);
        std::ostream stream(&limited);
        stream.exceptions(std::ios::badbit);
        write(stream);
        document += text.str();
    };
    return runConversion(io, out, log);
}

}  // namespace tonequill
