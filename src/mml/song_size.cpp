/*
 * Measures how many bytes of song data a document compiles to, in one pass over its text without
 * building a tree. measureSongSize reads the document's top-level items: "#Offset" lines, BGM
 * blocks with their TR track markers, DPCM tables, and NAME(n){body} definitions. Each track
 * command is priced by trackTokenBytes against that track's TrackDriverState, so a switch, octave
 * or volume already in force costs nothing. A Sub is stored once and counted only when some track
 * calls it, and an envelope is counted only when a track or a called Sub switches to it, after the
 * document's offsets are added.
 */
#include "mml/song_size.h"

#include <algorithm>
#include <map>
#include <string>

#include "driver/driver_rules.h"

namespace tonequill {
namespace {

using namespace tonequill::driver;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Costs nothing when `value` is already in force, and otherwise records it: with inForce 3, "v3"
// costs 0 and "v4" costs a switch and leaves 4 in force.
int64_t switchBytes(int64_t value, int64_t& inForce) {
    if (value == inForce) return 0;
    inForce = value;
    return kEnvelopeSwitchBytes;
}

bool startsWith(std::string_view text, std::size_t pos, std::string_view prefix) {
    return text.substr(pos, prefix.size()) == prefix;
}

// Takes one optional sign, then digits. The value stops growing once it reaches 2^40, but the
// digits are still consumed: "+12x" gives 12 and leaves `pos` on 'x'.
int64_t readInt(std::string_view text, std::size_t& pos) {
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    int64_t value = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        if (value < (int64_t{1} << 40)) value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    return negative ? -value : value;
}

void skipLine(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && text[pos] != '\n') ++pos;
}

// The text between the braces that open at or after `pos`; `pos` ends past
// the closing brace (or at the end of the document).
std::string_view braceBody(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && text[pos] != '{' && text[pos] != '\n') ++pos;
    // With no brace on the current line, the body is empty and `pos` is left on the newline or at
    // the end.
    if (pos >= text.size() || text[pos] != '{') return {};
    const std::size_t start = ++pos;
    while (pos < text.size() && text[pos] != '}') {
        // Quoted text is skipped, so a '}' inside quotes does not close the body. A quote that is
        // still open at the end of a line stops there.
        if (text[pos] == '"') {
            ++pos;
            while (pos < text.size() && text[pos] != '"' && text[pos] != '\n') ++pos;
        }
        if (pos < text.size()) ++pos;
    }
    const std::string_view body = text.substr(start, pos - start);
    // Steps past the '}' only when one was found.
    if (pos < text.size()) ++pos;
    return body;
}

// Numbers in a definition of another kind (waves, voices): at most a byte each.
int64_t otherDefinitionBytes(std::string_view body) {
    int64_t numbers = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Counts maximal runs of digits: "0,15,8" holds three numbers, so its definition costs 3 +
        // 2 = 5.
        if (isDigit(body[i]) && (i == 0 || !isDigit(body[i - 1]))) ++numbers;
    }
    return numbers + 2;
}

struct Offsets {
    int64_t ev = 0, em = 0, en = 0, voice = 0;

    // Adds the document's offset for the switch's kind. Any kind other than 'v', 'm' or 'n' takes
    // the voice offset.
    int64_t of(const EnvelopeUse& use) const {
        switch (use.kind) {
            case 'v': return ev + use.number;
            case 'm': return em + use.number;
            case 'n': return en + use.number;
            default: return voice + use.number;
        }
    }
};

// A Sub's bytes, the envelopes it uses and what it leaves in force: the
// switches it sets, and its octave (set, or moved from the caller's).
struct SubBlock {
    int64_t bytes = 0;
    std::vector<EnvelopeUse> uses;
    bool plain = true;  // no call or bracket in it: what it leaves is known
    TrackDriverState end = TrackDriverState::unknown();
    bool setsOctave = false;
    int64_t octaveShift = 0;
};

