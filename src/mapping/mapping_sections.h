#pragma once

#include <cstdint>
#include <string_view>

#include "mapping/mapping_tables.h"

namespace tonequill {

// None: before the first header, where data lines are skipped.
enum class MappingSection { None, EvMap, EAtMap, EnMap, EmoMap, ApMap, TrMap };

// The section a line starts when it is exactly one of the headers
// ("[EvMap]", "[E@Map]", "[EnMap]", "[EmoMap]", "[ApMap]", "[TrMap]"), else None.
MappingSection sectionOfHeader(std::string_view line);

// How a line that is no header is laid out.
enum class LineShape {
    entry,          // a key, "{", the body and "}"
    noBraces,       // no "{": skipped
    bracketed,      // no "{", and "[" is its first character after blanks: skipped
    unclosedBrace,  // a "{" with no "}" after it: skipped
};

// Reads one data line of `section` into its table (nothing for None) and
// tells its shape. The key text is what comes before the first "{", the
// body what lies between it and the next "}"; a line without them is
// skipped. A malformed number throws MappingNumberError (mapping_hints.h),
// a std::invalid_argument, or a std::out_of_range for one outside 32 signed
// bits, with the number's text; its line is left for the caller to fill in.
LineShape readDataLine(MappingTables& tables, MappingSection section, std::string_view line);

// The output tracks a [TrMap] entry may name: TR1 to TR28.
constexpr int32_t kTrackMapOutputs = 28;

// What is wrong with a [TrMap] line, which is skipped then rather than
// stopping the loading: a musician's routing is checked, not trusted.
enum class TrackMapFault { none, trackNotANumber, notAnOutputTrack };

struct TrackMapReading {
    TrackMapFault fault = TrackMapFault::none;
    std::string_view text;  // the key or body at fault, blanks cut
};

// Reads a [TrMap] data line, "3{4}" (track 3 goes to TR4), into
// `tables.trackMap` unless it is at fault; `line` is its line number.
TrackMapReading readTrackMapLine(MappingTables& tables, std::string_view line, int32_t lineNumber);

}  // namespace tonequill
