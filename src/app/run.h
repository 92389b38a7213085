#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/combination.h"
#include "common/envelope_table.h"
#include "common/prepared_song.h"
#include "mapping/mapping_tables.h"
#include "midi/midi_file.h"
#include "mml/fitted_document.h"
#include "platform/limited_streambuf.h"
#include "prep/prep_observer.h"

namespace tonequill {

// The mapping file beside the input ("dir/tve.txt") when it can be opened,
// else "tve.txt" in the working directory. Both "/" and "\\" separate folders.
std::string mappingFilePath(const std::string& input);

// The mapping file for an input, as mappingFilePath, and the one that is
// there but cannot be read: the one beside the input, else the one chosen.
struct MappingFileChoice {
    std::string path;
    std::string unreadable;  // "music/tve.txt"; empty when there is none
    std::string reason;      // why it cannot be read ("Permission denied")
    bool used = false;       // whether `path` can be read
    // "hint: the mapping file music/tve.txt cannot be read (...); tve.txt in
    // the working directory is used instead"; empty without `unreadable`.
    [[nodiscard]] std::string hint() const;
};
MappingFileChoice chooseMappingFile(const std::string& input);

// The input up to the last "." of its file name followed by ".mml"; a name
// without a dot (or whose only dot starts it) just gets ".mml" added.
std::string outputPath(const std::string& input);

// Where a run gets its input and puts its document: files for the command
// line, memory for tests and fuzzing. The run sequence is the same for both.
// Lines a run writes to its log to point at what a musician most likely did
// not mean (a mistake in the mapping file, drums on a pitched track); a
// report shows them too.
using HintLines = std::vector<std::string>;

struct RunIo {
    // Logs the loading and appends its hints (also logged) to `hints`; may
    // throw on a malformed number.
    std::function<void(MappingTables&, std::ostream& log, HintLines& hints)> loadMapping;
    std::function<int32_t()> probeFormat;
    std::function<bool(MidiFile&, std::string& reason)> readMidi;
    // Lets go of the input's bytes, if they are held; called as the run ends.
    std::function<void()> dropInput;
    // Stores the document that `write` produces; throws ConversionError when it cannot.
    std::function<void(const std::function<void(std::ostream&)>& write)> storeDocument;
    // The hint line on how a refused format-0 input can be converted; may be unset.
    std::function<std::string()> format0Hint;
    // The mapping file as hints name it.
    std::string mappingPath = "tve.txt";
    // In a run of several songs, "song.mid: ", put before each verdict and
    // hint of this song; empty for one song.
    std::string label;
    // Told in a few words why the run failed ("not format 1"); may be unset.
    std::function<void(const std::string&)> failed;
};

// What a finished run leaves for a report: everything read and made.
struct Conversion {
    const MappingTables& tables;
    const MidiFile& file;
    const PreparedSong& song;
    const EnvelopeTable& envelopes;
    const ComboTable& combos;
    const DocumentFit& fit;  // the document's song data, measured and fitted
};
using RunInspector = std::function<void(const Conversion&)>;

// The run sequence from loading the mapping file to "Convert done". Messages
// go to `out`, progress lines and hints to `log`. Returns the exit status. A
// report passes an `observer` (handed to preparation; it changes nothing), an
// `inspect` called once the document has been stored, before "Convert done",
// and `hints`, which gets every hint line as it is logged.
int runConversion(const RunIo& io, std::ostream& out, std::ostream& log, PrepObserver* observer = nullptr,
                  const RunInspector& inspect = {}, HintLines* hints = nullptr);

// A run on the files at these paths, without its `storeDocument`; a
// `mappingHint` (see chooseMappingFile) is logged and kept as the run's
// first hint. Its hints begin with `label`.
RunIo fileRunIo(const std::string& input, const std::string& mappingPath, const std::string& mappingHint = {},
                const std::string& label = {});

// One song's command-line run: `args` holds its path (only the first
// argument is read); without one, the banner and usage are shown.
// runTonequillCommand runs it for each file of the command line.
// `hints`, when given, gets every hint line as it is logged. In a run of
// several songs `label` ("song.mid: ") goes before each verdict and hint, and
// `failure` gets the few words on why the song failed.
int runTonequill(const std::vector<std::string>& args, std::ostream& out, std::ostream& log,
                 HintLines* hints = nullptr, const std::string& label = {}, std::string* failure = nullptr);

// The same run on a MIDI file and a mapping file held in memory; the
// document (with "\n" line breaks, at most `maxDocumentBytes`) is appended
// to `document`.
int runInMemory(std::span<const uint8_t> midi, std::string_view mappingText, std::string& document,
                std::ostream& out, std::ostream& log, int64_t maxDocumentBytes = kMaxDocumentBytes);

}  // namespace tonequill
