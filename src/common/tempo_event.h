#pragma once

#include <cstdint>

namespace tonequill {

// A tempo change: from `tick` on, a quarter note lasts `usPerQuarter` microseconds.
struct TempoEvent {
    int32_t tick = 0;
    double usPerQuarter = 0.0;
};

// Beats per minute of a tempo entry, rounded half up. The reader never
// stores a tempo of 0; a value without a meaningful BPM gives 0 rather than
// an undefined number.
inline int32_t beatsPerMinute(double usPerQuarter) {
    const double bpm = 60000000.0 / usPerQuarter + 0.5;
    if (!(bpm >= 0.0 && bpm < 2147483648.0)) return 0;
    return static_cast<int32_t>(bpm);
}

}  // namespace tonequill
