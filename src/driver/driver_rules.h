#pragma once

// What the NES sound driver and its MML compiler accept, in one place: the
// ranges, byte costs and chip set-up that every document must keep to. The
// conversion's own rules live in the stages; they ask this file where the
// driver draws its lines.

#include <cstdint>

namespace tonequill::driver {

// ---- Tempo and timebase ------------------------------------------------
// The compiler turns "t" into the driver's tempo byte, t x timebase / 24
// (truncated), which must be 1 to 255: 24 <= t x timebase <= 6143 for the
// starting tempo and for every change on the tempo track alike.
inline constexpr int32_t kTempoProductLowest = 24;
inline constexpr int32_t kTempoProductHighest = 6143;

// The timebases a document may take, finest first (48: tempos 1-127,
// 24: 1-255, 12: 2-511).
inline constexpr int32_t kTimebases[] = {48, 24, 12};
inline constexpr int32_t kCoarsestTimebase = 12;

constexpr bool tempoFits(int64_t bpm, int32_t timebase) {
    const int64_t product = bpm * timebase;
    return product >= kTempoProductLowest && product <= kTempoProductHighest;
}

// The slowest and fastest tempos a timebase writes (timebase 1 or more).
constexpr int32_t slowestTempo(int32_t timebase) { return (kTempoProductLowest + timebase - 1) / timebase; }
constexpr int32_t fastestTempo(int32_t timebase) { return kTempoProductHighest / timebase; }

// The tempo nearest to `bpm` that `timebase` writes (`bpm` itself for a
// timebase below 1, which no document has).
constexpr int32_t nearestTempo(int32_t bpm, int32_t timebase) {
    if (timebase < 1) return bpm;
    if (bpm < slowestTempo(timebase)) return slowestTempo(timebase);
    if (bpm > fastestTempo(timebase)) return fastestTempo(timebase);
    return bpm;
}

// ---- Octaves -----------------------------------------------------------
// Every track takes "o1" to "o8"; ">" and "<" always compile, but "<" at
// octave 1 is ignored, so relative moves must stay inside the same range.
inline constexpr int32_t kLowestOctave = 1;
inline constexpr int32_t kHighestOctave = 8;

// The DPCM track plays sample n for note n = (octave - 1) x 12 + semitone:
// samples 96 and up only as "o8" followed by ">", up to octave 11.
inline constexpr int32_t kHighestSampleOctave = 11;

// The triangle, VRC7 and the Sunsoft 5B sound an octave below the written
// note, FDS two (rendered, or read from the frequency registers); the pitch
// rules of the channel layout (common/channel_layout.cpp) write them higher.

// ---- Chips and their set-up --------------------------------------------
// What a chip needs before it sounds, for voices the mapping file gives no
// setting of their own.

// Sunsoft 5B: voice 64 is the tone generator; 0-31 are noise only (and the
// driver starts there), 96 is silent.
inline constexpr const char* kSunsoft5bToneVoice = "64";

// VRC7: voice 0 is the user instrument, empty until defined; 1-15 are the
// chip's built-in instruments.
inline constexpr const char* kVrc7BuiltInVoice = "3";

// FDS: no carrier wave until one is defined ("FDSC(n){64 values 0-63}") and
// chosen with "@FCn". The default is a sine.
inline constexpr int32_t kFdsCarrierNumber = 0;
inline constexpr int32_t kFdsCarrierLength = 64;
inline constexpr int8_t kFdsDefaultCarrier[kFdsCarrierLength] = {
    32, 35, 38, 41, 44, 46, 49, 51, 54, 56, 58, 59, 61, 62, 62, 63, 63, 63, 62, 62, 61, 59,
    58, 56, 54, 51, 49, 46, 44, 41, 38, 35, 32, 28, 25, 22, 19, 17, 14, 12, 9,  7,  5,  4,
    2,  1,  1,  0,  0,  0,  1,  1,  2,  4,  5,  7,  9,  12, 14, 17, 19, 22, 25, 28};

// N163 (tracks TR18-TR25, channel k on TR17 + k): silent until a wave
// ("N163(n){4-256 values 0-15}") is loaded ("@N") and chosen ("@NS start,
// length"), and only channels 1 to "NC" play. A note sounds as written only
// when channels x wave length = 32 samples; each doubling lowers it an
// octave. So the channel count is the next power of two that covers the
// highest channel, and the wave is 32 / channels samples long.
inline constexpr int32_t kN163FirstTrack = 18;
inline constexpr int32_t kN163Channels = 8;
inline constexpr int32_t kN163PitchSamples = 32;
inline constexpr int32_t kN163WaveNumber = 0;
// A sine of 32 samples; shorter waves take every second, fourth or eighth.
inline constexpr int8_t kN163DefaultWave[kN163PitchSamples] = {8, 9, 10, 12, 13, 14, 14, 15, 15, 15, 14,
                                                               14, 13, 12, 10, 9, 8, 6, 5, 3, 2, 1,
                                                               1, 0, 0, 0, 1, 1, 2, 3, 5, 6};

// "NC" for a song whose highest N163 channel is `highestChannel` (1-8).
constexpr int32_t n163ChannelCount(int32_t highestChannel) {
    int32_t channels = 1;
    while (channels < highestChannel && channels < kN163Channels) channels *= 2;
    return channels;
}
constexpr int32_t n163WaveLength(int32_t channelCount) { return kN163PitchSamples / channelCount; }

// ---- Envelopes ---------------------------------------------------------

// ---- Song size ---------------------------------------------------------

}  // namespace tonequill::driver
