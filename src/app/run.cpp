#include "app/run.h"

#include <exception>
#include <memory>
#include <new>
#include <sstream>

#include "app/limited_streambuf.h"
#include "app/output_file.h"
#include "app/split_command.h"
#include "common/bulk_memory.h"
#include "common/file_system.h"
#include "common/version.h"
#include "mapping/mapping_loader.h"
#include "midi/midi_reader.h"
#include "mml/document_writer.h"
#include "envelope/assign_envelopes.h"
#include "envelope/combinations.h"
#include "prep/route_advice.h"
#include "prep/prepare_song.h"
#include "prep/routing.h"

namespace tonequill {

std::string mappingFilePath(const std::string& input) {
    const auto separator = input.find_last_of("/\\");
    if (separator != std::string::npos) {
        std::string beside = input.substr(0, separator + 1) + "tve.txt";
        if (files::canReadRegularFile(beside)) return beside;
    }
    return "tve.txt";
}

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
    // A report reads the file again afterwards; a plain run lets the song
    // take its events over.
    const int32_t rawTracks = static_cast<int32_t>(file.tracks.size());
    const PreparedSong song = inspect ? prepareSong(file, log, observer, tables.trackMap)
                                      : prepareSong(std::move(file), log, observer, tables.trackMap);
    tellMisses(song, rawTracks, io, hint);
    hint.routing(song.routeHints);

    log << "[ENV] assign start\n";
    EnvelopeTable envelopes = assignEnvelopes(tables, song, log);
    log << "[ENV] assign done\n";

    log << "[COMBO] build start\n";
    const ComboTable combos = numberCombinations(tables, song, envelopes);
    log << "[COMBO] total=" << combos.list.size() << "\n";
    log << "[PREP] ===== end =====\n";
    log << "[PREP] done\n";

    log << "[WRITE] start\n";
    io.storeDocument([&](std::ostream& out) { writeMmlDocument(out, tables, song, envelopes, combos, log); });
    log << "[WRITE] end\n";
    if (inspect) inspect(Conversion{tables, file, song, envelopes, combos});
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
    const std::string mappingPath = mappingFilePath(input);
    log << "[TVE] path=" << mappingPath << "\n";

    RunIo io = fileRunIo(input, mappingPath, label);
    io.storeDocument = [&](const std::function<void(std::ostream&)>& write) { writeOutputFile(output, write); };
    io.format0Hint = [&] { return format0Hint(input); };
    if (failure) io.failed = [failure](const std::string& why) { *failure = why; };
    return runConversion(io, out, log, nullptr, {}, hints);
}

RunIo fileRunIo(const std::string& input, const std::string& mappingPath, const std::string& label) {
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
    io.loadMapping = [mappingPath, label](MappingTables& tables, std::ostream& log, HintLines& hints) {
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
