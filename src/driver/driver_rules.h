#pragma once

// What the NES sound driver and its MML compiler accept, in one place: the
// ranges, byte costs and chip set-up that every document must keep to. The
// conversion's own rules live in the stages; they ask this file where the
// driver draws its lines.

#include <cstdint>

namespace tonequill::driver {

// ---- Tempo and timebase ------------------------------------------------

// ---- Octaves -----------------------------------------------------------

// ---- Chips and their set-up --------------------------------------------

// ---- Envelopes ---------------------------------------------------------

// ---- Song size ---------------------------------------------------------

// The compiler refuses a document whose song data passes this many bytes.
constexpr int64_t kSongDataLimit = 65536;

// Fixed parts: a 4-byte header and 2 bytes per BGM block; per song block 2
// bytes and 2 per track number up to the highest named (TR29 included).
constexpr int64_t kSongHeaderBytes = 4;
constexpr int64_t kBytesPerBgm = 2;
constexpr int64_t kTrackTableBytes = 2;
constexpr int64_t kTrackTableBytesPerTrack = 2;

// The DPCM table: 6 bytes per sample number up to the highest defined; a
// document without samples pays for one entry all the same.
constexpr int64_t kDpcmEntryBytes = 6;

// Each track with any command in it ends with one byte; an empty one costs nothing.
constexpr int64_t kTrackEndBytes = 1;

// Events. A switch to what is already in force is dropped by the compiler
// (0 bytes); "Ev*", "Em*" and "En*" likewise when the envelope is off.
constexpr int64_t kNoteBytes = 2;           // a note or rest with its length
constexpr int64_t kNoteWithoutLengthBytes = 1;
constexpr int64_t kTiePieceBytes = 2;       // each "^" piece
constexpr int64_t kOctaveBytes = 1;         // "o", ">" or "<"
constexpr int64_t kEnvelopeSwitchBytes = 3; // "E@", "Ev", "Em", "En"
constexpr int64_t kCommandBytes = 2;        // "t", "@n", "v", "_" and the like
constexpr int64_t kWaveCommandBytes = 4;    // at most: "@N a,n" 3, "@NS a,len" 4, "@FC n" 2

// Repeats and subroutines: both are plain jumps in the driver.
constexpr int64_t kLoopBytes = 5;           // "[" 2, "]n" 3, whatever n
constexpr int64_t kLoopOpenBytes = 2;
constexpr int64_t kLoopCloseBytes = 3;
constexpr int64_t kCallBytes = 3;           // "S n"
constexpr int64_t kSubEndBytes = 1;         // a Sub costs its events plus this, once, when called
constexpr int64_t kSongLoopBytes = 2;       // "L"
constexpr int32_t kLoopCountMin = 2;
constexpr int32_t kLoopCountMax = 255;

// An envelope definition: a 1-byte header; a byte for each new value and
// 1 + ceil((c - 1) / 16) for a run of c frames of one value; one loop byte at
// the end, two with "R". The first value after "L" or "R" always takes a byte.
constexpr int64_t kSizeOfEnvelopeHeader = 1;
constexpr int64_t kSizeOfEnvelopeHoldFrames = 16;

}  // namespace tonequill::driver
