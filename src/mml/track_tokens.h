#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tonequill {

// The commands of a track's text as the driver's compiler reads them: what
// the writer produces, and the repeats, calls and other commands a document
// may hold besides.
enum class TrackTokenKind : uint8_t {
    note,            // a-g, with "+" or "-" and an optional length
    rest,            // r
    tie,             // ^ and a length, which may stand on the next line
    octave,          // o n
    octaveUp,        // >
    octaveDown,      // <
    envelopeSwitch,  // E@, Ev, Em, En with a number or "*"
    volume,          // v n
    voice,           // @n
    call,            // S n
    loopOpen,        // [
    loopClose,       // ]n
    songLoop,        // L
    defaultLength,   // l n
    command,         // any other command and its numbers (t, _, q, NC, @NS ...)
    other,           // a character that starts no command
};

struct TrackToken {
    TrackTokenKind kind = TrackTokenKind::other;
    char name = 0;            // for a switch: '@', 'v', 'm' or 'n'; for a command, its first character
    std::size_t begin = 0;    // the command's text is text[begin, end)
    std::size_t end = 0;
    int64_t value = 0;        // its number; -1 for "*"
    bool hasLength = false;   // a note, rest or tie written with its length
    std::size_t lengthBegin = 0;
    std::size_t lengthEnd = 0;
};

// Reads the command at or after `pos` (blanks and line breaks are skipped)
// into `token` and moves `pos` past it; false at the end of the text.
bool nextTrackToken(std::string_view text, std::size_t& pos, TrackToken& token);

// The ticks of a length's text ("8.", "%5", "4.."), as the compiler counts
// them with `timebase` ticks to a quarter note; `fallback` when it is empty.
int64_t lengthTicks(std::string_view length, int64_t timebase, int64_t fallback);

}  // namespace tonequill