SubBlock subBlock(std::string_view body) {
    SubBlock block;
    // The Sub is measured from an unknown state, so every switch inside it is counted, whatever
    // state the caller is in.
    TrackDriverState state = TrackDriverState::unknown();
    std::size_t pos = 0;
    TrackToken token;
    while (nextTrackToken(body, pos, token)) {
        block.bytes += trackTokenBytes(token, state, &block.uses);
        switch (token.kind) {
            case TrackTokenKind::octave:
                block.setsOctave = true;
                // A set octave makes any shift before it irrelevant. "o3 > >" ends with setsOctave
                // true, octaveShift 2 and end.octave 5.
                block.octaveShift = 0;
                break;
            case TrackTokenKind::octaveUp: ++block.octaveShift; break;
            case TrackTokenKind::octaveDown: --block.octaveShift; break;
            case TrackTokenKind::call:
            case TrackTokenKind::loopOpen:
            case TrackTokenKind::loopClose: block.plain = false; break;
            default: break;
        }
    }
    // The end byte is counted once per Sub block.
    block.bytes += kSubEndBytes;
    block.end = state;
    return block;
}

// The state after a call: what the Sub sets, the caller's state elsewhere.
void afterCall(const SubBlock& sub, TrackDriverState& state) {
    // A call or bracket inside the Sub leaves its effect unknown, so nothing is assumed
    // afterwards.
    if (!sub.plain) {
        state = TrackDriverState::unknown();
        return;
    }
    auto keep = [](int64_t set, int64_t& field) {
        // Only the fields the Sub set itself override the caller's, because its unset fields stay
        // kUnknown from the start of subBlock.
        if (set != TrackDriverState::kUnknown) field = set;
    };
    keep(sub.end.voice, state.voice);
    keep(sub.end.ev, state.ev);
    keep(sub.end.em, state.em);
    keep(sub.end.en, state.en);
    keep(sub.end.volume, state.volume);
    if (sub.setsOctave) {
        state.octave = sub.end.octave;
    } else if (state.octave != TrackDriverState::kUnknown) {
        // Without an "o" of its own, the Sub moves the caller's octave: a caller at 4 and a Sub
        // with "> >" gives 6.
        state.octave += sub.octaveShift;
    }
}

}  // namespace

int64_t trackTokenBytes(const TrackToken& token, TrackDriverState& state, std::vector<EnvelopeUse>* uses) {
    switch (token.kind) {
        case TrackTokenKind::note:
        case TrackTokenKind::rest: return token.hasLength ? kNoteBytes : kNoteWithoutLengthBytes;
        case TrackTokenKind::tie: return kTiePieceBytes;
        case TrackTokenKind::octave:
            // Setting an octave that is already in force costs nothing. A relative step below
            // always costs a byte, and it moves a known octave.
            if (state.octave == token.value) return 0;
            state.octave = token.value;
            return kOctaveBytes;
        case TrackTokenKind::octaveUp:
            if (state.octave != TrackDriverState::kUnknown) ++state.octave;
            return kOctaveBytes;
        case TrackTokenKind::octaveDown:
            if (state.octave != TrackDriverState::kUnknown) --state.octave;
            return kOctaveBytes;
        case TrackTokenKind::envelopeSwitch: {
            // Only non-negative numbers are recorded as envelope uses, but the switch is priced
            // either way.
            if (uses != nullptr && token.value >= 0) uses->push_back(EnvelopeUse{token.name, token.value});
            switch (token.name) {
                case 'v': return switchBytes(token.value, state.ev);
                case 'm': return switchBytes(token.value, state.em);
                case 'n': return switchBytes(token.value, state.en);
                default: return switchBytes(token.value, state.voice);
            }
        }
        case TrackTokenKind::volume:
            if (state.volume == token.value) return 0;
            state.volume = token.value;
            return kCommandBytes;
        case TrackTokenKind::voice:
            state.voice = -1;  // "@n" ends the voice envelope
            return kCommandBytes;
        case TrackTokenKind::call:
            // After a call or a loop opening, every switch is counted again. measureSongSize
            // restores the caller's state when it knows the Sub.
            state = TrackDriverState::unknown();
            return kCallBytes;
        case TrackTokenKind::loopOpen:
            state = TrackDriverState::unknown();
            return kLoopOpenBytes;
        case TrackTokenKind::loopClose:
            // After the last pass: what the body set is in force; it was
            // counted from an unknown state at "[", so nothing else is known.
            return kLoopCloseBytes;
        case TrackTokenKind::songLoop: return kSongLoopBytes;
        case TrackTokenKind::command: return token.name == '@' ? kWaveCommandBytes : kCommandBytes;
        case TrackTokenKind::defaultLength:
        case TrackTokenKind::other: return kCommandBytes;
    }
    return kCommandBytes;
}

