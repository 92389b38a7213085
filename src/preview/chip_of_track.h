/*
 * Maps the driver's track numbers TR1 to TR28 onto the sound chips that play them, and each chip
 * onto its "#External" bit and a display name. A caller goes from a track number to a Chip with
 * chipOfTrack. It then uses externalBit to see whether a document's #External mask enables that
 * chip, and chipName to name the chip in messages.
 */
#pragma once

#include <cstdint>

namespace tonequill::preview {

// The sound channel a track number plays on in the driver.
enum class Chip { none, pulse, triangle, noise, dpcm, fds, vrc6Pulse, vrc6Saw, vrc7, mmc5, n163, sunsoft5b };

// Numbers count from 1, as TR numbers do; 0, negatives and anything above 28 give Chip::none.
inline Chip chipOfTrack(int32_t number) {
    if (number == 1 || number == 2) return Chip::pulse;
    if (number == 3) return Chip::triangle;
    if (number == 4) return Chip::noise;
    if (number == 5) return Chip::dpcm;
    if (number == 6) return Chip::fds;
    if (number == 7 || number == 8) return Chip::vrc6Pulse;
    if (number == 9) return Chip::vrc6Saw;
    if (number >= 10 && number <= 15) return Chip::vrc7;
    if (number == 16 || number == 17) return Chip::mmc5;
    if (number >= 18 && number <= 25) return Chip::n163;
    if (number >= 26 && number <= 28) return Chip::sunsoft5b;
    return Chip::none;
}

// The "#External" bit a chip needs to sound; 0 for the base chip.
inline int32_t externalBit(Chip chip) {
    // Each expansion gets its own power of two, so the bits combine by OR: VRC6 and N163 together
    // need 17.
    switch (chip) {
        case Chip::vrc6Pulse:
        case Chip::vrc6Saw: return 1;
        case Chip::vrc7: return 2;
        case Chip::fds: return 4;
        case Chip::mmc5: return 8;
        case Chip::n163: return 16;
        case Chip::sunsoft5b: return 32;
        default: return 0;
    }
}

inline const char* chipName(Chip chip) {
    // Chip::none falls to the default and reads "none".
    switch (chip) {
        case Chip::pulse: return "pulse";
        case Chip::triangle: return "triangle";
        case Chip::noise: return "noise";
        case Chip::dpcm: return "DPCM";
        case Chip::fds: return "FDS";
        case Chip::vrc6Pulse: return "VRC6 pulse";
        case Chip::vrc6Saw: return "VRC6 saw";
        case Chip::vrc7: return "VRC7";
        case Chip::mmc5: return "MMC5";
        case Chip::n163: return "N163";
        case Chip::sunsoft5b: return "Sunsoft 5B";
        default: return "none";
    }
}

}  // namespace tonequill::preview
