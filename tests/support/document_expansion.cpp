/*
 * Turns a song document into the flat command text each of its tracks plays. A line pass collects
 * one-line Sub definitions before the BGM block and, inside the block, the text of each TR track,
 * including continuation lines. Each track's text is then run through the track tokenizer, with
 * Sub calls spliced in and loops repeated.
 */
#include "document_expansion.h"

#include <cstddef>
#include <stdexcept>

#include "mml/track_tokens.h"

namespace tonequill::testing {
namespace {

// Only space, tab, CR and LF are removed; any other character is kept.
std::string withoutBlanks(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    }
    return out;
}

// The commands of a stretch of track text with calls and loops written out.
std::string expand(std::string_view text, const std::map<long long, std::string>& subs) {
    std::string out;
    // Only one open loop is tracked: a second "[" before "]" moves the start, and "]" clears it.
    std::size_t loopStart = std::string::npos;
    std::size_t pos = 0;
    TrackToken token;
    while (nextTrackToken(text, pos, token)) {
        const std::string_view command = text.substr(token.begin, token.end - token.begin);
        switch (token.kind) {
            case TrackTokenKind::call: {
                // The Sub body is inserted as stored: its blanks are already removed, but any
                // calls or loops inside it are not expanded.
                const auto sub = subs.find(token.value);
                if (sub == subs.end()) throw std::runtime_error("call of a missing Sub");
                out += sub->second;
                break;
            }
            case TrackTokenKind::loopOpen: loopStart = out.size(); break;
            case TrackTokenKind::loopClose: {
                if (loopStart == std::string::npos) throw std::runtime_error("] without [");
                // The loop body is everything written since "[", and the count is the total number
                // of copies. For example, "[c d]3" has body "cd" and ends as "cdcdcd"; a count of
                // 0 or 1 leaves a single copy.
                const std::string body = out.substr(loopStart);
                for (long long i = 1; i < token.value; ++i) out += body;
                loopStart = std::string::npos;
                break;
            }
            // Any other token is kept as written, minus blanks, so spacing differences do not make
            // two expansions differ.
            default: out += withoutBlanks(command);
        }
    }
    return out;
}

}  // namespace

std::map<std::string, std::string> expandedTracks(std::string_view document) {
    std::map<long long, std::string> subs;
    std::map<std::string, std::string> tracks;
    std::string current;
    bool inBlock = false;
    std::size_t pos = 0;
    // Works line by line and drops a trailing CR, so CRLF documents give the same result.
    while (pos < document.size()) {
        std::size_t end = document.find('\n', pos);
        if (end == std::string_view::npos) end = document.size();
        std::string_view line = document.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        if (!inBlock) {
            // A Sub definition must start its line and fit on one line. The number between "Sub("
            // and ")" goes through stoll, which throws when it is not a number.
            if (line.substr(0, 4) == "Sub(") {
                const std::size_t close = line.find(')');
                const std::size_t open = line.find('{');
                const std::size_t last = line.rfind('}');
                subs[std::stoll(std::string(line.substr(4, close - 4)))] =
                    withoutBlanks(line.substr(open + 1, last - open - 1));
            } else if (line.substr(0, 4) == "BGM(") {
                inBlock = true;
            }
            continue;
        }
        // The first line starting with "}" ends the block, and anything after it is ignored.
        if (line.substr(0, 1) == "}") break;
        // A line starting with "TR" and a digit opens a track named up to the first space;
        // continuation lines are added to the last track opened. Lines before any TR line go under
        // the empty name.
        if (line.size() >= 3 && line.substr(0, 2) == "TR" && line[2] >= '0' && line[2] <= '9') {
            const std::size_t space = line.find(' ');
            current = std::string(line.substr(0, space));
            // Repeating a track name adds to the existing text instead of replacing it.
            if (space != std::string_view::npos) tracks[current] += withoutBlanks(line.substr(space));
            continue;
        }
        // The line break is kept so tokens on adjacent lines do not run together before
        // tokenizing.
        tracks[current] += std::string(line) + "\n";
    }
    // Expansion runs once per track, after every line has been gathered.
    for (auto& [name, text] : tracks) text = expand(text, subs);
    return tracks;
}

}  // namespace tonequill::testing
