#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tonequill {

// A document with its repeated material written once: equal stretches of
// track text as "Sub(n){...}" blocks called with "S n" (from any track), and
// runs of equal bars as driver loops "[ ... ]k". Both are plain jumps in the
// driver, so the document plays exactly as before.
struct RepeatCompression {
    std::string document;
    int64_t subs = 0;   // Sub blocks written
    int64_t loops = 0;  // driver loops written
    int64_t songBytes = 0;  // the song data of `document`
};

// Cuts each track only where no tie runs through and keeps repeats, calls,
// "l" and "L" out of the pieces it moves. Looks at several sizes in turn
// (runs of bars, bars, beats, eighths, groups of envelope switches), within
// each taking the largest saving first, and stops once the song data is at
// most `targetBytes` (0: everything that saves a byte). Linear in the
// document: pieces are found by hashing their text.
RepeatCompression compressRepeats(std::string_view document, int64_t targetBytes);

}  // namespace tonequill
