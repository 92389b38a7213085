#include "mapping/mapping_loader.h"

#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/file_system.h"

#include "mapping/mapping_hints.h"
#include "mapping/mapping_sections.h"

namespace tonequill {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Classifies the lines of one mapping file in order and hands the data lines
// to the current section, which is its state besides the line count. Lines
// that are read otherwise than they look are noted in `hints`, when given.
class MappingLineReader {
public:
    MappingLineReader(MappingTables& tables, std::vector<MappingHint>* hints) : tables_(tables), hints_(hints) {}

    // `line` is without its line break (and without the CR before an LF).
    void readLine(std::string_view line) {
        ++lineNumber_;
        if (lineNumber_ == 1) {
            // Editors that save UTF-8 with a byte-order mark would otherwise
            // hide the first section header.
            if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
        }
        if (line.empty() || line.front() == '#') return;
        if (const MappingSection header = sectionOfHeader(line); header != MappingSection::None) {
            section_ = header;
            if (header == MappingSection::TrMap) tables_.hasTrackMap = true;
            return;
        }
        if (section_ == MappingSection::TrMap) readRouting(line);
        LineShape shape = LineShape::entry;
        try {
            shape = readDataLine(tables_, section_, line);
        } catch (MappingNumberPlace& place) {
            place.hint.line = lineNumber_;
            place.hint.section = section_;
            throw;
        }
        if (shape == LineShape::entry && section_ != MappingSection::None && hints_) {
            const auto open = line.find('{');
            const auto close = line.find('}', open + 1);
            std::string detail = entryPastDriverLimits(section_, line.substr(open + 1, close - open - 1));
            if (!detail.empty()) {
                std::string_view key = line.substr(0, open);
                while (!key.empty() && (key.front() == ' ' || key.front() == '\t')) key.remove_prefix(1);
                while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
                note(MappingHintKind::pastDriver, key);
                if (!hints_->empty() && hints_->back().kind == MappingHintKind::pastDriver &&
                    hints_->back().line == lineNumber_) {
                    hints_->back().detail = std::move(detail);
                }
            }
        }
        if (shape == LineShape::bracketed) {
            note(MappingHintKind::unknownSection, line);
        } else if (shape == LineShape::unclosedBrace && section_ != MappingSection::None) {
            note(MappingHintKind::unclosedBrace, {});
        }
    }

    // The last hint counts the warnings beyond kMostMappingWarnings.
    void finish() {
        if (hints_ && unlisted_ > 0) hints_->push_back(MappingHint{MappingHintKind::unlisted, unlisted_, {}, {}, {}});
    }

private:
    void readRouting(std::string_view line) {
        const TrackMapReading reading = readTrackMapLine(tables_, line, lineNumber_);
        if (reading.fault == TrackMapFault::trackNotANumber) note(MappingHintKind::trackNotANumber, reading.text);
        if (reading.fault == TrackMapFault::notAnOutputTrack) note(MappingHintKind::notAnOutputTrack, reading.text);
    }

    void note(MappingHintKind kind, std::string_view text) {
        if (!hints_) return;
        if (static_cast<int32_t>(hints_->size()) >= kMostMappingWarnings) {
            ++unlisted_;
            return;
        }
        hints_->push_back(MappingHint{kind, lineNumber_, section_, hintExcerpt(text), {}});
    }

    MappingTables& tables_;
    std::vector<MappingHint>* hints_;
    MappingSection section_ = MappingSection::None;
    int32_t lineNumber_ = 0;
    int32_t unlisted_ = 0;
};

// Where the first CR that no LF follows lies, or npos.
size_t loneCarriageReturn(std::string_view text) {
    for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
        if (cr + 1 == text.size() || text[cr + 1] != '\n') return cr;
    }
    return std::string_view::npos;
}

// The line, counted from 1 as the reader counts them, that `at` lies on.
int32_t lineAt(std::string_view text, size_t at) {
    int32_t line = 1;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++line;
    }
    return line;
}

}  // namespace

void parseMappingText(MappingTables& tables, std::string_view text, std::vector<MappingHint>* hints) {
    MappingLineReader reader(tables, hints);
    // A line ends at LF, at CR LF, or at a CR alone, as editors of old
    // Macs end them; a file with lone CRs gets one warning for them all.
    if (const size_t cr = loneCarriageReturn(text); cr != std::string_view::npos && hints) {
        hints->push_back(MappingHint{MappingHintKind::loneCarriageReturns, lineAt(text, cr), {}, {}});
    }
    auto readAll = [&] {
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find_first_of("\r\n", start);
            if (end == std::string_view::npos) {
                reader.readLine(text.substr(start));  // a last line without a line end
                return;
            }
            reader.readLine(text.substr(start, end - start));
            start = end + 1;
            if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
        }
    };
    try {
        readAll();
    } catch (const MappingNumberPlace&) {
        reader.finish();  // the warnings of the lines before it are counted too
        throw;
    }
    reader.finish();
}

void loadMappingFile(MappingTables& tables, const std::string& path, std::ostream& log,
                     std::vector<std::string>* hintLines, std::string_view hintPrefix) {
    log << "[TVE] loading: " << path << "\n";
    // Only a regular file is read: a device, a FIFO or a folder counts as a
    // mapping file that cannot be opened.
    files::ReadRules rules;
    rules.limit = kMaxMappingFileBytes;
    rules.regularOnly = true;
    ByteList bytes;
    const std::error_code code = files::readWholeFile(path, rules, bytes);
    if (code == std::errc::file_too_large) {
        throw std::runtime_error("the mapping file '" + path + "' is larger than " +
                                 std::to_string(kMaxMappingFileBytes) + " bytes");
    }
    if (code) {
        log << "[TVE] FAILED TO OPEN\n";
        return;
    }
    log << "[TVE] OPEN OK\n";
    // The hints come between "OPEN OK" and "DONE"; the place of a malformed
    // number is the last line before the run stops, after the warnings of
    // the lines before it.
    std::vector<MappingHint> hints;
    auto tell = [&](const MappingHint& hint) {
        const std::string line = std::string(hintPrefix) + mappingHintLine(hint, path);
        log << line << "\n";
        if (hintLines) hintLines->push_back(line);
    };
    try {
        parseMappingText(tables, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &hints);
    } catch (const MappingNumberPlace& place) {
        for (const MappingHint& hint : hints) tell(hint);
        tell(place.hint);
        throw;
    }
    for (const MappingHint& hint : hints) tell(hint);
    logMappingSummary(tables, log);
}

void logMappingSummary(const MappingTables& tables, std::ostream& log) {
    log << "[TVE] DONE\n";
    log << "[TVE] E@Map=" << tables.eAtMap.size() << "\n";
    log << "[TVE] EvMap=" << tables.evMap.size() << "\n";
    log << "[TVE] EnMap=" << tables.enMap.size() << "\n";
    log << "[TVE] EmoMap=" << tables.emoMap.size() << "\n";
    log << "[TVE] ApMap(PC)=" << tables.apPcMap.size() << "\n";
    log << "[TVE] ApMap(CC)=" << tables.apCcMap.size() << "\n";
    // Only a file that routes tracks has this line: the others log as before.
    if (tables.hasTrackMap) log << "[TVE] TrMap=" << tables.trackMap.size() << "\n";
}

}  // namespace tonequill
