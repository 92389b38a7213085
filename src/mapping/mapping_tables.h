#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tonequill {

struct EvItem {
    int32_t kind = 0;  // 0 = number item, 1 = text item
    int32_t value = 0;
    std::string text;
};

struct EvDefinition {
    std::vector<EvItem> items;
};

using TokenList = std::vector<std::string>;

// A [TrMap] entry: where a source track goes, and the line that says so.
struct TrackMapEntry {
    int32_t outputIndex = 0;  // 0..27 for TR1..TR28
    int32_t line = 0;         // in the mapping file, counted from 1
};

// [TrMap] entries by track number, from 1 in file order.
using TrackMap = std::map<int32_t, TrackMapEntry>;

// The tables of the mapping file, read-only once loaded.
struct MappingTables {
    std::map<int32_t, EvDefinition> evMap;  // [EvMap]: voice -> volume shape
    std::map<int32_t, TokenList> eAtMap;    // [E@Map]: voice -> voice settings
    std::map<int32_t, TokenList> enMap;     // [EnMap]: TR4 voice -> note envelope
    std::map<int32_t, TokenList> emoMap;    // [EmoMap]: modulation (at-least match) -> vibrato
    std::map<int32_t, TokenList> apPcMap;   // [ApMap] plain keys: program + 1 -> arpeggio
    std::map<int32_t, TokenList> apCcMap;   // [ApMap] "E" keys: controller 12 value -> arpeggio
    // [TrMap]: track, counted from 1 in file order as a sequencer shows it
    // (a conductor track is track 1) -> its output track. An entry acts as a
    // "trx" directive in that track's name.
    TrackMap trackMap;
    bool hasTrackMap = false;  // the file has a [TrMap] section, even an empty one
};

}  // namespace tonequill
