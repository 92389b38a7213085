/*
 * Splits a track's MML text into commands one at a time and turns a length's text into ticks.
 * nextTrackToken skips blanks and commas, picks the kind by the first character, and records where
 * the command and any length lie as offsets into the text, not copies. A caller keeps passing the
 * same position until it returns false, and can hand the text between lengthBegin and lengthEnd to
 * lengthTicks.
 */
#include "mml/track_tokens.h"

namespace tonequill {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An optionally signed decimal number at `pos`; 0 when there is none.
int64_t readNumber(std::string_view text, std::size_t& pos, bool& found) {
    found = false;
    bool negative = false;
    std::size_t at = pos;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    int64_t value = 0;
    std::size_t digits = at;
    while (digits < text.size() && isDigit(text[digits])) {
        // Digits past 2^40 are still consumed but no longer added, so a long run of digits stops
        // the value growing instead of overflowing it.
        if (value < (int64_t{1} << 40)) value = value * 10 + (text[digits] - '0');
        ++digits;
    }
    // A sign with no digits after it is not consumed: pos stays put and found is false.
    if (digits == at) return 0;
    found = true;
    pos = digits;
    return negative ? -value : value;
}

void skipBlanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
}

// A length after a note, rest or tie: "%n", or digits and dots.
void readLength(std::string_view text, std::size_t& pos, TrackToken& token) {
    const std::size_t start = pos;
    if (pos < text.size() && text[pos] == '%') {
        ++pos;
        while (pos < text.size() && isDigit(text[pos])) ++pos;
    } else {
        while (pos < text.size() && isDigit(text[pos])) ++pos;
        // Dots count only after digits, so a bare "." is not read as a length.
        if (pos > start) {
            while (pos < text.size() && text[pos] == '.') ++pos;
        }
    }
    token.hasLength = pos > start;
    token.lengthBegin = start;
    token.lengthEnd = pos;
}

}  // namespace

bool nextTrackToken(std::string_view text, std::size_t& pos, TrackToken& token) {
    skipBlanks(text, pos);
    if (pos >= text.size()) return false;
    token = TrackToken{};
    token.begin = pos;
    const char c = text[pos++];
    bool found = false;
    if (c >= 'a' && c <= 'g') {
        token.kind = TrackTokenKind::note;
        while (pos < text.size() && (text[pos] == '+' || text[pos] == '-' || text[pos] == '#')) ++pos;
        readLength(text, pos, token);
    } else if (c == 'r') {
        token.kind = TrackTokenKind::rest;
        readLength(text, pos, token);
    } else if (c == '^') {
        token.kind = TrackTokenKind::tie;
        // The length is looked for on a copy of the position, past blanks and line breaks. Only
        // when one is found does pos move there, so a bare "^" ends right after itself and the
        // blanks are left for the next call.
        std::size_t at = pos;
        skipBlanks(text, at);
        readLength(text, at, token);
        if (token.hasLength) pos = at;
    } else if (c == 'o') {
        token.kind = TrackTokenKind::octave;
        token.value = readNumber(text, pos, found);
    } else if (c == '>') {
        token.kind = TrackTokenKind::octaveUp;
    } else if (c == '<') {
        token.kind = TrackTokenKind::octaveDown;
    } else if (c == 'E' && pos < text.size() &&
               (text[pos] == '@' || text[pos] == 'v' || text[pos] == 'm' || text[pos] == 'n')) {
        token.kind = TrackTokenKind::envelopeSwitch;
        token.name = text[pos++];
        if (pos < text.size() && text[pos] == '*') {
            ++pos;
            token.value = -1;
        } else {
            token.value = readNumber(text, pos, found);
        }
    } else if (c == 'v') {
        token.kind = TrackTokenKind::volume;
        token.value = readNumber(text, pos, found);
    } else if (c == '@' && pos < text.size() && isDigit(text[pos])) {
        token.kind = TrackTokenKind::voice;
        token.value = readNumber(text, pos, found);
    } else if (c == 'S' && !(pos < text.size() && isLetter(text[pos]))) {
        token.kind = TrackTokenKind::call;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        token.value = readNumber(text, pos, found);
    } else if (c == '[') {
        token.kind = TrackTokenKind::loopOpen;
        token.value = readNumber(text, pos, found);
    } else if (c == ']') {
        token.kind = TrackTokenKind::loopClose;
        token.value = readNumber(text, pos, found);
    } else if (c == 'L') {
        token.kind = TrackTokenKind::songLoop;
    } else if (c == 'l') {
        token.kind = TrackTokenKind::defaultLength;
        readLength(text, pos, token);
    } else if (isLetter(c) || c == '@' || c == '_') {
        // Any other command: its letters, then numbers joined by commas.
        token.kind = TrackTokenKind::command;
        token.name = c;
        while (pos < text.size() && (isLetter(text[pos]) || text[pos] == '@')) ++pos;
        // For "q4,2" this reads 4, passes the comma, reads 2 and stops. A comma after the last
        // number is taken into the command; a comma with no number before it is left for
        // skipBlanks.
        for (;;) {
            readNumber(text, pos, found);
            if (!found || pos >= text.size() || text[pos] != ',') break;
            ++pos;
        }
    } else {
        token.kind = TrackTokenKind::other;
    }
    token.end = pos;
    return true;
}

// With timebase 48, "8." gives 4*48/8 = 24, and the dot adds 12 for 36; "4.." gives 48+24+12 = 84.
// Each dot adds half the previous addition by integer division.
int64_t lengthTicks(std::string_view length, int64_t timebase, int64_t fallback) {
    if (length.empty()) return fallback;
    std::size_t pos = 0;
    bool found = false;
    if (length[0] == '%') {
        ++pos;
        // A "%n" length is a tick count as written, not scaled by the timebase.
        return readNumber(length, pos, found);
    }
    const int64_t n = readNumber(length, pos, found);
    // A zero or missing divisor returns the fallback rather than dividing by zero.
    if (!found || n <= 0) return fallback;
    int64_t add = 4 * timebase / n;
    int64_t ticks = add;
    while (pos < length.size() && length[pos] == '.') {
        add /= 2;
        ticks += add;
        ++pos;
    }
    return ticks;
}

}  // namespace tonequill