int64_t trackTextBytes(std::string_view text, TrackDriverState& state, std::vector<EnvelopeUse>* uses) {
    int64_t bytes = 0;
    std::size_t pos = 0;
    TrackToken token;
    while (nextTrackToken(text, pos, token)) bytes += trackTokenBytes(token, state, uses);
    return bytes;
}

int64_t envelopeBodyBytes(std::string_view body) {
    // The writer's own measure of a definition, fed the body's tokens (a ramp
    // arrives split at its commas, which the meter expects).
    driver::EnvelopeMeter meter;
    std::size_t pos = 0;
    while (pos < body.size()) {
        while (pos < body.size() && (isSpace(body[pos]) || body[pos] == ',')) ++pos;
        const std::size_t from = pos;
        while (pos < body.size() && !isSpace(body[pos]) && body[pos] != ',') ++pos;
        // Commas separate tokens just as spaces do.
        if (pos > from) meter.token(body.substr(from, pos - from));
    }
    return meter.finish().bytes;
}

SongSize measureSongSize(std::string_view text) {
    SongSize size;
    Offsets offsets;
    // Definition number to bytes. A later definition with the same number replaces an earlier one,
    // here and in `subs`.
    std::map<int64_t, int64_t> envelopes;  // definition number -> bytes
    std::map<int64_t, SubBlock> subs;
    int64_t otherDefinitions = 0;
    int64_t highestSample = 0;
    int64_t bgmBlocks = 0;
    int64_t highestTrack = 0;
    std::map<int64_t, int64_t> trackBytes;
    std::map<int64_t, TrackDriverState> trackStates;
    std::vector<EnvelopeUse> uses;
    // The Sub numbers called anywhere in the tracks, including calls to numbers never defined.
    std::unordered_set<int64_t> calls;

    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (isSpace(c)) {
            ++pos;
        } else if (startsWith(text, pos, "//")) {
            skipLine(text, pos);
        } else if (c == '#') {
            // Matches `name` at `pos`, skips spaces and tabs, and reads the number. The first
            // prefix that matches wins, so a line sets at most one offset.
            auto offsetAfter = [&](std::string_view name, int64_t& offset) {
                if (!startsWith(text, pos, name)) return false;
                std::size_t at = pos + name.size();
                while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
                offset = readInt(text, at);
                return true;
            };
            if (!offsetAfter("#OffsetEv", offsets.ev) && !offsetAfter("#OffsetEm", offsets.em) &&
                !offsetAfter("#OffsetEn", offsets.en)) {
                offsetAfter("#OffsetE@", offsets.voice);
            }
            skipLine(text, pos);
        } else if (startsWith(text, pos, "BGM")) {
            // The block is counted even when no '{' follows on its line.
            ++bgmBlocks;
            std::size_t at = pos;
            while (at < text.size() && text[at] != '{' && text[at] != '\n') ++at;
            // Without a brace, scanning goes on from the newline as ordinary top-level text.
            if (at >= text.size() || text[at] != '{') {
                pos = at;
                continue;
            }
            pos = at + 1;
            // Commands before any "TR" belong to track 1.
            int64_t track = 1;
            TrackToken token;
            while (pos < text.size()) {
                while (pos < text.size() && isSpace(text[pos])) ++pos;
                if (pos >= text.size()) break;
                if (text[pos] == '}') {
                    ++pos;
                    break;
                }
                if (startsWith(text, pos, "//")) {
                    skipLine(text, pos);
                    continue;
                }
                if (startsWith(text, pos, "TR")) {
                    pos += 2;
                    track = readInt(text, pos);
                    highestTrack = std::max(highestTrack, track);
                    // A named track is listed even if it has no commands, with 0 bytes.
                    trackStates.try_emplace(track);
                    trackBytes.try_emplace(track, 0);
                    continue;
                }
                // Text the tokenizer cannot read ends the scan of this block.
                if (!nextTrackToken(text, pos, token)) break;
                highestTrack = std::max(highestTrack, track);
                auto state = trackStates.try_emplace(track).first;
                // The copy is taken before pricing, because a call resets the state to unknown.
                const TrackDriverState callerState = state->second;
                auto bytes = trackBytes.try_emplace(track, 0).first;
                // The first command adds the track's end byte, so a track with only "TR" stays at
                // 0.
                if (bytes->second == 0) bytes->second = kTrackEndBytes;  // any command gives the track its end
                bytes->second += trackTokenBytes(token, state->second, &uses);
                if (token.kind == TrackTokenKind::call) {
                    calls.insert(token.value);
                    const auto sub = subs.find(token.value);
                    // Only a Sub defined earlier in the text is found here. A call to a later or
                    // missing Sub leaves the state unknown.
                    if (sub != subs.end()) {
                        state->second = callerState;
                        afterCall(sub->second, state->second);
                    }
                }
            }
        } else if (startsWith(text, pos, "DPCM")) {
            pos += 4;
            const std::string_view body = braceBody(text, pos);
            for (std::size_t i = 0; i < body.size(); ++i) {
                if (body[i] == '"') {
                    ++i;
                    while (i < body.size() && body[i] != '"') ++i;
                } else if (body[i] == 'n' && i + 1 < body.size() && isDigit(body[i + 1])) {
                    std::size_t at = i + 1;
                    highestSample = std::max(highestSample, readInt(body, at));
                    // Steps back one because the loop increments `i`, so the character after the
                    // number is still examined.
                    i = at - 1;
                }
            }
        } else if (c == 'E' || startsWith(text, pos, "Sub") || startsWith(text, pos, "sub") ||
                   (c == 'S' && pos + 1 < text.size() && text[pos + 1] == '(') ||
                   (c >= 'A' && c <= 'Z')) {
            // A definition: NAME(n){body}.
            std::size_t at = pos;
            while (at < text.size() && text[at] != '(' && text[at] != '{' && !isSpace(text[at])) ++at;
            // The name runs up to '(', '{' or a space, so "Sub(3){" gives "Sub" and 3. A name
            // without parentheses gets number 0.
            const std::string_view name = text.substr(pos, at - pos);
            int64_t number = 0;
            if (at < text.size() && text[at] == '(') {
                ++at;
                while (at < text.size() && isSpace(text[at])) ++at;
                number = readInt(text, at);
            }
            pos = at;
            const std::string_view body = braceBody(text, pos);
            if (name == "E" || name == "Envelope") {
                envelopes[number] = envelopeBodyBytes(body);
            } else if (name == "Sub" || name == "sub" || name == "S") {
                subs[number] = subBlock(body);
            } else {
                otherDefinitions += otherDefinitionBytes(body);
            }
        } else {
            skipLine(text, pos);
        }
    }

    std::unordered_set<int64_t> usedEnvelopes;
    // Envelope numbers are compared after the offsets, which come from whichever "#Offset" lines
    // the scan has read by its end.
    for (const EnvelopeUse& use : uses) usedEnvelopes.insert(offsets.of(use));
    for (const auto& [number, block] : subs) {
        // An uncalled Sub costs nothing, and the envelopes it names are not marked as used.
        if (calls.count(number) == 0) continue;
        size.subs += block.bytes;
        for (const EnvelopeUse& use : block.uses) usedEnvelopes.insert(offsets.of(use));
    }
    // Other definitions are always counted, whether or not anything uses them.
    size.definitions = otherDefinitions;
    for (const auto& [number, bytes] : envelopes) {
        if (usedEnvelopes.count(number) != 0) size.definitions += bytes;
    }
    // At least one BGM is charged. The track table is sized by the highest track number, and the
    // DPCM table by the highest sample number plus one, since sample 0 has an entry too.
    size.fixed = kSongHeaderBytes + kBytesPerBgm * std::max<int64_t>(bgmBlocks, 1) + kTrackTableBytes +
                 kTrackTableBytesPerTrack * highestTrack + kDpcmEntryBytes * (highestSample + 1);
    size.total = size.fixed + size.definitions + size.subs;
    // std::map yields the tracks in ascending number.
    for (const auto& [number, bytes] : trackBytes) {
        size.tracks.push_back(TrackSongBytes{number, bytes});
        size.total += bytes;
    }
    return size;
}

}  // namespace tonequill
